// The command line of lzwconv.
#ifndef LZWCONV_CLI_OPTIONS_H
#define LZWCONV_CLI_OPTIONS_H

#include <string>
#include <vector>

namespace lzw::cli {

enum class Action { Convert, Test, List, Help, Version };

struct Options {
  Action action = Action::Convert;
  bool force = false;
  bool quiet = false;
  std::vector<std::string> files;
};

// Parses argv[1..]. On a usage error returns false with `error` set.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

extern const char* const kUsage;

}  // namespace lzw::cli

#endif  // LZWCONV_CLI_OPTIONS_H
