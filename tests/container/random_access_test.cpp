// Reads of a restored file at any offset, through the container's table:
// every byte read equals what a whole restore writes there, whatever the
// order of the reads and the size of the cache, for the containers the
// compressor writes and for valid ones it never writes (blocks that begin
// with a string an earlier chunk made); a damaged chunk fails exactly the
// reads that touch it; a container a restore refuses is refused with the
// same failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "container/container_fixture.h"
#include "container/format/format.h"
#include "container/random_access.h"
#include "support/hostile_containers.h"
#include "support/memory_file_system.h"
#include "support/test_data.h"
#include "ui/file_operations.h"

namespace lzw {
namespace {

using testing::Bytes;
using testing::CompressedInMemory;
using testing::MemoryFileSystem;
using testing::Restored;
using testing::RestoreWhole;

constexpr const char* kContainer = "source.LZW";

// The chunk table's running totals, the last with its one added back.
std::vector<std::uint64_t> Totals(const Bytes& container) {
  const ContainerHeader header = DecodeHeader(container.data());
  std::vector<std::uint64_t> totals;
  for (std::uint32_t i = 0; i < header.ChunkCount; ++i) {
    totals.push_back(DecodeEntry(&container[header.TableOffset + std::size_t{i} * kEntrySize])
                         .RunningTotal);
  }
  if (!totals.empty()) totals.back() = static_cast<std::uint32_t>(totals.back() + 1);
  return totals;
}

struct Opened {
  MemoryFileSystem files;
  std::unique_ptr<File> file;
  std::unique_ptr<RandomAccess> reader;
  Outcome outcome;
};

std::unique_ptr<Opened> Open(const Bytes& container, std::size_t cacheBytes = 0) {
  auto opened = std::make_unique<Opened>();
  opened->files.files[kContainer] = container;
  opened->file = opened->files.Open(kContainer, OpenMode::Read);
  RandomAccessOptions options;
  options.CacheBytes = cacheBytes;
  opened->outcome = RandomAccess::Open(*opened->file, opened->reader, options);
  return opened;
}

// The spans to read: every chunk alone, forwards and backwards, pairs across
// chunk edges, seeded random spans, the whole file, and reads at and past the
// end.
struct Span {
  std::uint64_t offset;
  std::size_t size;
};
std::vector<Span> SpansOf(const std::vector<std::uint64_t>& totals, std::uint64_t size) {
  std::vector<Span> spans;
  std::uint64_t start = 0;
  for (const std::uint64_t end : totals) {
    if (end > start) spans.push_back({start, static_cast<std::size_t>(end - start)});
    start = std::max(start, end);
  }
  const std::size_t forwards = spans.size();
  for (std::size_t k = forwards; k-- > 0;) spans.push_back(spans[k]);
  for (const std::uint64_t end : totals) {
    if (end >= 3 && end + 3 <= size) spans.push_back({end - 3, 6});
  }
  std::mt19937_64 random(7);
  for (int k = 0; k < 200 && size > 0; ++k) {
    spans.push_back({random() % size, static_cast<std::size_t>(random() % 5000 + 1)});
  }
  spans.push_back({0, static_cast<std::size_t>(size)});
  spans.push_back({size, 10});
  spans.push_back({size + 1000, 10});
  spans.push_back({size > 0 ? size - 1 : 0, 4096});
  return spans;
}

void ExpectReadsAsRestored(const Bytes& container, std::size_t cacheBytes) {
  const Restored whole = RestoreWhole(container);
  ASSERT_EQ(whole.message, message::kDone);
  const std::unique_ptr<Opened> opened = Open(container, cacheBytes);
  ASSERT_TRUE(opened->outcome.Ok()) << opened->outcome.Describe();
  RandomAccess& reader = *opened->reader;
  ASSERT_EQ(reader.Size(), whole.bytes.size());
  for (const Span& span : SpansOf(Totals(container), reader.Size())) {
    SCOPED_TRACE(std::to_string(span.offset) + "+" + std::to_string(span.size));
    Bytes read(span.size, 0xEE);
    std::size_t got = 12345;
    ASSERT_TRUE(reader.ReadAt(span.offset, read.data(), read.size(), got).Ok());
    const std::uint64_t from = std::min<std::uint64_t>(span.offset, whole.bytes.size());
    const std::uint64_t to = std::min<std::uint64_t>(span.offset + span.size, whole.bytes.size());
    ASSERT_EQ(got, to - from);
    ASSERT_TRUE(std::equal(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(got),
                           whole.bytes.begin() + static_cast<std::ptrdiff_t>(from)));
  }
}

struct Input {
  const char* name;
  Bytes (*container)();
};

const Input kInputs[] = {
    {"empty", [] { return CompressedInMemory({}); }},
    {"abc", [] { return CompressedInMemory(testing::ToBytes("abc")); }},
    {"text", [] { return CompressedInMemory(datagen::Generate(datagen::Kind::Text, 3'000'000, 3)); }},
    {"random", [] { return CompressedInMemory(datagen::Generate(datagen::Kind::Random, 1'000'000, 3)); }},
    {"run", [] { return CompressedInMemory(datagen::Generate(datagen::Kind::Run, 3'000'000, 3)); }},
    {"words", [] { return CompressedInMemory(datagen::Generate(datagen::Kind::Words, 500'000, 3)); }},
    // Blocks that begin with the longest string the chunk before made: each
    // chunk decodes only after the chunks before it.
    {"earlier strings", [] {
       return testing::hostile::LayOut(testing::hostile::ChainedStaleChunks(40));
     }},
};

void PrintTo(const Input& input, std::ostream* out) { *out << input.name; }

class RandomAccessTest : public ::testing::TestWithParam<Input> {};

TEST_P(RandomAccessTest, EveryReadIsWhatTheRestoreWrites) {
  const Bytes container = GetParam().container();
  ExpectReadsAsRestored(container, 0);
}

TEST_P(RandomAccessTest, ACacheOfOneChunkReadsTheSame) {
  const Bytes container = GetParam().container();
  ExpectReadsAsRestored(container, 294528);  // a full block of run codes: one such chunk
}

// Chunks that claim more than the cache holds are decoded for each read,
// straight into the reader's buffer.
TEST_P(RandomAccessTest, ChunksLargerThanTheCacheReadTheSame) {
  const Bytes container = GetParam().container();
  ExpectReadsAsRestored(container, 1);
}

std::string InputName(const ::testing::TestParamInfo<Input>& input) {
  std::string name = input.param.name;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, RandomAccessTest, ::testing::ValuesIn(kInputs), InputName);

// A chunk whose bytes are damaged fails every read that touches it, as a
// restore fails there, and only those: the bytes of every other chunk read as
// they were compressed.
TEST(RandomAccessDamage, ADamagedChunkFailsOnlyTheReadsThatTouchIt) {
  const Bytes source = datagen::Generate(datagen::Kind::Text, 400'000, 9);
  Bytes container = CompressedInMemory(source);
  const ContainerHeader header = DecodeHeader(container.data());
  ASSERT_GE(header.ChunkCount, 6u);
  const std::vector<std::uint64_t> totals = Totals(container);
  const std::uint32_t damaged = 3;
  const ChunkEntry entry =
      DecodeEntry(&container[header.TableOffset + std::size_t{damaged} * kEntrySize]);
  container[entry.DataOffset + 100] ^= 0x5A;  // a code well inside the chunk
  ASSERT_EQ(RestoreWhole(container).message, message::kDecompress);

  const std::unique_ptr<Opened> opened = Open(container);
  ASSERT_TRUE(opened->outcome.Ok());
  RandomAccess& reader = *opened->reader;
  EXPECT_EQ(reader.Size(), source.size());
  const std::uint64_t start = totals[damaged - 1];
  const std::uint64_t end = totals[damaged];
  for (const Span span : {Span{0, 1000}, Span{start - 10, 10}, Span{end, 5000},
                          Span{end + 1000, 100}, Span{start, 1}, Span{start - 5, 10},
                          Span{end - 1, 2}, Span{0, static_cast<std::size_t>(source.size())}}) {
    SCOPED_TRACE(std::to_string(span.offset) + "+" + std::to_string(span.size));
    Bytes read(span.size);
    std::size_t got = 0;
    const Outcome outcome = reader.ReadAt(span.offset, read.data(), read.size(), got);
    const bool touches = span.offset < end && span.offset + span.size > start;
    if (touches) {
      EXPECT_EQ(outcome.failure, Failure::Decompress);
      // What comes before the damaged chunk is copied all the same.
      EXPECT_EQ(got, span.offset < start ? start - span.offset : 0);
    } else {
      ASSERT_TRUE(outcome.Ok());
      ASSERT_EQ(got, span.size);
    }
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(got),
                           source.begin() + static_cast<std::ptrdiff_t>(span.offset)));
  }
}

// What a restore refuses before it writes anything, the reader refuses with
// the same failure.
TEST(RandomAccessDamage, RefusedAsARestoreRefusesIt) {
  const Bytes good = CompressedInMemory(datagen::Generate(datagen::Kind::Text, 50'000, 4));
  Bytes wrongMagic = good;
  wrongMagic[0] = 'S';
  wrongMagic[1] = 'R';
  Bytes shortTable = good;
  shortTable.pop_back();
  Bytes unfinished = good;
  unfinished[2] = unfinished[3] = unfinished[4] = unfinished[5] = 0;  // no chunks, bytes after
  const struct {
    const char* name;
    Bytes container;
    Failure failure;
  } cases[] = {
      {"short header", Bytes(good.begin(), good.begin() + 13), Failure::ReadContainer},
      {"wrong magic", wrongMagic, Failure::WrongFormat},
      {"table past the end", shortTable, Failure::ReadContainer},
      {"no chunks but bytes after the header", unfinished, Failure::ReadContainer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Opened> opened = Open(c.container);
    EXPECT_EQ(opened->outcome.failure, c.failure);
    EXPECT_EQ(opened->reader, nullptr);
    EXPECT_EQ(RestoreWhole(c.container).message, MessageOf(c.failure));
  }
}

}  // namespace
}  // namespace lzw
