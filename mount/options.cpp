/*
 * Turns the command line into Options and then Options into the argument list for fuse_main.
 * ParseOptions reads the arguments once, left to right, and asks for the two operands only when
 * the action is to mount; FuseArguments expects an Options filled in that way. Mount options pass
 * through as given, between a default that they may replace and settings placed after them.
 */
#include "mount/options.h"

namespace lzw::mount {

const char* const kUsage =
    "Usage: lzwconv-mount [OPTION]... SOURCE MOUNTPOINT\n"
    "Show the folder SOURCE, and the folders below it, at MOUNTPOINT, read-only,\n"
    "with every container shown as the file it holds, under the name restoring\n"
    "gives it (report.txt.LZW as report.txt); other files and folders appear as\n"
    "they are. Runs in the background until 'fusermount3 -u MOUNTPOINT'.\n"
    "\n"
    "  -f, --foreground   stay in the foreground (until interrupted or unmounted)\n"
    "  -d, --debug        print each request FUSE gets (in the foreground)\n"
    "  -s, --single       handle one request at a time\n"
    "  -o OPT[,OPT]...    mount options, passed on to FUSE (allow_other, ...)\n"
    "  -h, --help         print this help and exit\n"
    "  -V, --version      print the version and exit\n"
    "  --                 treat every later argument as SOURCE or MOUNTPOINT\n"
    "\n"
    "Exit status: 0 once mounted (in the foreground: once unmounted), 1 when\n"
    "SOURCE cannot be shown or the mount fails, 2 for a usage error.\n";

namespace {

struct LongOption {
  const char* name;
  char letter;
};
// Each letter here needs a case in Apply, because ParseOptions ignores Apply's result for long
// options.
constexpr LongOption kLongOptions[] = {
    {"foreground", 'f'}, {"debug", 'd'}, {"single", 's'}, {"help", 'h'}, {"version", 'V'}};

bool Apply(char letter, Options& options) {
  switch (letter) {
    case 'f': options.foreground = true; return true;
    case 'd': options.debug = true; return true;
    case 's': options.singleThread = true; return true;
    // Help and version set the same field, so the later of the two wins.
    case 'h': options.action = Action::Help; return true;
    case 'V': options.action = Action::Version; return true;
    default: return false;
  }
}

// Escapes what FUSE's option parser reads specially in a value: commas
// and backslashes.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // "/a,b" becomes "/a\,b"; unescaped, FUSE would read "b" as an option of its own.
    if (c == ',' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  std::vector<std::string> operands;
  bool onlyOperands = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "-" alone and an empty argument count as operands too.
    if (onlyOperands || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyOperands = true;
      continue;
    }
    if (arg[1] == '-') {
      // A long option, or any unambiguous beginning of one.
      const std::string name = arg.substr(2);
      const LongOption* match = nullptr;
      int matches = 0;
      for (const LongOption& option : kLongOptions) {
        if (name == option.name) {
          match = &option;
          matches = 1;
          break;
        }
        // "--ver" matches only version. An exact name ends the search above, so it would win over
        // a longer name that starts the same.
        if (std::string(option.name).compare(0, name.size(), name) == 0) {
          match = &option;
          ++matches;
        }
      }
      if (matches != 1) {
        error = (matches == 0 ? "unknown option '" : "ambiguous option '") + arg + "'";
        return false;
      }
      Apply(match->letter, options);
      continue;
    }
    // Short options, which may be grouped; -o takes the rest or the next.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const char letter = arg[k];
      if (letter == 'o') {
        // In "-fo ro" the o ends its group, so the value is the next argument, taken whatever it
        // looks like; in "-oro" it is "ro" itself. Incrementing i keeps the outer loop from
        // reading that argument again.
        std::string value = arg.substr(k + 1);
        if (value.empty()) {
          if (i + 1 == args.size()) {
            error = "-o needs mount options";
            return false;
          }
          value = args[++i];
        }
        options.fuse.push_back(value);
        break;
      }
      if (!Apply(letter, options)) {
        error = std::string("unknown option '-") + letter + "'";
        return false;
      }
    }
  }
  // Help and version need no operands, but an unknown option anywhere before "--" has already
  // failed by now.
  if (options.action != Action::Mount) return true;
  if (operands.size() < 2) {
    error = operands.empty() ? "missing SOURCE and MOUNTPOINT" : "missing MOUNTPOINT";
    return false;
  }
  if (operands.size() > 2) {
    error = "too many arguments: '" + operands[2] + "'";
    return false;
  }
  options.source = operands[0];
  options.mountPoint = operands[1];
  return true;
}

std::vector<std::string> FuseArguments(const Options& options, const std::string& program) {
  std::vector<std::string> args{program};
  if (options.foreground) args.push_back("-f");
  if (options.debug) args.push_back("-d");
  if (options.singleThread) args.push_back("-s");
  // FUSE 3.14.0's own default for idle threads ("unlimited") makes it
  // print a warning at every start; 10 is what it means. Before the given
  // options, which may set it.
  args.push_back("-o");
  args.push_back("max_idle_threads=10");
  for (const std::string& value : options.fuse) {
    args.push_back("-o");
    args.push_back(value);
  }
  // Last, so that none of the given ones undoes them.
  args.push_back("-o");
  // With default_permissions the kernel checks access against the shown modes and owners; without
  // it, requests would be decided by the rights of the mounting process.
  args.push_back("ro,default_permissions,subtype=lzwconv,fsname=" + Escaped(options.source));
  // Keeps a mount point that begins with "-" from being read as an option.
  args.push_back("--");
  args.push_back(options.mountPoint);
  return args;
}

}  // namespace lzw::mount
