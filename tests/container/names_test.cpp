// Which names are restored rather than compressed, and what the outputs are
// called.
#include <gtest/gtest.h>

#include "container/format/names.h"

namespace lzw {
namespace {

TEST(Names, RestoredWhenTheLastFourCharactersAreDotLzwInAnyCase) {
  struct Case { const char* path; bool restored; };
  // The dot counts among the four characters, so ".lzw" passes with nothing before it while "alzw"
  // fails. In "a.lzw " the trailing space makes the last four "lzw ".
  const Case cases[] = {
      {"a.LZW", true},     {"a.Lzw", true},     {"a.lzw", true},   {"dir/x.lZw", true},
      {".lzw", true},      {"a.lzw.txt", false}, {"a.zlw", false}, {"alzw", false},
      {"lzw", false},      {"", false},          {"a.lz", false},  {"a.lzw ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsContainerName(c.path), c.restored) << c.path;
}

// Compressing appends to the whole name, keeping its extension. Restoring drops just the last four
// characters, and a name without the ending gives no path.
TEST(Names, OutputNames) {
  EXPECT_EQ(ContainerPathFor("report.txt"), "report.txt.LZW");
  EXPECT_EQ(ContainerPathFor("x.lzw.txt"), "x.lzw.txt.LZW");
  EXPECT_EQ(RestoredPathFor("report.txt.LZW"), "report.txt");
  EXPECT_EQ(RestoredPathFor("archive.lzw"), "archive");
  EXPECT_EQ(RestoredPathFor("a.b/c.lzw"), "a.b/c");
  EXPECT_EQ(RestoredPathFor("noextension"), std::nullopt);
}

}  // namespace
}  // namespace lzw
