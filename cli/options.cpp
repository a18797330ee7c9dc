/*
 * Turns the command line's arguments into one Options record, or an error message, without
 * touching any file. ParseOptions walks the arguments once: FindLong resolves a long name to a
 * letter, a short option is its letter already, and both forms end in Apply, so an option's effect
 * is defined in one place. Conflicts within one field are caught as it is set; those between
 * fields wait until the walk is over, since options and files may come in any order. After a
 * failure the record may be partly filled in.
 */
#include "cli/options.h"

#include <cstring>

namespace lzw::cli {

const char* const kUsage =
    "Usage: lzwconv [OPTION]... [FILE]...\n"
    "Compress each FILE into FILE.LZW, or restore each FILE whose name ends in\n"
    ".lzw (in any case) to the file it holds, named without that extension.\n"
    "With no FILE, or when FILE is -, read standard input and write standard\n"
    "output. Outputs appear only once complete; sources are always kept. A\n"
    "container for a pipe or a device is put together in $TMPDIR (else /tmp).\n"
    "\n"
    "  -c, --stdout       write to standard output; keep the input\n"
    "  -d, --decompress   restore, whatever the name (a name not ending in .lzw\n"
    "                     needs -c or -o)\n"
    "  -z, --compress     compress, whatever the name\n"
    "  -o, --output=FILE  write the one input's result to FILE\n"
    "  -f, --force        replace an output file that already exists\n"
    "  -k, --keep         keep the input (always done)\n"
    "  -r, --recursive    convert the files in each FILE that is a folder, and below\n"
    "  -t, --test         check each container's structure, codes and lengths by\n"
    "                     decoding it (the format has no checksum); write nothing\n"
    "  -l, --list         print each container's chunk count, sizes and ratio\n"
    "      --recover      salvage each damaged container: write every chunk that\n"
    "                     decodes to what it claims at its place, zeros for the\n"
    "                     lost ones, and report each loss (-c, -o and -f apply)\n"
    "  -T, --threads=N    compress and restore on N threads (0 to 64); 0, the\n"
    "                     default: one per processor lzwconv may run on\n"
    "  -q, --quiet        print nothing but failures\n"
    "  -v, --verbose      print sizes and ratio with each \"Done!\"\n"
    "  -h, --help         print this help and exit\n"
    "  -V, --version      print the version and exit\n"
    "  --                 treat every later argument as a FILE\n"
    "\n"
    "Long options may be shortened to any unambiguous beginning.\n"
    "Exit status: 0 when every file succeeded, 1 when any failed, 2 for a usage\n"
    "error or a warning (links and special files that -r passed over).\n";

namespace {

// The N of -T N: a whole number from 0 to 64.
bool ParseThreads(const std::string& text, Options& options, std::string& error) {
  unsigned value = 0;
  // Two digits at most keep the sum from overflowing for any text that can still pass: "064" is
  // refused for its length, "65" by the test after the loop, and "08" gives 8. Longer text may
  // wrap the unsigned sum, but it is refused already.
  bool valid = !text.empty() && text.size() <= 2;
  for (const char c : text) {
    if (c < '0' || c > '9') valid = false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (!valid || value > 64) {
    error = "-T takes a thread count from 0 to 64, not '" + text + "'";
    return false;
  }
  options.threads = value;
  return true;
}

// --recover has no letter of its own; a NUL, which no argument holds,
// stands for it.
constexpr char kRecoverLetter = '\0';

// Convert, the default, stands for no action chosen yet, so the first of -t, -l and --recover is
// taken, a repeat of the same one passes, and a different one fails. SetDirection uses ByName in
// the same way.
bool SetAction(Options& options, Action action, std::string& error) {
  if (options.action != Action::Convert && options.action != action) {
    error = "-t, -l and --recover cannot be combined";
    return false;
  }
  options.action = action;
  return true;
}

bool SetDirection(Options& options, Direction direction, std::string& error) {
  if (options.direction != Direction::ByName && options.direction != direction) {
    error = "-d and -z cannot be combined";
    return false;
  }
  options.direction = direction;
  return true;
}

// Applies one option, by its letter, with its value for T and o.
bool Apply(char letter, const std::string& value, Options& options, std::string& error) {
  switch (letter) {
    case 'c': options.toStandardOutput = true; return true;
    case 'd': return SetDirection(options, Direction::Restore, error);
    case 'z': return SetDirection(options, Direction::Compress, error);
    case 'o': options.output = value; return true;
    case 'f': options.force = true; return true;
    case 'k': return true;
    case 'r': options.recursive = true; return true;
    // -q and -v each clear the other, so the later one wins: -qv is verbose, -vq quiet.
    case 'q': options.quiet = true; options.verbose = false; return true;
    case 'v': options.verbose = true; options.quiet = false; return true;
    case 't': return SetAction(options, Action::Test, error);
    case 'l': return SetAction(options, Action::List, error);
    case kRecoverLetter: return SetAction(options, Action::Recover, error);
    case 'T': return ParseThreads(value, options, error);
    // Set directly, not through SetAction, so that it replaces an action chosen before it: -t -h
    // leaves Help.
    case 'h': options.action = Action::Help; return true;
    case 'V': options.action = Action::Version; return true;
    default: error = std::string("unknown option -- '") + letter + "'"; return false;
  }
}

bool TakesValue(char letter) { return letter == 'T' || letter == 'o'; }

struct LongOption {
  const char* name;
  char letter;
};
// Names may share a letter: the letter is what Apply gets, and what FindLong compares to tell an
// alias from a rival.
constexpr LongOption kLong[] = {
    {"stdout", 'c'},    {"to-stdout", 'c'}, {"decompress", 'd'}, {"uncompress", 'd'},
    {"compress", 'z'},  {"output", 'o'},    {"force", 'f'},      {"keep", 'k'},
    {"recursive", 'r'}, {"test", 't'},      {"list", 'l'},       {"threads", 'T'},
    {"quiet", 'q'},     {"verbose", 'v'},   {"help", 'h'},       {"version", 'V'},
    {"recover", kRecoverLetter}};

// The long option that `name` names or begins; null with `error` set when
// none does, or several do.
const LongOption* FindLong(const std::string& name, std::string& error) {
  const LongOption* found = nullptr;
  std::string names;
  bool ambiguous = false;
  for (const LongOption& option : kLong) {
    if (name == option.name) return &option;
    if (std::strncmp(option.name, name.c_str(), name.size()) != 0) continue;
    names += " '--" + std::string(option.name) + "'";
    // Two names of one option (--stdout, --to-stdout) are no ambiguity.
    if (found != nullptr && found->letter != option.letter) ambiguous = true;
    // The first match is kept. For "ver", verbose and version both match with different letters,
    // which is ambiguous; "verb" leaves one. An empty name, as in --=x, begins every name and so
    // is ambiguous.
    if (found == nullptr) found = &option;
  }
  if (ambiguous) {
    error = "option '--" + name + "' is ambiguous; possibilities:" + names;
    return nullptr;
  }
  if (found == nullptr) error = "unknown option '--" + name + "'";
  return found;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  bool optionsEnded = false;
  for (std::size_t a = 0; a < args.size(); ++a) {
    const std::string& arg = args[a];
    // An empty argument and a lone - are too short to be options and go to the files, like
    // everything after --.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      options.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg[1] == '-') {  // --name, --name=value, --name value
      const std::size_t equals = arg.find('=');
      // Both leading characters are dashes, so equals is at least 2 and the subtraction cannot
      // wrap. Only the first = splits: --output=a=b gives the value a=b, and --output= gives an
      // empty one without taking the next argument.
      const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos
                                                                         : equals - 2);
      const LongOption* option = FindLong(name, error);
      if (option == nullptr) return false;
      std::string value;
      if (TakesValue(option->letter)) {
        if (equals != std::string::npos) {
          value = arg.substr(equals + 1);
        } else if (a + 1 < args.size()) {
          // The next argument is taken as it stands, even when it starts with a dash; advancing
          // the index keeps the loop from reading it again as an option or a FILE.
          value = args[++a];
        } else {
          error = "option '--" + std::string(option->name) + "' needs a value";
          return false;
        }
      } else if (equals != std::string::npos) {
        error = "option '--" + std::string(option->name) + "' takes no value";
        return false;
      }
      if (!Apply(option->letter, value, options, error)) return false;
      continue;
    }
    // A cluster of letters, like -fq or -fT4; a letter that takes a value
    // takes the rest of the cluster, or else the next argument.
    for (std::size_t i = 1; i < arg.size(); ++i) {
      const char letter = arg[i];
      std::string value;
      if (TakesValue(letter)) {
        // For -fT4, f is applied first, then T gets "4" and the break ends the cluster, so the 4
        // is not read as a letter. In -T=4 the value is "=4", which ParseThreads refuses.
        if (i + 1 < arg.size()) {
          value = arg.substr(i + 1);
        } else if (a + 1 < args.size()) {
          value = args[++a];
        } else {
          error = std::string("option -") + letter + " needs a value";
          return false;
        }
        if (!Apply(letter, value, options, error)) return false;
        break;
      }
      if (!Apply(letter, value, options, error)) return false;
    }
  }
  // Returning here lets a request for help or the version succeed whatever combination the checks
  // below would refuse.
  if (options.action == Action::Help || options.action == Action::Version) return true;
  if (options.output) {
    if (options.toStandardOutput) {
      error = "-o and -c cannot be combined";
      return false;
    }
    if (options.action != Action::Convert && options.action != Action::Recover) {
      error = "-o cannot be combined with -t or -l";
      return false;
    }
    // No FILE at all passes, since standard input is then the one input. -r is refused even with a
    // single FILE, as a folder may hold many.
    if (options.files.size() > 1 || options.recursive) {
      error = "-o takes one input";
      return false;
    }
  }
  if (options.action == Action::Recover && options.direction == Direction::Compress) {
    error = "-z and --recover cannot be combined";
    return false;
  }
  // Without a FILE the input would be standard input, which is no folder to go through.
  if (options.recursive && options.files.empty()) {
    error = "-r needs a FILE";
    return false;
  }
  return true;
}

}  // namespace lzw::cli
