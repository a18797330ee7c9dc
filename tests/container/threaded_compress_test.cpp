// Compressing on several threads gives what one thread gives: the same
// container to the byte, the same calls of the services in the same order,
// the same files left behind and every file closed, on sources whose chunk
// chains meet quickly, late or never (one byte repeated, a period of exactly
// one chunk, random bytes), on sources of a few chunks or shorter than a
// segment, and after a read fault, a full disk or a failed call on either
// file. Small segment lengths make small sources cross many segments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec/context.h"
#include "codec/decoder.h"
#include "codec/stream.h"
#include "container/compress/threaded_chunks.h"
#include "ui/file_operations.h"
#include "reliability/fake_files.h"
#include "support/faulty_file_system.h"
#include "support/memory_file_system.h"
#include "support/recording_services.h"
#include "support/test_data.h"

namespace lzw {
namespace {

using testing::Bytes;
using testing::FaultyFileSystem;
using testing::FileFault;
using testing::MemoryFileSystem;
using testing::RecordingServices;
using testing::ServiceCall;

constexpr const char* kSource = "mem/data.bin";
constexpr const char* kContainer = "mem/data.bin.LZW";

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Random bytes repeated with the period of the first chunk they make: every
// chunk from the start covers one period, and chains begun anywhere else see
// the same bytes turned round.
Bytes ChunkPeriodic(std::size_t size) {
  const Bytes random = datagen::Generate(datagen::Kind::Random, 4096, 5);
  const std::uint32_t period = testing::EncodeAll(random).front().total;
  Bytes out;
  while (out.size() < size) out.insert(out.end(), random.begin(), random.begin() + period);
  out.resize(size);
  return out;
}

struct Input {
  const char* name;
  Bytes bytes;
};

std::vector<Input> Inputs() {
  using datagen::Generate;
  using datagen::Kind;
  return {
      {"empty", {}},
      {"abc", testing::ToBytes("abc")},
      {"shorter than a segment", Generate(Kind::Text, 3000, 2)},
      {"a few chunks", Generate(Kind::Text, 20000, 3)},
      {"one byte repeated", Generate(Kind::Run, 1500000, 4)},
      {"period of one chunk", ChunkPeriodic(400000)},
      {"distinct pairs", datagen::DistinctPairs(65537)},
      {"random", Generate(Kind::Random, 300000, 6)},
      {"text", Generate(Kind::Text, 1000000, 7)},
      {"text, random, a run, text",
       Concat({Generate(Kind::Text, 200000, 8), Generate(Kind::Random, 100000, 9),
               Generate(Kind::Run, 400000, 10), Generate(Kind::Text, 200000, 11)})},
  };
}

// What one compression leaves: the calls it made, the files, open handles.
struct Outcome {
  std::vector<ServiceCall> calls;
  std::map<std::string, Bytes> files;
  int openHandles = 0;
};

struct Faults {
  std::int64_t failReadAt = -1;
  std::int64_t writeLimit = -1;
  FileFault call;  // no path: none
  // The source says it cannot be read by position on several threads at
  // once, so that it is read in order, as one thread reads it.
  bool readsInOrder = false;
};

Outcome Compress(const Bytes& input, unsigned threads, std::uint32_t segment,
                 const Faults& faults = {}) {
  MemoryFileSystem memory;
  memory.files[kSource] = input;
  memory.failReadAt = faults.failReadAt;
  memory.writeLimit = faults.writeLimit;
  memory.concurrentReads = !faults.readsInOrder;
  FaultyFileSystem files(memory, faults.call);
  RecordingServices services(kSource);
  CompressOptions options;
  options.Threads = threads;
  options.SegmentLength = segment;
  CompressFile(services, files, options);
  return {services.calls(), memory.files, memory.openHandles + files.OpenHandles()};
}

void ExpectSame(const Outcome& one, const Outcome& many) {
  EXPECT_EQ(many.calls, one.calls);
  ASSERT_EQ(many.files.size(), one.files.size());
  for (const auto& [path, bytes] : one.files) {
    const auto found = many.files.find(path);
    ASSERT_NE(found, many.files.end()) << path;
    EXPECT_TRUE(found->second == bytes) << path << ": " << found->second.size() << " bytes, "
                                        << bytes.size() << " on one thread";
  }
  EXPECT_EQ(many.openHandles, 0);
}

TEST(ThreadedCompressTest, EveryThreadCountGivesTheContainerOfOneThread) {
  for (const Input& input : Inputs()) {
    SCOPED_TRACE(input.name);
    const Outcome one = Compress(input.bytes, 1, 0);
    ASSERT_EQ(one.calls.back(), ServiceCall::Message(message::kDone));
    for (const std::uint32_t segment : {4096u, 10000u, 65536u}) {
      for (const unsigned threads : {2u, 3u, 8u}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads, segments of " << segment);
        ExpectSame(one, Compress(input.bytes, threads, segment));
      }
    }
  }
}

TEST(ThreadedCompressTest, DefaultSegmentsGiveTheContainerOfOneThread) {
  const Bytes input = Concat({datagen::Generate(datagen::Kind::Text, 5000000, 12),
                              datagen::Generate(datagen::Kind::Random, 1500000, 13)});
  const Outcome one = Compress(input, 1, 0);
  ExpectSame(one, Compress(input, 4, 0));
  ExpectSame(one, Compress(input, 0, 0));  // the default thread count
}

// Random bytes: chains begun at guessed starts do not meet within a segment
// or two. A worker goes on with the true chain and the calling thread takes
// its chunks, the same as one thread's; the guesses stop but for a probe now
// and then. Guessing all the way would encode the source about twice over
// on two threads and 2.5 times on sixteen; backing off keeps it near once.
TEST(ThreadedCompressTest, GuessingBacksOffWhereChainsDoNotMeet) {
  const Bytes input = datagen::Generate(datagen::Kind::Random, 8 << 20, 21);
  const std::vector<testing::EncodedChunk> expected = testing::EncodeAll(input);
  struct Case {
    unsigned threads;
    double mostEncoded;  // times the source
  };
  for (const Case& c : {Case{2, 1.75}, Case{16, 1.75}}) {
    SCOPED_TRACE(::testing::Message() << c.threads << " threads");
    MemoryFileSystem memory;
    memory.files[kSource] = input;
    const std::unique_ptr<File> file = memory.Open(kSource, OpenMode::Read);
    const auto codec = std::make_unique<CodecContext>();
    const std::unique_ptr<ChunkProducer> chunks =
        StartThreadedChunks(*codec, *file, input.size(), c.threads, 65536);
    ASSERT_NE(chunks, nullptr);
    std::size_t i = 0;
    for (;; ++i) {
      const ProducedChunk chunk = chunks->Next();
      ASSERT_LT(i, expected.size());
      ASSERT_EQ(chunk.runningTotal, expected[i].total) << "chunk " << i;
      ASSERT_TRUE(std::equal(chunk.bytes, chunk.bytes + chunk.length, expected[i].bytes.begin(),
                             expected[i].bytes.end()))
          << "chunk " << i;
      if (chunk.sourceEnded) break;
    }
    EXPECT_EQ(i + 1, expected.size());
    const double encoded =
        static_cast<double>(chunks->EncodedBytes()) / static_cast<double>(input.size());
    std::printf("%u threads: the source encoded %.2f times over\n", c.threads, encoded);
    EXPECT_LT(encoded, c.mostEncoded);
  }
}

// A source that ends early, wherever its reads run out, and a disk that
// fills up at any point: the same chunks and message, the same bytes on disk.
TEST(ThreadedCompressTest, ShortReadsAndFullDisksLeaveWhatOneThreadLeaves) {
  const std::vector<Input> inputs = {
      {"text", datagen::Generate(datagen::Kind::Text, 700000, 14)},
      {"random", datagen::Generate(datagen::Kind::Random, 400000, 15)},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    const auto size = static_cast<std::int64_t>(input.bytes.size());
    const auto whole =
        static_cast<std::int64_t>(Compress(input.bytes, 1, 0).files[kContainer].size());
    struct Case {
      bool read;  // the source's reads end at `at`; else the container's disk fills at `at`
      std::int64_t at;
    };
    const std::vector<Case> cases = {
        {true, 0},     {true, 1},      {true, 767},    {true, 70001},   {true, 262143},
        {true, 262144}, {true, 300007}, {true, size - 1}, {false, 0},     {false, 13},
        {false, 14},   {false, 5000},  {false, 262144}, {false, 262158}, {false, whole - 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (c.read ? "reads end at " : "disk full at ") << c.at);
      Faults faults;
      (c.read ? faults.failReadAt : faults.writeLimit) = c.at;
      const Outcome one = Compress(input.bytes, 1, 0, faults);
      ASSERT_EQ(one.calls.back(),
                ServiceCall::Message(c.read ? message::kReadSource : message::kWriteContainer));
      ExpectSame(one, Compress(input.bytes, 3, 8192, faults));
    }
  }
}

// A source that holds more than it measured is compressed to its end, one
// that holds less ends with its message, on every thread count alike.
TEST(ThreadedCompressTest, SourcesThatHoldOtherThanTheyMeasureEndAsOnOneThread) {
  struct Case {
    std::int64_t size, served;
  };
  const Case cases[] = {{0, 300000}, {5000, 300000}, {300000, 120000}, {300000, 300000}};
  const Bytes pattern = datagen::Generate(datagen::Kind::Text, 70001, 17);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " measured, " << c.served << " served");
    testing::FakeFileSystem one(c.size, c.served, pattern);
    RecordingServices oneServices("src");
    CompressFile(oneServices, one, CompressOptions{.Threads = 1});
    testing::FakeFileSystem many(c.size, c.served, pattern);
    RecordingServices manyServices("src");
    CompressFile(manyServices, many, CompressOptions{.Threads = 3, .SegmentLength = 8192});
    EXPECT_EQ(manyServices.calls(), oneServices.calls());
    EXPECT_EQ(many.extent, one.extent);
    EXPECT_EQ(many.head, one.head);
  }
}

// The calls that one thread makes on `path` compressing `input`.
int CallsOn(const Bytes& input, const char* path) {
  MemoryFileSystem memory;
  memory.files[kSource] = input;
  FaultyFileSystem counting(memory);
  RecordingServices services(kSource);
  CompressFile(services, counting, CompressOptions{.Threads = 1});
  return counting.CallsOn(path);
}

// Every call on the container fails in turn, once or for good, and so does
// every call on a source read in order. The reads run ahead of the writes
// on several threads, so the fault is counted on its file alone, where it
// falls on the same call either way.
TEST(ThreadedCompressTest, EachFailedFileCallLeavesWhatOneThreadLeaves) {
  const Bytes input = datagen::Generate(datagen::Kind::Text, 900000, 16);
  int cases = 0;
  for (const char* path : {kSource, kContainer}) {
    const int calls = CallsOn(input, path);
    ASSERT_GE(calls, 3);
    for (int n = 1; n <= calls; ++n) {
      for (const bool persistent : {false, true}) {
        SCOPED_TRACE(::testing::Message() << path << ", call " << n
                                          << (persistent ? " and after" : ""));
        Faults faults;
        faults.call = FileFault{path, n, persistent};
        faults.readsInOrder = path == std::string(kSource);
        const Outcome one = Compress(input, 1, 0, faults);
        ExpectSame(one, Compress(input, 3, 8192, faults));
        ++cases;
      }
    }
  }
  std::printf("%d failed calls\n", cases);
}

// A source read by position on several threads is read in other calls than
// one thread's, in an order that varies from run to run, so a fault on its
// n-th call falls on other bytes. What holds whichever read it hits: "Done!"
// comes only with the very container of one thread (the chain that read
// there was not the one kept), and a read error leaves what one thread
// leaves where its source ends at a failed read: the provisional header,
// chunks of the whole container, and the chunk of the source's bytes from
// there up to the failure; every file is closed.
TEST(ThreadedCompressTest, FailedReadsByPositionEndInAReadErrorOrTheWholeContainer) {
  const Bytes input = datagen::Generate(datagen::Kind::Text, 900000, 16);
  const Outcome whole = Compress(input, 1, 0);
  ASSERT_EQ(whole.calls.back(), ServiceCall::Message(message::kDone));
  const Bytes& container = whole.files.at(kContainer);
  const std::vector<testing::EncodedChunk> chunks = testing::EncodeAll(input);
  const int calls = CallsOn(input, kSource);
  int readErrors = 0;
  for (int n = 1; n <= calls + 8; ++n) {
    for (const bool persistent : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "call " << n << (persistent ? " and after" : ""));
      Faults faults;
      faults.call = FileFault{kSource, n, persistent};
      const Outcome many = Compress(input, 3, 8192, faults);
      EXPECT_EQ(many.openHandles, 0);
      EXPECT_EQ(many.files.at(kSource), input);
      const auto found = many.files.find(kContainer);
      if (found == many.files.end()) {  // failed as it was measured, on the calling thread
        ExpectSame(Compress(input, 1, 0, faults), many);
        continue;
      }
      const Bytes& left = found->second;
      if (many.calls.back() == ServiceCall::Message(message::kDone)) {
        EXPECT_TRUE(left == container);
        continue;
      }
      ASSERT_EQ(many.calls.back(), ServiceCall::Message(message::kReadSource));
      ++readErrors;
      ASSERT_GE(left.size(), 14u);
      // The provisional header: no chunks, the table at 14.
      EXPECT_TRUE(std::equal(left.begin() + 2, left.begin() + 10,
                             testing::FromHex("00 00 00 00 0E 00 00 00").begin()));
      std::size_t at = 14;
      std::size_t covered = 0;
      for (const testing::EncodedChunk& chunk : chunks) {
        if (at + chunk.bytes.size() > left.size() ||
            !std::equal(chunk.bytes.begin(), chunk.bytes.end(),
                        left.begin() + static_cast<std::ptrdiff_t>(at))) {
          break;
        }
        at += chunk.bytes.size();
        covered = chunk.total;
      }
      if (at == left.size()) continue;
      // The last chunk: the source's next bytes, as far as the failed read.
      VectorSink decoded;
      ResetByteTotal();
      DecodeChunk(left.data() + at, static_cast<std::int32_t>(left.size() - at), decoded);
      FreeDictionary();
      ASSERT_LE(covered + decoded.bytes.size(), input.size());
      EXPECT_TRUE(std::equal(decoded.bytes.begin(), decoded.bytes.end(),
                             input.begin() + static_cast<std::ptrdiff_t>(covered)));
      EXPECT_LE(left.size() - at, static_cast<std::size_t>(BlockLength));
    }
  }
  // A fault for good from the first read on fails whichever chain reads.
  EXPECT_GT(readErrors, 0);
}

}  // namespace
}  // namespace lzw
