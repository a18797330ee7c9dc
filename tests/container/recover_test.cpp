// Recover on damaged containers: for each kind of damage, the bytes that
// can be trusted come back at their offsets, the lost ones are zeros where
// something follows them, each loss is reported with its chunk and failure,
// and only an intact container ends complete, with the very bytes of a
// restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "container/container_fixture.h"
#include "container/format/format.h"
#include "container/named_output.h"
#include "container/operations.h"
#include "container/recover/recover.h"
#include "support/datagen.h"
#include "support/memory_file_system.h"
#include "support/test_data.h"

namespace lzw {
namespace {

using testing::Bytes;
using testing::Get32;
using testing::MemoryFileSystem;
using testing::Put32;

constexpr std::size_t kBlock = BlockLength;

class Losses final : public LossSink {
 public:
  void Lost(const LostRange& range) override { lines.push_back(range.Describe()); }
  std::vector<std::string> lines;
};

struct Salvaged {
  Outcome outcome;
  std::optional<Bytes> output;  // none when no output was created
  std::vector<std::string> lost;
  RecoverySummary summary;
};

Salvaged RecoverBytes(const Bytes& container, std::int64_t failReadAt = -1) {
  MemoryFileSystem files;
  files.files["in"] = container;
  files.failReadAt = failReadAt;
  Salvaged result;
  {
    const std::unique_ptr<File> in = files.Open("in", OpenMode::Read);
    NamedOutput out(files, "out", "in");
    NoProgress progress;
    Losses losses;
    result.outcome = Recover(*in, out, progress, losses, result.summary);
    result.lost = losses.lines;
  }
  EXPECT_EQ(files.openHandles, 0);
  EXPECT_EQ(files.files.at("in"), container);
  if (files.files.count("out") != 0) result.output = files.files.at("out");
  return result;
}

Bytes CompressBytes(const Bytes& source) {
  MemoryFileSystem files;
  files.files["s"] = source;
  const std::unique_ptr<File> in = files.Open("s", OpenMode::Read);
  NamedOutput out(files, "c", "s");
  NoProgress progress;
  EXPECT_TRUE(Compress(*in, out, progress).Ok());
  return files.files.at("c");
}

// A real container of seven chunks of text, whose chunks cover stretches of
// different lengths, so that a chunk put in the wrong place shows.
struct Real {
  Bytes source;
  Bytes container;
  std::size_t table = 0;
  std::size_t chunks = 0;
  std::vector<std::uint64_t> ends;  // where each chunk's output ends

  std::size_t ChunkAt(std::size_t k) const { return kFirstChunkOffset + k * kBlock; }
  std::size_t Entry(std::size_t k) const { return table + k * kEntrySize; }
  std::uint64_t Start(std::size_t k) const { return k == 0 ? 0 : ends[k - 1]; }
};

const Real& RealContainer() {
  static const Real real = [] {
    Real r;
    r.source = datagen::Generate(datagen::Kind::Text, 13000, 7);
    r.container = CompressBytes(r.source);
    r.table = Get32(r.container, 6);
    r.chunks = Get32(r.container, 2);
    for (std::size_t k = 0; k < r.chunks; ++k) {
      r.ends.push_back(Get32(r.container, r.table + k * kEntrySize + 4) + (k + 1 == r.chunks));
    }
    return r;
  }();
  return real;
}

// The source with the output of `lost` chunks zeroed, up to the end of the
// last chunk recovered.
Bytes WithLost(const std::vector<std::size_t>& lost) {
  const Real& r = RealContainer();
  Bytes expected = r.source;
  std::uint64_t end = 0;
  for (std::size_t k = 0; k < r.chunks; ++k) {
    if (std::find(lost.begin(), lost.end(), k) != lost.end()) {
      std::fill(expected.begin() + static_cast<std::ptrdiff_t>(r.Start(k)),
                expected.begin() + static_cast<std::ptrdiff_t>(r.ends[k]), 0);
    } else {
      end = r.ends[k];
    }
  }
  expected.resize(static_cast<std::size_t>(end));
  return expected;
}

std::string Lost(std::uint64_t first, std::uint64_t end, const std::string& chunks,
                 const char* why = "LZW decompress error") {
  return "bytes " + std::to_string(first) + "-" + std::to_string(end - 1) + " lost (" + chunks +
         ": " + why + ")";
}
std::string LostChunk(std::size_t k) {
  const Real& r = RealContainer();
  return Lost(r.Start(k), r.ends[k], "chunk " + std::to_string(k));
}

// Sets every bit of four bytes early in chunk `k`: codes of nine bits all
// ones there lie above every code made so far.
void Spoil(Bytes& c, std::size_t k) {
  std::fill_n(c.begin() + static_cast<std::ptrdiff_t>(RealContainer().ChunkAt(k) + 64), 4, 0xFF);
}

TEST(RecoverTest, RealContainerHasChunksOfDifferentLengths) {
  const Real& r = RealContainer();
  ASSERT_EQ(r.chunks, 7u);
  EXPECT_NE(r.ends[1] - r.ends[0], r.ends[2] - r.ends[1]);
  EXPECT_EQ(r.container.size(), r.table + r.chunks * kEntrySize);
}

TEST(RecoverTest, IntactContainerIsCompleteWithTheBytesOfARestore) {
  for (const Bytes& source :
       {RealContainer().source, Bytes{}, testing::ToBytes("abc"),
        datagen::Generate(datagen::Kind::Run, 400000, 1),
        datagen::Generate(datagen::Kind::Random, 5000, 2)}) {
    SCOPED_TRACE(source.size());
    const Bytes container = CompressBytes(source);
    const Salvaged got = RecoverBytes(container);
    ASSERT_TRUE(got.outcome.Ok()) << got.outcome.Describe();
    EXPECT_TRUE(got.summary.Complete()) << got.summary.Describe();
    EXPECT_EQ(got.lost, std::vector<std::string>{});
    EXPECT_EQ(got.output, source);
    EXPECT_EQ(got.summary.Recovered, source.size());
    EXPECT_EQ(got.summary.Claimed, source.size());
  }
  // The bare header of a container without chunks restores to an empty file.
  Bytes bare = CompressBytes({});
  bare.resize(kHeaderSize);
  Put32(bare, 2, 0);
  Put32(bare, 6, kFirstChunkOffset);
  const Salvaged got = RecoverBytes(bare);
  EXPECT_TRUE(got.outcome.Ok());
  EXPECT_TRUE(got.summary.Complete()) << got.summary.Describe();
  EXPECT_EQ(got.output, Bytes{});
}

struct DamageCase {
  const char* name;
  std::function<void(Bytes&)> damage;
  std::vector<std::size_t> lost;  // chunks whose output is zeroed or cut off
  // The lost ranges' lines; empty to take one line per lost chunk.
  std::function<std::vector<std::string>()> lines;
  bool rebuilt;
  bool cut = false;
};

TEST(RecoverTest, EachKindOfDamage) {
  const Real& r = RealContainer();
  const std::size_t last = r.chunks - 1;
  const DamageCase cases[] = {
      {"chunk data", [](Bytes& c) { Spoil(c, 1); }, {1}, {}, false},
      {"first chunk", [](Bytes& c) { Spoil(c, 0); }, {0}, {}, false},
      {"last chunk", [&](Bytes& c) { Spoil(c, last); }, {last}, {}, false},
      {"two chunks apart", [](Bytes& c) { Spoil(c, 1); Spoil(c, 3); }, {1, 3}, {}, false},
      {"two chunks side by side",
       [](Bytes& c) { Spoil(c, 2); Spoil(c, 3); },
       {2, 3},
       [&] { return std::vector<std::string>{Lost(r.Start(2), r.ends[3], "chunks 2-3")}; },
       false},
      // Damage that changes nothing a chunk decodes to: its claim holds.
      {"padding after the end code", [&](Bytes& c) { c[r.table - 1] ^= 0x01; }, {}, {}, false},
      {"filler code of a full chunk", [&](Bytes& c) { c[r.ChunkAt(1) + kBlock - 2] ^= 0x40; }, {}, {},
       false},
      {"end code early in a chunk",
       [&](Bytes& c) {
         c[r.ChunkAt(1)] = 0x80;
         c[r.ChunkAt(1) + 1] = 0x80;
       },
       {1}, {}, false},
      {"running total of an entry", [&](Bytes& c) { Put32(c, r.Entry(2) + 4, 12); }, {}, {}, true},
      // A claim the chunk could have: the next entry, or for the last one the
      // header's source size, agrees with the chunk instead.
      {"running total of an entry, a little off",
       [&](Bytes& c) { Put32(c, r.Entry(2) + 4, static_cast<std::uint32_t>(r.ends[2] + 100)); },
       {}, {}, true},
      {"running total of the last entry, a little off",
       [&](Bytes& c) { Put32(c, r.Entry(last) + 4, static_cast<std::uint32_t>(r.ends[last] + 50)); },
       {}, {}, true},
      {"running total of the last entry",
       [&](Bytes& c) { Put32(c, r.Entry(last) + 4, 99); }, {}, {}, true},
      {"offset of an entry", [&](Bytes& c) { Put32(c, r.Entry(3), 5000); }, {}, {}, true},
      {"table garbage",
       [&](Bytes& c) {
         for (std::size_t i = r.table; i < c.size(); ++i) c[i] = static_cast<std::uint8_t>(i * 37 + 11);
       },
       {}, {}, true},
      {"table zeroed",
       [&](Bytes& c) { std::fill(c.begin() + static_cast<std::ptrdiff_t>(r.table), c.end(), 0); },
       {}, {}, true},
      {"table gone", [&](Bytes& c) { c.resize(r.table); }, {}, {}, true},
      {"table cut after two entries", [&](Bytes& c) { c.resize(r.Entry(2) + 3); }, {}, {}, true},
      {"header's table offset",
       [&](Bytes& c) { Put32(c, 6, 0x00ABCDEF); }, {}, {}, true},
      {"header's table offset inside the chunks",
       [&](Bytes& c) { Put32(c, 6, static_cast<std::uint32_t>(r.ChunkAt(2) + 5)); }, {}, {}, true},
      {"header's chunk count", [&](Bytes& c) { Put32(c, 2, 40); }, {}, {}, true},
      {"header's count and offset of a compression that never finished",
       [&](Bytes& c) {
         Put32(c, 2, 0);
         Put32(c, 6, kFirstChunkOffset);
         c.resize(r.table);
       },
       {}, {}, true},
      {"bad table and bad chunk",
       [&](Bytes& c) {
         std::fill(c.begin() + static_cast<std::ptrdiff_t>(r.table), c.end(), 0);
         Spoil(c, 2);
       },
       {2}, {}, true},
      {"table gone and bad chunk",
       [&](Bytes& c) {
         c.resize(r.table);
         Spoil(c, 1);
       },
       {1}, {}, true},
      {"table gone and the last chunk bad",
       [&](Bytes& c) {
         c.resize(r.table);
         Spoil(c, last);
       },
       {last}, {}, true},
      // ... and without a table, the chunks around them place them.
      {"table gone and padding after the end code",
       [&](Bytes& c) {
         c.resize(r.table);
         c[r.table - 1] ^= 0x01;
       },
       {}, {}, true},
      {"table gone and the filler code of a full chunk",
       [&](Bytes& c) {
         c.resize(r.table);
         c[r.ChunkAt(1) + kBlock - 2] ^= 0x40;
       },
       {}, {}, true},
      {"table gone and an end code early in a chunk",
       [&](Bytes& c) {
         c.resize(r.table);
         c[r.ChunkAt(1)] = 0x80;
         c[r.ChunkAt(1) + 1] = 0x80;
       },
       {1}, {}, true},
      {"file cut at a chunk's start",
       [&](Bytes& c) { c.resize(r.ChunkAt(4)); },
       {4, 5, 6},
       [&] { return std::vector<std::string>{Lost(r.Start(4), r.source.size(), "chunk 4", "LZW file read error")}; },
       true, true},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes container = r.container;
    c.damage(container);
    const Salvaged got = RecoverBytes(container);
    ASSERT_TRUE(got.outcome.Ok()) << got.outcome.Describe();
    EXPECT_EQ(got.output, WithLost(c.lost));
    std::vector<std::string> lines;
    if (c.lines) {
      lines = c.lines();
    } else {
      for (const std::size_t k : c.lost) lines.push_back(LostChunk(k));
    }
    EXPECT_EQ(got.lost, lines);
    EXPECT_EQ(got.summary.TableRebuilt, c.rebuilt);
    EXPECT_EQ(got.summary.CutShort, c.cut);
    EXPECT_EQ(got.summary.Complete(), c.lost.empty() && !c.rebuilt);
    EXPECT_EQ(got.summary.Chunks, c.cut ? 4u : r.chunks);
    EXPECT_EQ(got.summary.ChunksLost, c.cut ? 0u : c.lost.size());
    EXPECT_EQ(got.summary.Claimed, r.source.size()) << got.summary.Describe();
    EXPECT_FALSE(got.summary.ShiftedFrom);
  }
}

// The file ends inside a chunk: what it still holds of the chunk is its
// output's start, which comes back; the rest is lost, named after that chunk.
TEST(RecoverTest, FileCutInsideAChunkKeepsWhatItHolds) {
  const Real& r = RealContainer();
  for (const std::size_t into : {std::size_t{1}, std::size_t{300}, kBlock - 1}) {
    SCOPED_TRACE(into);
    Bytes container = r.container;
    container.resize(r.ChunkAt(3) + into);
    const Salvaged got = RecoverBytes(container);
    ASSERT_TRUE(got.outcome.Ok());
    ASSERT_TRUE(got.output);
    const Bytes& out = *got.output;
    ASSERT_GE(out.size(), r.ends[2]);
    ASSERT_LE(out.size(), r.ends[3]);  // a full chunk's last byte holds only its filler
    EXPECT_TRUE(std::equal(out.begin(), out.end(), r.source.begin()));
    if (into > 300) {
      EXPECT_GT(out.size(), r.ends[2] + 300);
    }
    EXPECT_EQ(got.lost, std::vector<std::string>{
                            Lost(out.size(), r.source.size(), "chunk 3", "LZW file read error")});
    EXPECT_TRUE(got.summary.CutShort);
    EXPECT_TRUE(got.summary.TableRebuilt);
    EXPECT_EQ(got.summary.Recovered, out.size());
  }
}

// Two losses without a table: the first one's length is not known, and the
// chunk between them follows it directly; the end of the container (its
// header's source size) places the chunks after the second.
TEST(RecoverTest, LossesOfUnknownLengthShiftWhatFollows) {
  const Real& r = RealContainer();
  Bytes container = r.container;
  container.resize(r.table);
  Spoil(container, 1);
  Spoil(container, 3);
  const Salvaged got = RecoverBytes(container);
  ASSERT_TRUE(got.outcome.Ok());
  ASSERT_TRUE(got.output);
  const Bytes& out = *got.output;
  const std::uint64_t shifted = r.ends[0];
  const std::uint64_t afterTwo = shifted + (r.ends[2] - r.ends[1]);
  ASSERT_EQ(out.size(), r.source.size());
  const auto at = [&](std::uint64_t from, std::uint64_t begin, std::uint64_t end) {
    return std::equal(r.source.begin() + static_cast<std::ptrdiff_t>(begin),
                      r.source.begin() + static_cast<std::ptrdiff_t>(end),
                      out.begin() + static_cast<std::ptrdiff_t>(from));
  };
  EXPECT_TRUE(at(0, 0, r.ends[0]));
  EXPECT_TRUE(at(shifted, r.ends[1], r.ends[2]));  // chunk 2, right after chunk 0
  EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(afterTwo),
                          out.begin() + static_cast<std::ptrdiff_t>(r.ends[3]),
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(at(r.ends[3], r.ends[3], r.source.size()));  // chunks 4 and 5 in place
  EXPECT_EQ(got.lost, (std::vector<std::string>{
                          "bytes " + std::to_string(shifted) + "-? lost (chunk 1: LZW decompress error)",
                          Lost(afterTwo, r.ends[3], "chunk 3")}));
  EXPECT_EQ(got.summary.ShiftedFrom, shifted);
  EXPECT_FALSE(got.summary.Complete());
}

// Cut short between chunks, with a loss before the cut: the container's end
// is gone, so nothing places the chunks after the loss.
TEST(RecoverTest, CutFileWithALossBeforeTheCut) {
  const Real& r = RealContainer();
  Bytes container = r.container;
  Spoil(container, 1);
  container.resize(r.ChunkAt(4));
  const Salvaged got = RecoverBytes(container);
  ASSERT_TRUE(got.outcome.Ok());
  Bytes expected(r.source.begin(), r.source.begin() + static_cast<std::ptrdiff_t>(r.ends[0]));
  expected.insert(expected.end(), r.source.begin() + static_cast<std::ptrdiff_t>(r.ends[1]),
                  r.source.begin() + static_cast<std::ptrdiff_t>(r.ends[3]));
  EXPECT_EQ(got.output, expected);
  const std::string end = std::to_string(expected.size());
  EXPECT_EQ(got.lost, (std::vector<std::string>{
                          "bytes " + std::to_string(r.ends[0]) + "-? lost (chunk 1: LZW decompress error)",
                          "bytes " + end + "-? lost (chunk 4: LZW file read error)"}));
  EXPECT_EQ(got.summary.Claimed, std::nullopt);
  EXPECT_TRUE(got.summary.CutShort);
}

// A chunk that cannot be read is lost with the read's failure; the chunks
// around it come back.
TEST(RecoverTest, UnreadableChunkIsLostAlone) {
  const Real& r = RealContainer();
  const Salvaged got = RecoverBytes(r.container, static_cast<std::int64_t>(r.ChunkAt(2) + 10));
  ASSERT_TRUE(got.outcome.Ok());
  EXPECT_EQ(got.output, WithLost({2}));
  EXPECT_EQ(got.lost, std::vector<std::string>{Lost(r.Start(2), r.ends[2], "chunk 2",
                                                    "LZW file read error")});
  EXPECT_FALSE(got.summary.TableRebuilt);
}

TEST(RecoverTest, RefusesWhatIsNoContainer) {
  struct Case {
    const char* name;
    Bytes bytes;
    Failure failure;
  };
  Bytes reversed = RealContainer().container;
  std::swap(reversed[0], reversed[1]);
  const Case cases[] = {
      {"empty", {}, Failure::ReadContainer},
      {"short header", Bytes(RealContainer().container.begin(), RealContainer().container.begin() + 13),
       Failure::ReadContainer},
      {"SR", reversed, Failure::WrongFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Salvaged got = RecoverBytes(c.bytes);
    EXPECT_EQ(got.outcome.failure, c.failure);
    EXPECT_FALSE(got.output);
    EXPECT_EQ(got.lost, std::vector<std::string>{});
  }
}

// Whatever the table and header claim, zeros are written only for chunks
// in the file, each no more than a chunk can hold.
TEST(RecoverTest, ClaimsCannotInflateTheOutput) {
  const Real& r = RealContainer();
  Bytes container = r.container;
  Spoil(container, 1);
  Spoil(container, r.chunks - 1);
  Put32(container, r.Entry(1) + 4, 0xFFFFFFF0u);  // chunk 1 claims nearly 4 GiB
  Put32(container, r.Entry(r.chunks - 1) + 4, 0xFFFFFFF0u);
  Put32(container, 10, 0xFFFFFFF0u);
  const Salvaged got = RecoverBytes(container);
  ASSERT_TRUE(got.outcome.Ok());
  // The entries after chunk 1 agree with their chunks, and place it.
  EXPECT_EQ(got.output, WithLost({1, r.chunks - 1}));
  EXPECT_LE(got.output->size(), r.chunks * 767u * 768u / 2);
  EXPECT_TRUE(got.summary.TableRebuilt);
}

}  // namespace
}  // namespace lzw
