// RestoreFile: the file it writes and its progress calls, and a hand-built
// damaged container for every failure, with its one message and what it
// leaves on disk.
#include <filesystem>

#include "container_fixture.h"

namespace lzw::testing {
namespace {

using Call = ServiceCall;

// Containers are made by compressing a source with the fixture, then restored as they are or after
// a change to their bytes. Positions count chunks here, not bytes as in compression. A fault in
// the header or the table ends the run before a destination exists, whereas a fault in a chunk
// leaves the output of the chunks before it. The failure tables therefore check the message, the
// positions and the files left on disk.
class RestoreTest : public ContainerTest {
 protected:
  const Bytes text = datagen::Generate(datagen::Kind::Text, 100000, 4);
};

TEST_F(RestoreTest, RestoresWhatWasCompressedWithAPositionPerChunk) {
  const Bytes container = ContainerOf(text);
  const std::uint32_t count = Get32(container, 2);
  ASSERT_GT(count, 2u);
  WriteFile(dir / "report.txt.LZW", container);
  const RecordingServices services = Restore(dir / "report.txt.LZW");
  std::vector<Call> expected{Call::Range(0, count)};
  for (std::uint32_t i = 1; i <= count; ++i) expected.push_back(Call::Position(i));
  expected.push_back(Call::Message("Done!"));
  EXPECT_EQ(services.calls(), expected);
  EXPECT_EQ(ReadFile(dir / "report.txt"), text);
}

TEST_F(RestoreTest, NamesTheFileAfterTheContainerWithoutItsLastExtension) {
  const Bytes container = ContainerOf(ToBytes("abc"));
  WriteFile(dir / "archive.lzw", container);
  // The old content is longer than the three restored bytes, so a tail that was not cut off would
  // show.
  WriteFile(dir / "archive", Bytes(10000, 1));  // overwritten without a question
  EXPECT_EQ(Restore(dir / "archive.lzw").Messages(), std::vector<std::string>{"Done!"});
  EXPECT_EQ(ReadFile(dir / "archive"), ToBytes("abc"));
}

TEST_F(RestoreTest, EmptySourceAndEmptyTable) {
  // An empty source's container, and the 14-byte file of a compression that
  // stopped before its first chunk.
  WriteFile(dir / "empty.LZW", ContainerOf({}));
  RecordingServices services = Restore(dir / "empty.LZW");
  EXPECT_EQ(services.calls(), (std::vector<Call>{Call::Range(0, 1), Call::Position(1),
                                                 Call::Message("Done!")}));
  EXPECT_EQ(ReadFile(dir / "empty"), Bytes{});

  // The chunk count is 0 and the table offset is 14, the file's own end. The source size says 5,
  // yet the restored file is empty.
  WriteFile(dir / "none.LZW", FromHex("52 53 00 00 00 00 0E 00 00 00 05 00 00 00"));
  services = Restore(dir / "none.LZW");
  EXPECT_EQ(services.calls(), (std::vector<Call>{Call::Range(0, 0), Call::Message("Done!")}));
  EXPECT_EQ(ReadFile(dir / "none"), Bytes{});
}

TEST_F(RestoreTest, SourceSizeInTheHeaderIsNotUsed) {
  Bytes container = ContainerOf(text);
  // Offset 10 holds the source size; it now says 7, and all 100000 bytes must still come back.
  Put32(container, 10, 7);
  WriteFile(dir / "a.lzw", container);
  EXPECT_EQ(Restore(dir / "a.lzw").Messages(), std::vector<std::string>{"Done!"});
  EXPECT_EQ(ReadFile(dir / "a"), text);
}

// Each case damages a good container of `text`; `decoded` is how many whole
// chunks' output the destination must start with, or -1 for "no destination".
struct Damage {
  const char* name;
  void (*damage)(Bytes& container);
  const char* message;
  int decoded;
  // The failing chunk's own number is included: {1, 2} with one decoded chunk means that position
  // 2 was reported although chunk 2 failed.
  std::vector<std::int64_t> positions;
};

// Entry i starts 8 * i bytes after this, with its offset first and its total 4 bytes later. So +8
// is the second chunk's offset, +12 its total and +16 the third chunk's offset.
std::uint32_t TableAt(const Bytes& c) { return Get32(c, 6); }

TEST_F(RestoreTest, DamagedContainers) {
  // A chunk's length is the distance from its offset to the next one. Changing the third offset
  // therefore harms the second chunk, and the huge second offset harms the first, which is why
  // nothing is decoded there. A wrong second total shows only after that chunk has been decoded,
  // so two chunks' output is expected.
  const Damage cases[] = {
      {"shorter than a header", [](Bytes& c) { c.resize(13); }, "LZW file read error", -1, {}},
      {"letters the other way round", [](Bytes& c) { c[0] = 'S'; c[1] = 'R'; },
       "Wrong file format", -1, {}},
      {"one byte short of its table", [](Bytes& c) { c.pop_back(); }, "LZW file read error",
       -1, {}},
      {"table offset beyond the file", [](Bytes& c) { Put32(c, 6, 0xFFFFFFF0u); },
       "LZW file read error", -1, {}},
      {"chunk count too large to allocate", [](Bytes& c) { Put32(c, 2, 0xFFFFFFFFu); },
       "LZW file read error", -1, {}},
      {"second chunk decodes to a different length",
       [](Bytes& c) {  // all ones: a code far above NextCode ends the chunk early
         // This overwrites four bytes, 40 bytes into the second chunk, and leaves the first chunk
         // whole.
         std::fill_n(c.begin() + Get32(c, TableAt(c) + 8) + 40, 4, std::uint8_t{0xFF});
       },
       "LZW decompress error", 1,
       {1, 2}},
      {"second running total wrong",
       [](Bytes& c) { Put32(c, TableAt(c) + 12, Get32(c, TableAt(c) + 12) + 1); },
       "LZW decompress error", 2, {1, 2}},
      {"offsets decreasing",
       [](Bytes& c) { Put32(c, TableAt(c) + 16, Get32(c, TableAt(c) + 8) - 1); },
       "LZW file read error", 1, {1, 2}},
      {"two equal offsets: a chunk of length 0",
       [](Bytes& c) { Put32(c, TableAt(c) + 16, Get32(c, TableAt(c) + 8)); }, "Out of memory",
       1, {1, 2}},
      {"a chunk reaching past the end of the file",
       [](Bytes& c) { Put32(c, TableAt(c) + 8, 0x7FFFFF00u); }, "LZW file read error", 0, {1}},
  };
  const Bytes good = ContainerOf(text);
  // The damage reaches as far as the third entry. With at least four chunks none of the entries it
  // touches is the last, whose total is stored one too low.
  ASSERT_GE(Get32(good, 2), 4u);
  // The bytes that the first chunks decode to, from the table's totals.
  const auto prefix = [&](int chunks) {
    // Totals are cumulative, so the entry of the last wanted chunk gives the whole length: for two
    // chunks it is read at 8 * 1 + 4 = 12. It comes from the undamaged container, because a case
    // may have changed the total.
    return chunks == 0 ? Bytes{}
                       : Bytes(text.begin(), text.begin() + Get32(good, TableAt(good) + 8 * (chunks - 1) + 4));
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    // Each case damages its own copy, so the changes do not add up.
    Bytes container = good;
    c.damage(container);
    WriteFile(scratch / "a.txt.LZW", container);
    RecordingServices services(scratch / "a.txt.LZW");
    RestoreFile(services);
    EXPECT_EQ(services.Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(services.Positions(), c.positions);
    const std::optional<Bytes> restored = ReadFile(scratch / "a.txt");
    if (c.decoded < 0) {
      EXPECT_FALSE(restored.has_value());
      EXPECT_EQ(scratch.List(), std::vector<std::string>{"a.txt.LZW"});
      continue;
    }
    ASSERT_TRUE(restored.has_value());
    const Bytes expected = prefix(c.decoded);
    ASSERT_GE(restored->size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), restored->begin()));
    // Other failures come before the chunk gives any output, so the size must match exactly. A
    // decoding error can leave part of the failed chunk in the file, and then only the beginning
    // is compared.
    if (std::string(c.message) != "LZW decompress error") {
      EXPECT_EQ(restored->size(), expected.size());  // nothing of the failed chunk
    }
  }
}

TEST_F(RestoreTest, FilesThatCannotBeOpenedOrCreated) {
  struct Case {
    const char* name;
    void (*prepare)(const ScratchDir&, const Bytes& container);
    // Relative to the scratch directory; it varies because one case depends on the name itself.
    const char* path;
    const char* message;
    std::vector<std::string> leftOnDisk;
    bool posixFiles = false;
  };
  const Case cases[] = {
      {"missing container", [](const ScratchDir&, const Bytes&) {}, "a.lzw",
       "LZW file not found", {}},
      {"container is a directory",
       [](const ScratchDir& d, const Bytes&) { std::filesystem::create_directory(d / "a.lzw"); },
       "a.lzw", "LZW file not found", {"a.lzw"}},
      {"destination cannot be created",
       [](const ScratchDir& d, const Bytes& c) {
         WriteFile(d / "a.lzw", c);
         // A directory with the restored file's name blocks its creation.
         std::filesystem::create_directory(d / "a");
       },
       "a.lzw", "Error creating destination file", {"a", "a.lzw"}},
      {"no dot to cut the name at",
       [](const ScratchDir& d, const Bytes& c) { WriteFile(d / "alzw", c); }, "alzw",
       "Error creating destination file", {"alzw"}},
      {"disk full",
       [](const ScratchDir& d, const Bytes& c) {
         WriteFile(d / "a.lzw", c);
         // The link opens as the destination but fails on writing, so the message is about
         // writing, not creating.
         std::filesystem::create_symlink("/dev/full", d / "a");
       },
       "a.lzw", "Error writing destination file", {"a", "a.lzw"}, true},
  };
  // Built once, in the fixture's directory; each case copies it into a scratch directory of its
  // own, so the listing shows that case's files alone.
  const Bytes container = ContainerOf(text);
  for (const Case& c : cases) {
    if (c.posixFiles && !testing::kPosixFiles) continue;
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    c.prepare(scratch, container);
    RecordingServices services(scratch / c.path);
    RestoreFile(services);
    EXPECT_EQ(services.Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(scratch.List(), c.leftOnDisk);
  }
}

}  // namespace
}  // namespace lzw::testing
