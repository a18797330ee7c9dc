// Runs the lzwconv program as a user would, capturing what it prints.
#ifndef LZWCONV_TESTS_CLI_RUN_PROGRAM_H
#define LZWCONV_TESTS_CLI_RUN_PROGRAM_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lzw::testing {

struct ProgramResult {
  int exitCode = -1;  // or -signal when it was killed
  std::string out;
  std::string err;
};

struct RunSetup {
  // What standard input reads: a file or FIFO, opened in the child.
  std::string input = "/dev/null";
  // Run in the child just before the program starts (a resource limit,
  // another user).
  std::function<void()> inChild;
};

// Starts `program` with `args` in directory `dir`, with standard input,
// output and error on /dev/null unless `inChild` (run in the child just
// before the program starts) puts them elsewhere, and every signal at its
// default. Returns the child's id.
int StartProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::string& dir, const std::function<void()>& inChild = {});

// Runs `program` with `args` in directory `dir`.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& dir, const RunSetup& setup = {});

// Runs `program` with `bytes` coming down a pipe (a FIFO in `dir`) into its
// standard input. `taken`, when given, gets the bytes the program let into
// the pipe before it closed it or ended.
ProgramResult RunPiped(const std::string& program, const std::vector<std::string>& args,
                       const std::string& dir, const std::vector<std::uint8_t>& bytes,
                       std::size_t* taken = nullptr, RunSetup setup = {});

// Entries of `folder` whose names begin with ".": the program's temporaries.
std::vector<std::string> Hidden(const std::filesystem::path& folder);

}  // namespace lzw::testing

#endif  // LZWCONV_TESTS_CLI_RUN_PROGRAM_H
