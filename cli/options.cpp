#include "cli/options.h"

namespace lzw::cli {

const char* const kUsage =
    "Usage: lzwconv [OPTION]... FILE...\n"
    "Compress each FILE into FILE.LZW, or restore each FILE whose name ends in\n"
    ".lzw (in any case) to the file it holds, named without that extension.\n"
    "\n"
    "  -f, --force    overwrite an output file that already exists\n"
    "  -q, --quiet    print nothing but failures\n"
    "  -t, --test     check each container, decoding every chunk, and write nothing\n"
    "  -l, --list     print each container's chunk count, sizes and ratio\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the version and exit\n"
    "  --             treat every later argument as a FILE\n"
    "\n"
    "Exit status: 0 when every file succeeded, 1 when any failed, 2 for a usage error.\n";

namespace {

bool SetAction(Options& options, Action action, std::string& error) {
  if (options.action != Action::Convert && options.action != action) {
    error = "-t and -l cannot be combined";
    return false;
  }
  options.action = action;
  return true;
}

// Applies one short option letter; false with `error` set if unknown.
bool ApplyShort(char letter, Options& options, std::string& error) {
  switch (letter) {
    case 'f': options.force = true; return true;
    case 'q': options.quiet = true; return true;
    case 't': return SetAction(options, Action::Test, error);
    case 'l': return SetAction(options, Action::List, error);
    case 'h': options.action = Action::Help; return true;
    case 'V': options.action = Action::Version; return true;
    default: error = std::string("unknown option -- '") + letter + "'"; return false;
  }
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  static const struct { const char* name; char letter; } kLong[] = {
      {"--force", 'f'}, {"--quiet", 'q'}, {"--test", 't'},
      {"--list", 'l'},  {"--help", 'h'},  {"--version", 'V'}};
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      options.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg[1] == '-') {
      bool known = false;
      for (const auto& option : kLong) {
        if (arg == option.name) {
          if (!ApplyShort(option.letter, options, error)) return false;
          known = true;
        }
      }
      if (!known) {
        error = "unknown option '" + arg + "'";
        return false;
      }
      continue;
    }
    for (std::size_t i = 1; i < arg.size(); ++i) {
      if (!ApplyShort(arg[i], options, error)) return false;
    }
  }
  if (options.action == Action::Help || options.action == Action::Version) return true;
  if (options.files.empty()) {
    error = "no file given";
    return false;
  }
  return true;
}

}  // namespace lzw::cli
