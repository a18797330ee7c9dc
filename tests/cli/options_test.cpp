// How the command line reads its arguments.
#include <gtest/gtest.h>

#include "cli/options.h"

namespace lzw::cli {
namespace {

TEST(Options, Accepted) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    bool force, quiet;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {{"a"}, Action::Convert, false, false, {"a"}},
      {{"-f", "a", "b"}, Action::Convert, true, false, {"a", "b"}},
      {{"-fq", "a"}, Action::Convert, true, true, {"a"}},
      {{"--force", "--quiet", "a"}, Action::Convert, true, true, {"a"}},
      {{"-t", "x.lzw"}, Action::Test, false, false, {"x.lzw"}},
      {{"--list", "x.lzw"}, Action::List, false, false, {"x.lzw"}},
      {{"--", "-f", "-"}, Action::Convert, false, false, {"-f", "-"}},
      {{"a", "-q"}, Action::Convert, false, true, {"a"}},
      {{"-h"}, Action::Help, false, false, {}},
      {{"--version"}, Action::Version, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Options options;
    std::string error;
    ASSERT_TRUE(ParseOptions(c.args, options, error)) << error;
    EXPECT_EQ(options.action, c.action);
    EXPECT_EQ(options.force, c.force);
    EXPECT_EQ(options.quiet, c.quiet);
    EXPECT_EQ(options.files, c.files);
  }
}

TEST(Options, Refused) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"-f"}, {"-x", "a"}, {"--frobnicate", "a"}, {"-t", "-l", "a"}, {"-fz", "a"}};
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
