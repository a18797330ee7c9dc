// Restoring on several threads gives what one thread gives: the same
// destination bytes and the same calls of the services, in the same order,
// for good containers, for containers that fail in chunk k in each way, and
// for chunks whose output depends on the chunks before them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec/context.h"
#include "codec/decoder.h"
#include "codec/dictionary.h"
#include "codec/reference/operations.h"
#include "ui/file_operations.h"
#include "container/file_streams.h"
#include "container/format/format.h"
#include "container/restore/pipeline.h"
#include "support/hostile_containers.h"
#include "support/memory_file_system.h"
#include "support/recording_services.h"
#include "support/test_data.h"

namespace lzw {
namespace {

using testing::Bytes;
using testing::MemoryFileSystem;
using testing::RecordingServices;
using testing::ServiceCall;

constexpr const char* kContainerPath = "dir/data.bin.LZW";
constexpr const char* kDestinationPath = "dir/data.bin";

// A container laid out from its chunks and their running totals (the last
// total as decoded; the one taken off it is taken off here).
Bytes LayOut(const std::vector<Bytes>& chunks, const std::vector<std::uint32_t>& totals) {
  return testing::hostile::LayOut({chunks, std::vector<std::uint64_t>(totals.begin(), totals.end())});
}

struct Layout {
  std::vector<Bytes> chunks;
  std::vector<std::uint32_t> totals;
};

Layout Encode(const Bytes& input) {
  Layout layout;
  for (auto& chunk : testing::EncodeAll(input)) {
    layout.chunks.push_back(std::move(chunk.bytes));
    layout.totals.push_back(chunk.total);
  }
  return layout;
}

// The totals one thread reaches, chunk by chunk, decoding in order: for
// chunks whose output depends on the ones before them.
std::vector<std::uint32_t> TotalsInOrder(const std::vector<Bytes>& chunks) {
  FreeDictionary();
  ResetByteTotal();
  NullSink sink;
  std::vector<std::uint32_t> totals;
  for (const Bytes& chunk : chunks) {
    totals.push_back(DecodeChunk(chunk.data(), static_cast<std::int32_t>(chunk.size()), sink));
  }
  FreeDictionary();
  return totals;
}

// Where chunk i starts in the laid-out file.
std::int64_t ChunkOffset(const Layout& layout, std::size_t i) {
  std::int64_t offset = kHeaderSize;
  for (std::size_t k = 0; k < i; ++k) offset += static_cast<std::int64_t>(layout.chunks[k].size());
  return offset;
}

// Patches entry i of the table of a laid-out file.
void PatchEntry(Bytes& file, std::size_t i, const ChunkEntry& entry) {
  const ContainerHeader header = DecodeHeader(file.data());
  const EntryBytes bytes = EncodeEntry(entry);
  std::copy(bytes.begin(), bytes.end(), file.begin() + header.TableOffset + i * kEntrySize);
}
ChunkEntry EntryAt(const Bytes& file, std::size_t i) {
  const ContainerHeader header = DecodeHeader(file.data());
  return DecodeEntry(file.data() + header.TableOffset + i * kEntrySize);
}

struct Outcome {
  std::vector<ServiceCall> calls;
  Bytes destination;
  bool destinationExists = false;
};

struct Faults {
  std::int64_t failReadAt = -1;
  std::int64_t writeLimit = -1;
};

// `concurrentReads`: whether the workers may read the container themselves,
// or the calling thread reads it for them; `writerThread`: whether the
// destination may be written on a thread of its own, or the calling thread
// writes it.
Outcome Restore(const Bytes& container, unsigned threads, Faults faults = {},
                bool concurrentReads = true, bool writerThread = true) {
  MemoryFileSystem files;
  files.files[kContainerPath] = container;
  files.failReadAt = faults.failReadAt;
  files.writeLimit = faults.writeLimit;
  files.concurrentReads = concurrentReads;
  files.writesOnAnyThread = writerThread;
  RecordingServices services(kContainerPath);
  RestoreOptions options;
  options.Threads = threads;
  RestoreFile(services, files, options);
  Outcome outcome;
  outcome.calls = services.calls();
  const auto found = files.files.find(kDestinationPath);
  if (found != files.files.end()) {
    outcome.destinationExists = true;
    outcome.destination = found->second;
  }
  return outcome;
}

// Restores with 1, 2 and 8 threads, the workers reading the container
// themselves or not, the destination written on a thread of its own or not;
// all must agree. Returns the one-thread outcome for the case's own checks.
Outcome RestoreOnEveryCount(const Bytes& container, Faults faults = {}) {
  const Outcome one = Restore(container, 1, faults);
  for (const unsigned threads : {2u, 8u}) {
    for (const bool concurrentReads : {true, false}) {
      for (const bool writerThread : {true, false}) {
        SCOPED_TRACE(std::to_string(threads) + (concurrentReads ? " threads reading" : " threads") +
                     (writerThread ? ", a writer" : ""));
        const Outcome many = Restore(container, threads, faults, concurrentReads, writerThread);
        EXPECT_EQ(many.calls, one.calls);
        EXPECT_EQ(many.destinationExists, one.destinationExists);
        EXPECT_TRUE(many.destination == one.destination)
            << "destination of " << many.destination.size() << " bytes, one thread "
            << one.destination.size();
      }
    }
  }
  return one;
}

std::string LastMessage(const Outcome& outcome) {
  for (auto call = outcome.calls.rbegin(); call != outcome.calls.rend(); ++call) {
    if (call->kind == ServiceCall::Kind::Message) return call->text;
  }
  return {};
}
std::int64_t LastPosition(const Outcome& outcome) {
  std::int64_t last = -1;
  for (const ServiceCall& call : outcome.calls) {
    if (call.kind == ServiceCall::Kind::Position) last = call.a;
  }
  return last;
}

class ThreadedRestoreTest : public ::testing::Test {
 protected:
  void TearDown() override { FreeDictionary(); }
};

TEST_F(ThreadedRestoreTest, GoodContainersRestoreAlike) {
  struct Case { datagen::Kind kind; std::size_t size; };
  // Sizes that make many tasks of many chunks (random), tasks of one chunk
  // (runs), a single chunk, and an empty source.
  for (const Case c : {Case{datagen::Kind::Random, 1500000}, Case{datagen::Kind::Text, 900000},
                       Case{datagen::Kind::Run, 3000000}, Case{datagen::Kind::Text, 500},
                       Case{datagen::Kind::Random, 0}}) {
    SCOPED_TRACE(std::string(datagen::KindName(c.kind)) + " " + std::to_string(c.size));
    const Bytes input = datagen::Generate(c.kind, c.size, 5);
    const Layout layout = Encode(input);
    const Outcome one = RestoreOnEveryCount(LayOut(layout.chunks, layout.totals));
    EXPECT_EQ(LastMessage(one), message::kDone);
    EXPECT_TRUE(one.destination == input);
    EXPECT_EQ(LastPosition(one), static_cast<std::int64_t>(layout.chunks.size()));
  }
}

TEST_F(ThreadedRestoreTest, FailureInChunkKEndsAlike) {
  const Bytes input = datagen::Generate(datagen::Kind::Random, 1200000, 9);
  const Layout layout = Encode(input);
  const std::size_t count = layout.chunks.size();
  ASSERT_GT(count, 1000u);
  const Bytes good = LayOut(layout.chunks, layout.totals);

  for (const std::size_t k : {std::size_t{0}, std::size_t{1}, count / 3, count - 1}) {
    SCOPED_TRACE("chunk " + std::to_string(k));
    {
      SCOPED_TRACE("total differs");
      Bytes file = good;
      ChunkEntry entry = EntryAt(file, k);
      entry.RunningTotal += 1;
      PatchEntry(file, k, entry);
      const Outcome one = RestoreOnEveryCount(file);
      EXPECT_EQ(LastMessage(one), message::kDecompress);
      EXPECT_EQ(LastPosition(one), static_cast<std::int64_t>(k) + 1);
      // The failing chunk's output is in the destination.
      EXPECT_EQ(one.destination.size(), layout.totals[k]);
    }
    {
      SCOPED_TRACE("damaged bytes");
      Bytes file = good;
      const auto at = static_cast<std::size_t>(ChunkOffset(layout, k)) + layout.chunks[k].size() / 2;
      file[at] ^= 0x5A;
      file[at + 1] ^= 0xC3;
      const Outcome one = RestoreOnEveryCount(file);
      if (k + 1 < count) {  // a full chunk: no longer 929 bytes of codes ending in the filler
        EXPECT_EQ(LastMessage(one), message::kDecompress);
        EXPECT_EQ(LastPosition(one), static_cast<std::int64_t>(k) + 1);
      }
    }
    if (k + 1 < count) {
      SCOPED_TRACE("chunk of length 0");
      Bytes file = good;
      ChunkEntry next = EntryAt(file, k + 1);
      next.DataOffset = EntryAt(file, k).DataOffset;
      PatchEntry(file, k + 1, next);
      const Outcome one = RestoreOnEveryCount(file);
      EXPECT_EQ(LastMessage(one), message::kOutOfMemory);
      EXPECT_EQ(LastPosition(one), static_cast<std::int64_t>(k) + 1);
      EXPECT_EQ(one.destination.size(), k == 0 ? 0u : layout.totals[k - 1]);
    }
    {
      SCOPED_TRACE("read fails inside the chunk");
      const Faults faults{ChunkOffset(layout, k) + 100, -1};
      const Outcome one = RestoreOnEveryCount(good, faults);
      EXPECT_EQ(LastMessage(one), message::kReadContainer);
      EXPECT_EQ(LastPosition(one), static_cast<std::int64_t>(k) + 1);
      EXPECT_EQ(one.destination.size(), k == 0 ? 0u : layout.totals[k - 1]);
    }
    {
      SCOPED_TRACE("destination write fails");
      const std::int64_t limit = k == 0 ? 0 : layout.totals[k - 1];
      const Outcome one = RestoreOnEveryCount(good, Faults{-1, limit});
      EXPECT_EQ(LastMessage(one), message::kWriteDestination);
      EXPECT_LE(one.destination.size(), static_cast<std::size_t>(limit));
    }
  }
  {
    SCOPED_TRACE("chunk reaching past the end of the file");
    Bytes file = good;
    const std::size_t k = count / 2;
    ChunkEntry next = EntryAt(file, k + 1);
    next.DataOffset = static_cast<std::uint32_t>(file.size()) + 5;
    PatchEntry(file, k + 1, next);
    const Outcome one = RestoreOnEveryCount(file);
    EXPECT_EQ(LastMessage(one), message::kReadContainer);
    EXPECT_EQ(LastPosition(one), static_cast<std::int64_t>(k) + 1);
    EXPECT_EQ(one.destination.size(), layout.totals[k - 1]);
  }
}

TEST_F(ThreadedRestoreTest, ChunksThatNameEarlierStringsRestoreAsInOrder) {
  // Chunks whose blocks begin with a string code take that string from
  // whatever block made the code last, in another chunk. The totals are the
  // ones one thread reaches, so the restore must go through to "Done!".
  const Bytes input = datagen::Generate(datagen::Kind::Random, 1500000, 4);
  const Layout plain = Encode(input);
  const std::size_t count = plain.chunks.size();
  ASSERT_GT(count, 1000u);

  // A chunk of the codes `codes`, 9 bits wide, from a fresh state.
  auto chunkOf = [](std::initializer_list<std::int32_t> codes) {
    std::uint8_t buffer[64] = {};
    State().BytePos = 0;
    ResetDictionary();
    for (const std::int32_t code : codes) WriteCode(code, buffer);
    WriteLastCode(EndCode, buffer);
    return Bytes(buffer, buffer + State().BytePos);
  };
  std::vector<std::size_t> everyThird;
  for (std::size_t k = count / 2; k < count; k += 3) everyThird.push_back(k);
  struct Case { const char* name; std::vector<std::size_t> at; };
  for (const Case& c : {Case{"at the start", {0, 1}}, Case{"the last", {count - 1}},
                        Case{"every third from the middle on", everyThird}}) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> chunks = plain.chunks;
    for (const std::size_t k : c.at) {
      // A string code as the block's first code, then a code extending it:
      // 300 or 900, which the full chunk before made.
      chunks[k] = k % 2 == 0 ? chunkOf({300, 97, 258, 98}) : chunkOf({900, 99, 258, 100});
    }
    const Outcome one = RestoreOnEveryCount(LayOut(chunks, TotalsInOrder(chunks)));
    EXPECT_EQ(LastMessage(one), message::kDone);
  }
  {
    SCOPED_TRACE("a chunk of several blocks whose second block names an earlier string");
    std::vector<Bytes> chunks = plain.chunks;
    Bytes joined = chunks[10];  // a full block of 929 bytes
    ASSERT_EQ(joined.size(), static_cast<std::size_t>(BlockLength));
    const Bytes second = chunkOf({700, 97, 98});
    joined.insert(joined.end(), second.begin(), second.end());
    chunks[11] = joined;
    const Outcome one = RestoreOnEveryCount(LayOut(chunks, TotalsInOrder(chunks)));
    EXPECT_EQ(LastMessage(one), message::kDone);
  }
  {
    SCOPED_TRACE("a chunk of several well-formed blocks");
    std::vector<Bytes> chunks = plain.chunks;
    chunks[20].insert(chunks[20].end(), chunks[21].begin(), chunks[21].end());
    chunks.erase(chunks.begin() + 21);
    const Outcome one = RestoreOnEveryCount(LayOut(chunks, TotalsInOrder(chunks)));
    EXPECT_EQ(LastMessage(one), message::kDone);
    EXPECT_TRUE(one.destination == input);
  }
}

TEST_F(ThreadedRestoreTest, FirstCodesAtTheStringBoundaryAtTaskStartsAndInside) {
  // Tasks of four chunks. Each case puts a chunk whose first code is 256,
  // 257 or 258 at a task's start and in a task's middle, after chunks that
  // make no strings, so that the string 258 names (when it is one) comes
  // from another task than the one the chunk is decoded in. A worker starts
  // every task afresh, so a 258 taken for a byte code would decode to other
  // bytes than in order.
  const Bytes input = datagen::Generate(datagen::Kind::Random, 60000, 6);
  const Layout plain = Encode(input);
  ASSERT_GT(plain.chunks.size(), 40u);
  const Bytes noStrings = testing::hostile::NineBitChunk({'q'});
  struct Case { const char* name; std::vector<std::int32_t> codes; };
  for (const Case& c : {Case{"256", {ClearCode, 97, 98}}, Case{"257", {EndCode}},
                        Case{"258", {FirstStringCode, 97}}}) {
    SCOPED_TRACE(c.name);
    const Bytes boundary = testing::hostile::NineBitChunk(c.codes);
    std::vector<Bytes> chunks = plain.chunks;
    chunks[12] = boundary;  // a task's first chunk
    chunks[21] = noStrings;  // 20 starts a task: 22 is inside it
    chunks[20] = noStrings;
    chunks[22] = boundary;
    const Bytes container = LayOut(chunks, TotalsInOrder(chunks));
    const auto restore = [&](unsigned threads) {
      MemoryFileSystem files;
      files.files[kContainerPath] = container;
      RecordingServices services(kContainerPath);
      RestoreOptions options;
      options.Threads = threads;
      options.TaskChunks = 4;
      RestoreFile(services, files, options);
      return std::make_pair(services.calls(), files.files[kDestinationPath]);
    };
    const auto one = restore(1);
    EXPECT_EQ(one.first.back(), ServiceCall::Message(message::kDone));
    for (const unsigned threads : {2u, 8u}) {
      SCOPED_TRACE(threads);
      const auto many = restore(threads);
      EXPECT_EQ(many.first, one.first);
      EXPECT_TRUE(many.second == one.second);
    }
  }
}

TEST_F(ThreadedRestoreTest, StaleChunkThatFailsEndsAlike) {
  // The dependent chunk's total is one off: the failure must be reported at
  // that chunk, with its output, as one thread reports it.
  const Bytes input = datagen::Generate(datagen::Kind::Text, 300000, 8);
  Layout layout = Encode(input);
  const std::size_t k = layout.chunks.size() / 2;
  std::uint8_t buffer[16] = {};
  State().BytePos = 0;
  ResetDictionary();
  WriteCode(500, buffer);
  WriteCode(97, buffer);
  WriteLastCode(EndCode, buffer);
  layout.chunks[k] = Bytes(buffer, buffer + State().BytePos);
  std::vector<std::uint32_t> totals = TotalsInOrder(layout.chunks);
  for (std::size_t i = k; i < totals.size(); ++i) totals[i] += 1;
  const Outcome one = RestoreOnEveryCount(LayOut(layout.chunks, totals));
  EXPECT_EQ(LastMessage(one), message::kDecompress);
  EXPECT_EQ(LastPosition(one), static_cast<std::int64_t>(k) + 1);
}

// A file that logs the size of every write and fails the writes from
// `failFrom` on (counted from 0), storing nothing of them.
class WriteLog final : public File {
 public:
  explicit WriteLog(int failFrom = -1) : failFrom_(failFrom) {}
  std::size_t Read(void*, std::size_t) override { return 0; }
  bool Write(const void* data, std::size_t size) override {
    sizes.push_back(size);
    if (failFrom_ >= 0 && static_cast<int>(sizes.size()) > failFrom_) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    stored.insert(stored.end(), bytes, bytes + size);
    return true;
  }
  bool Seek(std::int64_t, SeekFrom) override { return false; }
  std::int64_t Tell() override { return -1; }
  bool Close() override { return true; }

  std::vector<std::size_t> sizes;
  Bytes stored;

 private:
  int failFrom_;
};

TEST(BlockSinkTest, SameWritesHoweverTheBytesAreHandedOver) {
  // The threaded restore hands a task's output over in one piece, one thread
  // each write of the decoder: the file must see the same writes.
  constexpr std::size_t kBlock = 1000;
  const Bytes bytes = datagen::Generate(datagen::Kind::Random, 5 * kBlock + 321, 3);
  struct Case { const char* name; std::vector<std::size_t> pieces; };  // cycled through
  for (const Case& c : {Case{"all at once", {bytes.size()}}, Case{"byte by byte", {1}},
                        Case{"a block less one", {kBlock - 1}}, Case{"a block and one", {kBlock + 1}},
                        Case{"three blocks", {3 * kBlock}}, Case{"mixed", {7, 2500, 0, 993, 1}}}) {
    SCOPED_TRACE(c.name);
    WriteLog file;
    BlockSink sink(file, kBlock);
    std::size_t at = 0;
    for (std::size_t p = 0; at < bytes.size(); ++p) {
      const std::size_t size = std::min(c.pieces[p % c.pieces.size()], bytes.size() - at);
      sink.Write(bytes.data() + at, size);
      at += size;
    }
    EXPECT_TRUE(sink.Flush());
    EXPECT_EQ(file.sizes, (std::vector<std::size_t>{kBlock, kBlock, kBlock, kBlock, kBlock, 321}));
    EXPECT_TRUE(file.stored == bytes);
  }
  {
    SCOPED_TRACE("nothing");
    WriteLog file;
    BlockSink sink(file, kBlock);
    EXPECT_TRUE(sink.Flush());
    EXPECT_TRUE(file.sizes.empty());
  }
}

TEST(BlockSinkTest, FailedWriteIsPlacedAtTheBytesThatMadeItAndEndsTheWriting) {
  constexpr std::size_t kBlock = 100;
  const Bytes bytes = datagen::Generate(datagen::Kind::Text, 450, 3);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{450}}) {
    SCOPED_TRACE(piece);
    {
      WriteLog file(2);  // the third block fails
      BlockSink sink(file, kBlock);
      for (std::size_t at = 0; at < bytes.size(); at += piece) sink.Write(bytes.data() + at, piece);
      EXPECT_TRUE(sink.Failed());
      EXPECT_FALSE(sink.FailedBy(299));
      EXPECT_TRUE(sink.FailedBy(300));
      EXPECT_FALSE(sink.Flush());
      EXPECT_EQ(file.sizes.size(), 3u);  // nothing after the failure
      EXPECT_TRUE(file.stored == Bytes(bytes.begin(), bytes.begin() + 200));
    }
    {
      WriteLog file(4);  // the last piece, written by the flush
      BlockSink sink(file, kBlock);
      for (std::size_t at = 0; at < bytes.size(); at += piece) sink.Write(bytes.data() + at, piece);
      EXPECT_FALSE(sink.Failed());
      EXPECT_FALSE(sink.Flush());
      EXPECT_FALSE(sink.FailedBy(449));
      EXPECT_TRUE(sink.FailedBy(450));
    }
  }
}

TEST_F(ThreadedRestoreTest, WriteFailuresAtBlockEdgesEndAlike) {
  // A destination that takes only its first `limit` bytes (and nothing of
  // a write that would pass them), with the limit at, before and after the
  // edges of the writes and of the chunks: one thread and many fail at the
  // same chunk and leave the same bytes, the blocks before the failing one.
  const Bytes input = datagen::Generate(datagen::Kind::Random, 1500000, 12);
  const Layout layout = Encode(input);
  const Bytes good = LayOut(layout.chunks, layout.totals);
  constexpr std::int64_t kBlock = restore::kDestinationBlock;
  const auto total = static_cast<std::int64_t>(input.size());
  const std::size_t k = layout.chunks.size() / 2;
  for (const std::int64_t limit :
       {std::int64_t{0}, std::int64_t{1}, kBlock - 1, kBlock, kBlock + 1, 7 * kBlock,
        static_cast<std::int64_t>(layout.totals[k]), static_cast<std::int64_t>(layout.totals[k]) + 1,
        total / kBlock * kBlock, total - 1}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const Outcome one = RestoreOnEveryCount(good, Faults{-1, limit});
    EXPECT_EQ(LastMessage(one), message::kWriteDestination);
    const std::int64_t kept = limit / kBlock * kBlock;
    EXPECT_EQ(one.destination.size(), static_cast<std::size_t>(kept));
    EXPECT_TRUE(one.destination ==
                Bytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(kept)));
    // The chunk whose bytes made the failing write, or every chunk when it
    // was the last write, after them.
    const std::int64_t failingEnd = std::min(kept + kBlock, total);
    std::int64_t expected = static_cast<std::int64_t>(layout.chunks.size());
    if (failingEnd % kBlock == 0) {
      expected = std::lower_bound(layout.totals.begin(), layout.totals.end(),
                                  static_cast<std::uint32_t>(failingEnd)) -
                 layout.totals.begin() + 1;
    }
    EXPECT_EQ(LastPosition(one), expected);
  }
}

}  // namespace
}  // namespace lzw
