// Containers built to turn a restore against its user (tests/support/
// hostile_containers.h), restored on 1, 2, 8 and 64 threads: one message,
// no chunk writing past the growth its total claims, no output past 2^32 - 1
// bytes with "Done!" (and output of exactly that many restored), the same
// service calls and files on every thread count, and a heap that stays
// within what a well-formed container of as many chunks takes on as many
// threads; and the chunk check's 64-bit totals one level down. The global
// allocator is replaced in this program to count the bytes live on the heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "ui/file_operations.h"
#include "container/format/format.h"
#include "container/random_access.h"
#include "container/restore/in_order.h"
#include "support/hostile_containers.h"
#include "support/recording_services.h"
#include "support/test_data.h"

namespace {
std::atomic<std::int64_t> gLive{0};
std::atomic<std::int64_t> gPeak{0};

// Each block carries its size in front, so that delete can count it off.
constexpr std::size_t kFront = 16;

void* Allocate(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kFront));
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block, &size, sizeof(size));
  const std::int64_t live = gLive.fetch_add(static_cast<std::int64_t>(size)) +
                            static_cast<std::int64_t>(size);
  std::int64_t peak = gPeak.load();
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
  return block + kFront;
}
void Free(void* p) noexcept {
  if (p == nullptr) return;
  auto* block = static_cast<unsigned char*>(p) - kFront;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof(size));
  gLive.fetch_sub(static_cast<std::int64_t>(size));
  std::free(block);
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }

namespace lzw {
namespace {

namespace hostile = testing::hostile;
using hostile::Bytes;
using testing::RecordingServices;
using testing::ServiceCall;

constexpr const char* kContainerPath = "h.bin.LZW";
constexpr const char* kDestinationPath = "h.bin";
constexpr std::size_t kHeadKept = 1u << 16;

// A 64-bit FNV-1a hash of a stream of bytes.
struct Hash {
  void Add(const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t k = 0; k < size; ++k) value = (value ^ bytes[k]) * 0x100000001B3ull;
  }
  std::uint64_t value = 0xCBF29CE484222325ull;
};

// A read of the container that covers byte `at` stops short there, from the
// `from`-th such read on (1: every one).
struct ReadFault {
  std::size_t at = SIZE_MAX;
  int from = 1;
};

// The container, served from memory, and a destination that counts and
// hashes what is written to it and keeps only its first kHeadKept bytes, so
// that gigabytes of output cost nothing.
class StandInFiles final : public FileSystem {
 public:
  StandInFiles(const Bytes& container, ReadFault fault) : container_(container), fault_(fault) {
    head.reserve(kHeadKept);
  }

  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override {
    if (mode == OpenMode::Read && path == kContainerPath) return std::make_unique<Reader>(*this);
    if (mode == OpenMode::Write && path == kDestinationPath) {
      created = true;
      return std::make_unique<Counter>(*this);
    }
    return nullptr;
  }

  bool created = false;
  std::uint64_t size = 0;
  Hash hash;
  Bytes head;

 private:
  class Reader final : public File {
   public:
    explicit Reader(StandInFiles& owner) : bytes_(owner.container_), owner_(owner) {}
    std::size_t Read(void* to, std::size_t n) override {
      std::size_t got = at_ >= bytes_.size() ? 0 : std::min(n, bytes_.size() - at_);
      ReadFault& fault = owner_.fault_;
      if (at_ <= fault.at && fault.at < at_ + got && --fault.from <= 0) got = fault.at - at_;
      if (got > 0) std::memcpy(to, bytes_.data() + at_, got);
      at_ += got;
      return got;
    }
    bool Write(const void*, std::size_t) override { return false; }
    bool Seek(std::int64_t offset, SeekFrom from) override {
      const std::int64_t base = from == SeekFrom::Start ? 0 : static_cast<std::int64_t>(bytes_.size());
      if (base + offset < 0) return false;
      at_ = static_cast<std::size_t>(base + offset);
      return true;
    }
    std::int64_t Tell() override { return static_cast<std::int64_t>(at_); }
    bool Close() override { return true; }

   private:
    const Bytes& bytes_;
    StandInFiles& owner_;
    std::size_t at_ = 0;
  };
  class Counter final : public File {
   public:
    explicit Counter(StandInFiles& owner) : owner_(owner) {}
    std::size_t Read(void*, std::size_t) override { return 0; }
    bool Write(const void* from, std::size_t n) override {
      const auto* bytes = static_cast<const std::uint8_t*>(from);
      const std::size_t keep = std::min(n, kHeadKept - std::min(kHeadKept, owner_.head.size()));
      owner_.head.insert(owner_.head.end(), bytes, bytes + keep);
      owner_.hash.Add(bytes, n);
      owner_.size += n;
      return true;
    }
    bool Seek(std::int64_t, SeekFrom) override { return false; }
    std::int64_t Tell() override { return static_cast<std::int64_t>(owner_.size); }
    bool Close() override { return true; }

   private:
    StandInFiles& owner_;
  };

  const Bytes& container_;
  ReadFault fault_;
};

struct Outcome {
  std::vector<ServiceCall> calls;
  std::vector<std::string> messages;
  std::vector<std::int64_t> positions;
  bool created = false;
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  Bytes head;
  std::int64_t peak = 0;  // heap bytes above what was live before the restore
};

Outcome Restore(const Bytes& container, unsigned threads, ReadFault fault = {}) {
  StandInFiles files(container, fault);
  RecordingServices services(kContainerPath);
  services.calls();  // the recorder's own storage grows with the calls, not with the chunks
  RestoreOptions options;
  options.Threads = threads;
  const std::int64_t before = gLive.load();
  gPeak.store(before);
  RestoreFile(services, files, options);
  Outcome outcome;
  outcome.peak = gPeak.load() - before;
  outcome.calls = services.calls();
  outcome.messages = services.Messages();
  outcome.positions = services.Positions();
  outcome.created = files.created;
  outcome.size = files.size;
  outcome.hash = files.hash.value;
  outcome.head = files.head;
  return outcome;
}

constexpr unsigned kThreadCounts[] = {1, 2, 8, 64};

// The heap a well-formed container of `chunks` full run chunks (the most
// output per chunk that well-formed data has) takes on each thread count.
std::vector<std::int64_t> WellFormedPeaks(std::size_t chunks) {
  const Bytes good = hostile::LayOut(hostile::RunChunksClaiming(
      static_cast<std::uint32_t>(chunks), hostile::FullRunChunk().covers));
  std::vector<std::int64_t> peaks;
  for (const unsigned threads : kThreadCounts) {
    const Outcome outcome = Restore(good, threads);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{message::kDone});
    peaks.push_back(outcome.peak);
  }
  return peaks;
}

// Above the well-formed peak, a hostile container may take this much: a
// chain of long strings keeps the two block buffers of the thread that
// decodes it in order at up to a megabyte or two each (measured: 1.5 MB
// above the well-formed peak).
constexpr std::int64_t kMargin = 3 << 20;

struct Case {
  const char* name;
  hostile::Chunks chunks;
  const char* message;
  std::int64_t position;   // the last progress position
  std::uint64_t written;   // bytes left in the destination
};

// Restores the container of `c` on every thread count; `one` gets what one
// thread gave.
void RestoreOnEveryCount(const Case& c, const std::vector<std::int64_t>& wellFormed,
                         ReadFault fault = {}, Outcome* one = nullptr) {
  SCOPED_TRACE(c.name);
  const Bytes container = hostile::LayOut(c.chunks);
  Outcome first;
  for (std::size_t t = 0; t < std::size(kThreadCounts); ++t) {
    SCOPED_TRACE(std::to_string(kThreadCounts[t]) + " threads");
    const Outcome outcome = Restore(container, kThreadCounts[t], fault);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{c.message});
    ASSERT_FALSE(outcome.positions.empty());
    EXPECT_EQ(outcome.positions.back(), c.position);
    EXPECT_EQ(outcome.size, c.written);
    EXPECT_LE(outcome.peak, wellFormed[t] + kMargin)
        << "well-formed peak " << wellFormed[t];
    if (t == 0) {
      first = outcome;
    } else {
      EXPECT_EQ(outcome.calls, first.calls);
      EXPECT_EQ(outcome.hash, first.hash);
      EXPECT_TRUE(outcome.head == first.head);
    }
  }
  if (one != nullptr) *one = first;
}

TEST(HostileContainerTest, RestoreHoldsToClaimsAndBoundedMemory) {
  const hostile::RunChunk run = hostile::FullRunChunk();
  constexpr std::uint32_t kChunks = 1000;
  const std::vector<std::int64_t> wellFormed = WellFormedPeaks(kChunks);

  // A table that claims one byte a chunk: the first chunk writes its first
  // byte and fails.
  RestoreOnEveryCount({"run chunks claiming one byte each", hostile::RunChunksClaiming(kChunks, 1),
                       message::kDecompress, 1, 1},
                      wellFormed);
  // One chunk of many blocks that claims 100 bytes writes 100.
  RestoreOnEveryCount({"one long chunk claiming 100 bytes", hostile::LongChunkClaiming(500, 100),
                       message::kDecompress, 1, 100},
                      wellFormed);
  {
    // A claim one byte short, in the middle: the chunks before it, then the
    // failing chunk's output up to its claim.
    hostile::Chunks c = hostile::RunChunksClaiming(kChunks, run.covers);
    const std::uint32_t k = kChunks / 2;
    for (std::uint32_t i = k; i < kChunks; ++i) c.totals[i] -= 1;
    RestoreOnEveryCount({"claim one short in the middle", c, message::kDecompress, k + 1,
                         std::uint64_t{run.covers} * (k + 1) - 1},
                        wellFormed);
  }
  {
    // Chained stale strings with their true totals restore to the end, in
    // order; with totals that claim one byte each they fail at once.
    const hostile::Chunks chained = hostile::ChainedStaleChunks(300);
    RestoreOnEveryCount({"chained strings, true totals", chained, message::kDone, 300,
                         chained.totals.back()},
                        wellFormed);
    hostile::Chunks claimingOne = chained;
    for (std::uint32_t i = 0; i < 300; ++i) claimingOne.totals[i] = i + 1;
    RestoreOnEveryCount({"chained strings claiming one byte each", claimingOne,
                         message::kDecompress, 1, 1},
                        wellFormed);
  }
}

// `around` full run chunks with their true totals, the chunk `middle`
// claiming `claim` bytes, and `around` more run chunks.
hostile::Chunks AmongRunChunks(std::uint32_t around, const Bytes& middle, std::uint64_t claim) {
  const hostile::RunChunk run = hostile::FullRunChunk();
  hostile::Chunks c;
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < 2 * around + 1; ++i) {
    c.chunks.push_back(i == around ? middle : run.bytes);
    total += i == around ? claim : run.covers;
    c.totals.push_back(total);
  }
  return c;
}

TEST(HostileContainerTest, ChunkOfTensOfMiBIsHeldAWindowAtATime) {
  // A chunk far longer than a block, among run chunks: its blocks are read
  // and decoded a window at a time, with the result of reading it whole, and
  // a read of it that fails anywhere fails before anything of it is written.
  constexpr std::uint32_t kAround = 20;
  const hostile::RunChunk run = hostile::FullRunChunk();
  const std::vector<std::int64_t> wellFormed = WellFormedPeaks(2 * kAround + 1);
  const std::uint64_t before = std::uint64_t{run.covers} * kAround;
  {
    // 20 MiB of run blocks claiming 100 bytes: the first block passes the
    // claim.
    const Bytes blocks = hostile::LongChunkClaiming(22600, 100).chunks[0];
    ASSERT_GT(blocks.size(), std::size_t{20} << 20);
    const hostile::Chunks c = AmongRunChunks(kAround, blocks, 100);
    RestoreOnEveryCount({"20 MiB of run blocks claiming 100 bytes", c, message::kDecompress,
                         kAround + 1, before + 100},
                        wellFormed);
    // Its last byte cannot be read: that is the failure, although decoding
    // would never reach it.
    const std::size_t last = kHeaderSize + run.bytes.size() * kAround + blocks.size() - 1;
    RestoreOnEveryCount({"the same with its last byte unreadable", c, message::kReadContainer,
                         kAround + 1, before},
                        wellFormed, ReadFault{last, 1});
  }
  {
    // 16 MiB of text blocks with its true total: the bytes that were
    // encoded, between the run chunks' bytes.
    const Bytes text = datagen::Generate(datagen::Kind::Text, 34u << 20, 4);
    Bytes blocks;
    for (const auto& chunk : testing::EncodeAll(text)) {
      blocks.insert(blocks.end(), chunk.bytes.begin(), chunk.bytes.end());
    }
    ASSERT_GT(blocks.size(), std::size_t{16} << 20);
    const hostile::Chunks c = AmongRunChunks(kAround, blocks, text.size());
    Hash expected;
    const Bytes runBytes(run.covers, 'r');
    for (std::uint32_t i = 0; i < kAround; ++i) expected.Add(runBytes.data(), runBytes.size());
    expected.Add(text.data(), text.size());
    for (std::uint32_t i = 0; i < kAround; ++i) expected.Add(runBytes.data(), runBytes.size());
    Outcome one;
    RestoreOnEveryCount({"16 MiB of text blocks, true totals", c, message::kDone,
                         2 * kAround + 1, c.totals.back()},
                        wellFormed, {}, &one);
    EXPECT_EQ(one.hash, expected.value);

    // A read in its middle that fails only the second time (the container
    // changed after it was read through): the failure comes after what the
    // chunk wrote until then, the same on every thread count.
    const std::size_t middle = kHeaderSize + run.bytes.size() * kAround + blocks.size() / 2;
    const Bytes container = hostile::LayOut(c);
    Outcome first;
    for (const unsigned threads : kThreadCounts) {
      SCOPED_TRACE(threads);
      const Outcome outcome = Restore(container, threads, ReadFault{middle, 2});
      EXPECT_EQ(outcome.messages, std::vector<std::string>{message::kReadContainer});
      EXPECT_EQ(outcome.positions.back(), std::int64_t{kAround} + 1);
      EXPECT_GT(outcome.size, before);
      EXPECT_LT(outcome.size, before + text.size());
      if (threads == 1) first = outcome;
      EXPECT_EQ(outcome.size, first.size);
      EXPECT_EQ(outcome.hash, first.hash);
    }
  }
}

// Output up to and past 2^32 - 1 bytes, from run chunks with their true
// totals stored modulo 2^32, restored on one thread and on several: the
// chunk whose true total is T + 2^32 for a stored T fails, with what came
// before it on disk, and output of exactly 2^32 - 1 bytes is "Done!". Each
// row is built when it runs.
struct Around4GiB {
  const char* name;
  Case (*make)();
};

constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

// `full` run chunks, then one whose decoded total is `last` (or none).
hostile::Chunks RunChunksEndingAt(std::uint32_t full, std::uint64_t last) {
  const hostile::RunChunk run = hostile::FullRunChunk();
  hostile::Chunks c = hostile::RunChunksClaiming(full, run.covers);
  const std::uint64_t before = std::uint64_t{run.covers} * full;
  c.chunks.push_back(hostile::RunChunkOf(static_cast<std::size_t>(last - before)).bytes);
  c.totals.push_back(last);
  return c;
}

const Around4GiB kAround4GiB[] = {
    {"ChunkThatPassesIt", [] {
       // Chunk `fit` passes 2^32 - 1 in its middle; the chunks after it too.
       const hostile::RunChunk run = hostile::FullRunChunk();
       const auto fit = static_cast<std::uint32_t>((k4GiB - 1) / run.covers);
       return Case{"", hostile::RunChunksClaiming(fit + 3, run.covers), message::kDecompress,
                   std::int64_t{fit} + 1, std::uint64_t{run.covers} * fit};
     }},
    {"LastChunkEndsAtItsLimit", [] {
       // The last entry holds 2^32 - 2, one added back gives 2^32 - 1.
       const hostile::RunChunk run = hostile::FullRunChunk();
       const auto full = static_cast<std::uint32_t>((k4GiB - 1) / run.covers);
       return Case{"", RunChunksEndingAt(full, k4GiB - 1), message::kDone, std::int64_t{full} + 1,
                   k4GiB - 1};
     }},
    {"LastChunkEndsOneBytePast", [] {
       // The last chunk's true total is 2^32, stored as 0 (the entry holds
       // all ones): a chunk that claims nothing.
       const hostile::RunChunk run = hostile::FullRunChunk();
       const auto full = static_cast<std::uint32_t>((k4GiB - 1) / run.covers);
       return Case{"", RunChunksEndingAt(full, k4GiB), message::kDecompress,
                   std::int64_t{full} + 1, std::uint64_t{run.covers} * full};
     }},
};

class OutputAt4GiBTest : public ::testing::TestWithParam<Around4GiB> {};

TEST_P(OutputAt4GiBTest, NoOutputPast2To32Minus1IsDone) {
  const Case c = GetParam().make();
  const Bytes container = hostile::LayOut(c.chunks);
  Outcome one;
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    const Outcome outcome = Restore(container, threads);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{c.message});
    ASSERT_FALSE(outcome.positions.empty());
    EXPECT_EQ(outcome.positions.back(), c.position);
    EXPECT_EQ(outcome.size, c.written);
    if (threads == 1) one = outcome;
    EXPECT_EQ(outcome.calls, one.calls);
    EXPECT_EQ(outcome.hash, one.hash);
  }
}

void PrintTo(const Around4GiB& row, std::ostream* out) { *out << row.name; }

std::string RowName(const ::testing::TestParamInfo<Around4GiB>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(HostileContainerTest, OutputAt4GiBTest, ::testing::ValuesIn(kAround4GiB),
                         RowName);

// The chunk check itself, with totals that no container brings to it: every
// claim ends at 2^32 - 1 at the most, so the decoder's bound keeps the total
// below 2^32 and ends a chunk that would pass it before its total is
// compared (the rows above). Should the bound ever let one through, the
// comparison and the next claim, counted in 64 bits, still do not take a
// total of T + 2^32 for the stored T.
TEST(HostileContainerTest, ChunkCheckCountsTotalsIn64Bits) {
  // A chunk that stayed within its claim, with a stored total of 1000.
  const restore::ChunkRef chunk{14, 929, 1000};
  const ChunkDecode decoded;
  EXPECT_TRUE(restore::CheckChunk(chunk, decoded, 1000, BlockSink::Failure()).Ok());
  EXPECT_EQ(restore::CheckChunk(chunk, decoded, 1000 + k4GiB, BlockSink::Failure()).failure,
            Failure::Decompress);

  struct Growth {
    std::uint64_t before;
    std::uint32_t claimed;
    std::uint64_t growth;
  };
  for (const Growth& g : std::initializer_list<Growth>{
           {k4GiB - 2, 0xFFFFFFFFu, 1},  // the last byte that can be claimed
           {k4GiB - 1, 0xFFFFFFFFu, 0},
           {k4GiB, 0xFFFFFFFFu, 0},  // with `before` cut to 32 bits: all of it
           {k4GiB + 500, 1000, 0},   // with `before` cut to 32 bits: 500
       }) {
    SCOPED_TRACE(g.before);
    EXPECT_EQ(restore::ClaimedGrowth(g.before, g.claimed), g.growth);
  }
}

// A reader holds its cache, a window of the container and its codec
// contexts, whatever the chunks claim or decode to: a chunk that claims more
// than the cache is decoded for each read of it and never held, and no room
// is made from a claim alone.
TEST(HostileContainerTest, RandomAccessHoldsLittleOfWhatChunksClaim) {
  const hostile::RunChunk run = hostile::FullRunChunk();
  constexpr std::uint32_t kBlocks = 200;  // about 56 MiB of output from 181 KiB
  const std::uint64_t longClaim = std::uint64_t{run.covers} * kBlocks;
  hostile::Chunks tiny;
  tiny.chunks.push_back(hostile::NineBitChunk({'r'}));
  tiny.totals.push_back(0xFFFFFFFFu);  // one byte, claiming 4 GiB - 1
  hostile::Chunks tenMiB = tiny;
  tenMiB.totals[0] = 10u << 20;
  struct ReadCase {
    const char* name;
    hostile::Chunks chunks;
    std::size_t cacheBytes;
    std::uint64_t size;
    lzw::Failure failure;
  };
  const ReadCase cases[] = {
      {"a long chunk with its true claim", hostile::LongChunkClaiming(kBlocks, static_cast<std::uint32_t>(longClaim)),
       1u << 20, longClaim, lzw::Failure::None},
      {"one byte claiming 4 GiB - 1", tiny, 1u << 20, 0xFFFFFFFFu, lzw::Failure::Decompress},
      {"one byte claiming 10 MiB, default cache", tenMiB, 0, 10u << 20, lzw::Failure::Decompress},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes container = hostile::LayOut(c.chunks);
    StandInFiles files(container, {});
    const std::int64_t before = gLive.load();
    gPeak.store(before);
    {
      std::unique_ptr<File> file = files.Open(kContainerPath, OpenMode::Read);
      std::unique_ptr<RandomAccess> reader;
      RandomAccessOptions options;
      options.CacheBytes = c.cacheBytes;
      ASSERT_TRUE(RandomAccess::Open(*file, reader, options).Ok());
      ASSERT_EQ(reader->Size(), c.size);
      for (const std::uint64_t at : {std::uint64_t{0}, c.size / 2, c.size - 100}) {
        Bytes read(4096, 0);
        std::size_t got = 0;
        const lzw::Outcome outcome = reader->ReadAt(at, read.data(), read.size(), got);
        EXPECT_EQ(outcome.failure, c.failure) << "at " << at;
        if (outcome.Ok()) {
          EXPECT_EQ(got, std::min<std::uint64_t>(4096, c.size - at));
          EXPECT_TRUE(std::all_of(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(got),
                                  [](std::uint8_t b) { return b == 'r'; }));
        }
      }
    }
    // The container's 1 MiB window, two codec contexts and their block
    // buffers, and at most the cache.
    EXPECT_LT(gPeak.load() - before, std::int64_t{4} << 20);
  }
}

}  // namespace
}  // namespace lzw
