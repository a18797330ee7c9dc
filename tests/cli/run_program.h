// Runs the lzwconv program as a user would, capturing what it prints.
#ifndef LZWCONV_TESTS_CLI_RUN_PROGRAM_H
#define LZWCONV_TESTS_CLI_RUN_PROGRAM_H

#include <string>
#include <vector>

namespace lzw::testing {

struct ProgramResult {
  int exitCode = -1;  // or -signal when it was killed
  std::string out;
  std::string err;
};

// Runs `program` with `args` in directory `dir`, standard input closed.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& dir);

}  // namespace lzw::testing

#endif  // LZWCONV_TESTS_CLI_RUN_PROGRAM_H
