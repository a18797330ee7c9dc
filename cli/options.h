// The command line of lzwconv.
#ifndef LZWCONV_CLI_OPTIONS_H
#define LZWCONV_CLI_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

namespace lzw::cli {

enum class Action { Convert, Test, List, Recover, Help, Version };

// Which way a file goes: by its name (a name ending in ".lzw" is restored),
// or as -d or -z says, whatever the name.
enum class Direction { ByName, Restore, Compress };

struct Options {
  Action action = Action::Convert;
  Direction direction = Direction::ByName;
  bool force = false;
  bool quiet = false;
  bool verbose = false;
  bool recursive = false;
  bool toStandardOutput = false;  // -c
  std::optional<std::string> output;  // -o FILE
  unsigned threads = 0;  // -T N: threads; 0 for one per processor it may run on
  // The FILEs; "-" is standard input, and no FILE at all means it too.
  std::vector<std::string> files;
};

// Parses argv[1..]. On a usage error returns false with `error` set.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

extern const char* const kUsage;

}  // namespace lzw::cli

#endif  // LZWCONV_CLI_OPTIONS_H
