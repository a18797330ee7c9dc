// RestoreFile on an arbitrary container, end to end, through a file system
// held in memory.
//
// The outcome is predicted independently: the header and table are read as
// the format describes, each chunk is decoded by the plain table decoder, and
// the expected message and destination bytes follow from the totals (a
// chunk writing no more than the growth its total claims). Beyond
// that: exactly one message, the progress range set once to the chunk count
// and the positions counting up from 1 with nothing after "Done!", every file
// closed, the container and a bystander file unchanged, and no file created
// but the destination.
//
// The same restore on three threads must give the very same calls and files.
//
// Both restores must keep the heap within a bound: a few MiB, and a few more
// for each thread, besides the destination held in memory, whatever the
// table claims and whatever the chunks decode to. The global allocator is
// replaced in this program to count the bytes live on the heap.
//
// Then the same restore again with one file call failing, the k-th where k is
// taken from the input's bytes: still exactly one message, every file
// closed, nothing else touched, and "Done!" only with the very bytes of the
// clean run.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "codec/context.h"
#include "codec/dictionary.h"
#include "codec/reference/reference.h"
#include "codec/stream.h"
#include "container/thread_policy.h"
#include "ui/file_operations.h"
#include "container/format/format.h"
#include "fuzz_check.h"
#include "heap_count.h"
#include "support/faulty_file_system.h"
#include "support/memory_file_system.h"

namespace {

using lzw::testing::MemoryFileSystem;
namespace message = lzw::message;

constexpr const char* kContainer = "in.lzw";
constexpr const char* kDestination = "in";
constexpr const char* kBystander = "other";

class CheckingServices final : public lzw::DialogServices {
 public:
  std::string GetSelectedPath() override { return kContainer; }
  void SetProgressRange(std::int64_t low, std::int64_t high) override {
    FUZZ_CHECK(ranges == 0 && positions == 0 && messages.empty());
    FUZZ_CHECK(low == 0);
    ++ranges;
    rangeHigh = high;
  }
  void SetProgressPosition(std::int64_t value) override {
    FUZZ_CHECK(ranges == 1);
    FUZZ_CHECK(value == positions + 1 && value <= rangeHigh);
    // After a failure's message only the failing chunk's position follows.
    FUZZ_CHECK(messages.empty() || positionsAfterMessage++ == 0);
    ++positions;
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }

  int ranges = 0;
  std::int64_t rangeHigh = -1;
  std::int64_t positions = 0;
  int positionsAfterMessage = 0;
  std::vector<std::string> messages;
};

struct Expected {
  std::string text;
  std::vector<std::uint8_t> bytes;
  bool destination = false;   // the destination file exists afterwards
  std::int64_t chunks = -1;   // the progress range's top, or -1 when unset
  std::int64_t positions = 0;
};

std::uint32_t Get32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

Expected Failure(const char* text) {
  Expected e;
  e.text = text;
  return e;
}

Expected Predict(const std::uint8_t* data, std::size_t size) {
  Expected e;
  if (size < 14) return Failure(message::kReadContainer);
  if (data[0] != 0x52 || data[1] != 0x53) return Failure(message::kWrongFormat);
  const std::uint32_t count = Get32(data + 2);
  const std::uint32_t tableOffset = Get32(data + 6);
  if (std::uint64_t{tableOffset} + std::uint64_t{count} * 8 > size) {
    return Failure(message::kReadContainer);
  }
  if (count == 0 && size > 14) return Failure(message::kReadContainer);  // unfinished
  e.destination = true;
  e.chunks = count;
  lzw::FreeDictionary();
  lzw::ResetByteTotal();
  lzw::VectorSink sink;
  std::uint64_t decoded = 0;
  e.text = message::kDone;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = data + tableOffset + std::size_t{i} * 8;
    const std::uint32_t offset = Get32(entry);
    std::uint32_t total = Get32(entry + 4);
    if (i + 1 == count) total += 1;
    const std::uint32_t next = i + 1 == count ? tableOffset : Get32(entry + 8);
    const std::uint32_t length = next - offset;
    e.positions = std::int64_t{i} + 1;
    if (length == 0) {
      e.text = message::kOutOfMemory;
      break;
    }
    if (std::uint64_t{offset} + length > size) {  // a wrapped length too
      e.text = message::kReadContainer;
      break;
    }
    if (length > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
      e.text = message::kOutOfMemory;
      break;
    }
    // A chunk may write no more than the growth its total claims; totals
    // are counted in 64 bits, and a claim never reaches past 2^32 - 1.
    const std::uint64_t claim = total > decoded ? total - decoded : 0;
    lzw::VectorSink chunkSink;
    const std::uint32_t before = lzw::State().ByteTotal;
    const std::uint32_t growth = lzw::ReferenceDecodeChunk(
                                     data + offset, static_cast<std::int32_t>(length), chunkSink) -
                                 before;
    const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(growth, claim));
    sink.bytes.insert(sink.bytes.end(), chunkSink.bytes.begin(), chunkSink.bytes.begin() + kept);
    decoded += kept;
    if (growth > claim || decoded != total) {
      e.text = message::kDecompress;
      break;
    }
  }
  lzw::FreeDictionary();
  e.bytes = std::move(sink.bytes);
  return e;
}

// RestoreFile on `threads` threads (0: the default), failing the run if the
// heap grew past the bound on the way.
void BoundedRestore(CheckingServices& services, MemoryFileSystem& files, unsigned threads) {
  const std::int64_t before = gLive.load();
  gPeak.store(before);
  lzw::RestoreFile(services, files, lzw::RestoreOptions{.Threads = threads});
  const std::int64_t peak = gPeak.load() - before;
  const auto found = files.files.find(kDestination);
  const auto destination =
      found == files.files.end() ? 0 : static_cast<std::int64_t>(found->second.capacity());
  constexpr std::int64_t kMiB = 1 << 20;
  const unsigned most =
      threads == 0 ? std::min(lzw::UsableProcessors(), lzw::kMostThreads) : threads;
  FUZZ_CHECK(peak <= 8 * kMiB + std::int64_t{most} * 4 * kMiB + destination);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> container(data, data + size);
  const std::vector<std::uint8_t> bystander = {'k', 'e', 'e', 'p'};
  MemoryFileSystem files;
  files.files[kContainer] = container;
  files.files[kBystander] = bystander;

  CheckingServices services;
  BoundedRestore(services, files, 0);

  FUZZ_CHECK(services.messages.size() == 1);
  FUZZ_CHECK(files.openHandles == 0);
  FUZZ_CHECK(files.files.at(kContainer) == container);
  FUZZ_CHECK(files.files.at(kBystander) == bystander);

  const Expected expected = Predict(data, size);
  FUZZ_CHECK(services.messages[0] == expected.text);
  FUZZ_CHECK(files.files.size() == (expected.destination ? 3u : 2u));
  if (expected.destination) {
    FUZZ_CHECK(files.files.at(kDestination) == expected.bytes);
    FUZZ_CHECK(services.rangeHigh == expected.chunks);
    FUZZ_CHECK(services.positions == expected.positions);
  } else {
    FUZZ_CHECK(services.ranges == 0 && services.positions == 0);
  }

  // Several threads give exactly what one gives.
  MemoryFileSystem threaded;
  threaded.files[kContainer] = container;
  threaded.files[kBystander] = bystander;
  CheckingServices parallel;
  BoundedRestore(parallel, threaded, 3);
  FUZZ_CHECK(parallel.messages == services.messages);
  FUZZ_CHECK(parallel.ranges == services.ranges && parallel.rangeHigh == services.rangeHigh);
  FUZZ_CHECK(parallel.positions == services.positions);
  FUZZ_CHECK(threaded.files == files.files);
  FUZZ_CHECK(threaded.openHandles == 0);

  // One failing call.
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  MemoryFileSystem again;
  again.files[kContainer] = container;
  again.files[kBystander] = bystander;
  int calls = 0;
  {
    lzw::testing::FaultyFileSystem counting(again);
    CheckingServices quiet;
    lzw::RestoreFile(quiet, counting);
    calls = counting.Calls();
  }
  again.files.erase(kDestination);
  lzw::testing::FaultyFileSystem faulty(again, static_cast<int>(hash % static_cast<std::uint32_t>(calls)) + 1);
  CheckingServices failing;
  lzw::RestoreFile(failing, faulty);
  FUZZ_CHECK(failing.messages.size() == 1);
  FUZZ_CHECK(faulty.OpenHandles() == 0 && again.openHandles == 0);
  FUZZ_CHECK(again.files.at(kContainer) == container);
  FUZZ_CHECK(again.files.at(kBystander) == bystander);
  FUZZ_CHECK(again.files.size() <= 3u);
  if (failing.messages[0] == message::kDone) {
    FUZZ_CHECK(expected.text == message::kDone);
    FUZZ_CHECK(again.files.at(kDestination) == expected.bytes);
  }
  return 0;
}
