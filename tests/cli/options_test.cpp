// How the command line reads its arguments: clusters, values attached or
// apart, long options whole or shortened, and what is refused.
#include <gtest/gtest.h>

#include "cli/options.h"

namespace lzw::cli {
namespace {

// Each row pairs an argument list with the five settings it must yield: the loop hands the list to
// ParseOptions and compares the fields one by one. The text left in the error string on success is
// not checked, only shown when a row is refused.
TEST(Options, Accepted) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    bool force, quiet;
    std::vector<std::string> files;
    // Rows that leave this out expect 0, the same as an explicit "-T 0", so a caller of
    // ParseOptions cannot tell the two apart by this field.
    unsigned threads = 0;
  };
  // In a cluster, T takes what is left of its argument as the value, or the next argument when
  // nothing is left: "-fT4" and "-fT" "4" both give force and 4 threads. Options still count after
  // a file name, as in "a" "-q", until "--" turns everything behind it into file names. A
  // shortened name must fit one option only: "--recov" passes because "--recursive" parts from it
  // after "--rec".
  const Case cases[] = {
      {{"a"}, Action::Convert, false, false, {"a"}},
      {{}, Action::Convert, false, false, {}},  // standard input
      {{"-f"}, Action::Convert, true, false, {}},
      {{"-f", "a", "b"}, Action::Convert, true, false, {"a", "b"}},
      {{"-fq", "a"}, Action::Convert, true, true, {"a"}},
      {{"--force", "--quiet", "a"}, Action::Convert, true, true, {"a"}},
      {{"--fo", "--qu", "a"}, Action::Convert, true, true, {"a"}},
      {{"-t", "x.lzw"}, Action::Test, false, false, {"x.lzw"}},
      {{"--list", "x.lzw"}, Action::List, false, false, {"x.lzw"}},
      {{"--li", "x.lzw"}, Action::List, false, false, {"x.lzw"}},
      {{"--recover", "x.lzw"}, Action::Recover, false, false, {"x.lzw"}},
      {{"-f", "--recov", "x.lzw"}, Action::Recover, true, false, {"x.lzw"}},
      {{"--", "-f", "-"}, Action::Convert, false, false, {"-f", "-"}},
      {{"-", "a"}, Action::Convert, false, false, {"-", "a"}},
      {{"a", "-q"}, Action::Convert, false, true, {"a"}},
      {{"-h"}, Action::Help, false, false, {}},
      {{"--version"}, Action::Version, false, false, {}},
      {{"-T", "8", "x.lzw"}, Action::Convert, false, false, {"x.lzw"}, 8},
      {{"-t", "-T1", "x.lzw"}, Action::Test, false, false, {"x.lzw"}, 1},
      {{"-T", "0", "x.lzw"}, Action::Convert, false, false, {"x.lzw"}, 0},
      {{"-fT4", "x.lzw"}, Action::Convert, true, false, {"x.lzw"}, 4},
      {{"-fT", "4", "x.lzw"}, Action::Convert, true, false, {"x.lzw"}, 4},
      {{"--threads=12", "x.lzw"}, Action::Convert, false, false, {"x.lzw"}, 12},
      {{"--threads", "3", "x.lzw"}, Action::Convert, false, false, {"x.lzw"}, 3},
      {{"--thr=2", "x.lzw"}, Action::Convert, false, false, {"x.lzw"}, 2},
      {{"--", "-T", "4"}, Action::Convert, false, false, {"-T", "4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // New for every row, so a flag set by one row cannot make the next one pass.
    Options options;
    std::string error;
    // A refused row ends the whole test here, since its fields would mean nothing; a wrong field
    // below lets the remaining rows run.
    ASSERT_TRUE(ParseOptions(c.args, options, error)) << error;
    EXPECT_EQ(options.action, c.action);
    EXPECT_EQ(options.force, c.force);
    EXPECT_EQ(options.quiet, c.quiet);
    // Compares order as well as names.
    EXPECT_EQ(options.files, c.files);
    EXPECT_EQ(options.threads, c.threads);
  }
}

TEST(Options, DirectionsAndOutputs) {
  struct Case {
    std::vector<std::string> args;
    Direction direction;
    bool toStandardOutput;
    // Empty when no output was named, which differs from an output with an empty name.
    std::optional<std::string> output;
    bool verbose = false;
    bool recursive = false;
  };
  // "-do" "out" sets the direction and then takes the next argument as the output. "--verb" is the
  // shortest form that parts from "--version". Recovery goes with -d here, while the refusals
  // below hold it with -z.
  const Case cases[] = {
      {{"-dc", "f.lzw"}, Direction::Restore, true, std::nullopt},
      {{"--decompress", "--stdout", "f"}, Direction::Restore, true, std::nullopt},
      {{"--to-stdout", "f"}, Direction::ByName, true, std::nullopt},
      {{"-z", "notes.lzw"}, Direction::Compress, false, std::nullopt},
      {{"--comp", "notes.lzw"}, Direction::Compress, false, std::nullopt},
      {{"-o", "out", "f"}, Direction::ByName, false, "out"},
      {{"-oout", "f"}, Direction::ByName, false, "out"},
      {{"-do", "out", "f"}, Direction::Restore, false, "out"},
      {{"--output=out", "f"}, Direction::ByName, false, "out"},
      {{"--output", "-f", "f"}, Direction::ByName, false, "-f"},  // a value, not an option
      {{"-kv", "f"}, Direction::ByName, false, std::nullopt, true},
      {{"-r", "--verb", "folder"}, Direction::ByName, false, std::nullopt, true, true},
      {{"--recover", "-o", "out", "f"}, Direction::ByName, false, "out"},
      {{"--recover", "-dc", "f"}, Direction::Restore, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Options options;
    std::string error;
    ASSERT_TRUE(ParseOptions(c.args, options, error)) << error;
    EXPECT_EQ(options.direction, c.direction);
    EXPECT_EQ(options.toStandardOutput, c.toStandardOutput);
    EXPECT_EQ(options.output, c.output);
    EXPECT_EQ(options.verbose, c.verbose);
    EXPECT_EQ(options.recursive, c.recursive);
  }
}

// Only the refusal and the presence of a message are checked, not its wording or what the options
// hold afterwards.
TEST(Options, Refused) {
  // The rows cover unknown names, also inside a cluster ("-fy"), missing, empty or malformed
  // values, a value given to a plain flag, shortened names that fit several options, and pairs
  // that exclude each other. One output cannot serve two inputs or a recursive run.
  const std::vector<std::vector<std::string>> cases = {
      {"-x", "a"}, {"--frobnicate", "a"}, {"-t", "-l", "a"}, {"-fy", "a"},
      {"-T", "x", "a"}, {"-T65", "a"}, {"a", "-T"}, {"--threads"}, {"--threads=", "a"},
      {"--t", "a"},  // --test, --threads, --to-stdout
      {"--force=yes", "a"}, {"-d", "-z", "a"}, {"-o", "x", "a", "b"}, {"-o", "x", "-c", "a"},
      {"-o", "x", "-t", "a"}, {"-o"}, {"-r"}, {"-ro", "x", "folder"},
      {"--re", "a"},  // --recover, --recursive
      {"--recover", "-t", "a"}, {"-l", "--recover", "a"}, {"--recover", "-z", "a"},
      {"--recover=yes", "a"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Options options;
    std::string error;
    EXPECT_FALSE(ParseOptions(args, options, error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace lzw::cli
