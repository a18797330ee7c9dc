// Recover on an arbitrary container, through a file system held in memory.
//
// The bounds, whatever the input: the heap within a few MiB besides the
// output held in memory; the output no longer than the chunks in the file
// can hold (767 * 768 / 2 bytes each, zeros included) nor than 2^32 - 1
// bytes; the lost ranges in the output's order, each with its chunks in
// order; the summary's counts agreeing with the output and the ranges; the
// progress range set once, and positions rising within it; every file
// closed and the container unchanged. A file shorter than a header, or one
// that does not begin with "RS", leaves no output.
//
// Against the restore: a salvage that ends complete has the very bytes of a
// restore that ends with "Done!". And a container that the restore takes
// whole, laid out as every writer lays one out (chunk k at 14 + 929 k, the
// table where its header says, for just those chunks), with no chunk that
// names an earlier chunk's strings, is salvaged complete.
//
// Then again with one file call failing, the k-th where k is taken from
// the input's bytes: every file closed, the container unchanged, and a
// complete salvage only with the bytes of the clean run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/context.h"
#include "codec/decoder.h"
#include "codec/dictionary.h"
#include "codec/stream.h"
#include "container/format/format.h"
#include "container/named_output.h"
#include "container/operations.h"
#include "container/recover/recover.h"
#include "fuzz_check.h"
#include "heap_count.h"
#include "support/faulty_file_system.h"
#include "support/memory_file_system.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using lzw::testing::MemoryFileSystem;

constexpr const char* kContainer = "in.lzw";
constexpr const char* kOutput = "in";
constexpr std::uint64_t kMostChunkOutput = 767u * 768u / 2;
constexpr std::uint64_t kBlock = 929;

class CheckingProgress final : public lzw::ProgressSink {
 public:
  void Range(std::int64_t low, std::int64_t high) override {
    FUZZ_CHECK(ranges++ == 0 && low == 0 && high >= 0);
    high_ = high;
  }
  void Position(std::int64_t value) override {
    FUZZ_CHECK(ranges == 1 && value >= last_ && value <= high_);
    last_ = value;
  }
  int ranges = 0;

 private:
  std::int64_t high_ = 0;
  std::int64_t last_ = 0;
};

class Ranges final : public lzw::LossSink {
 public:
  void Lost(const lzw::LostRange& range) override {
    FUZZ_CHECK(range.FirstChunk <= range.LastChunk);
    FUZZ_CHECK(!range.End || *range.End >= range.First);
    FUZZ_CHECK(range.Failure.failure == lzw::Failure::Decompress ||
               range.Failure.failure == lzw::Failure::ReadContainer);
    if (!ranges.empty()) {
      FUZZ_CHECK(range.FirstChunk > ranges.back().LastChunk);
      FUZZ_CHECK(range.First >= ranges.back().First);
    }
    FUZZ_CHECK(!range.Describe().empty());
    ranges.push_back(range);
  }
  std::vector<lzw::LostRange> ranges;
};

struct Salvaged {
  lzw::Outcome outcome;
  lzw::RecoverySummary summary;
  bool output = false;
  Bytes bytes;
};

Salvaged Run(lzw::FileSystem& files, MemoryFileSystem& held, bool bounded) {
  Salvaged result;
  const std::int64_t before = gLive.load();
  gPeak.store(before);
  Ranges losses;
  {
    const std::unique_ptr<lzw::File> in = files.Open(kContainer, lzw::OpenMode::Read);
    if (!in) {
      result.outcome = lzw::Failure::ContainerNotFound;
      return result;
    }
    lzw::NamedOutput out(files, kOutput, kContainer);
    CheckingProgress progress;
    result.outcome = lzw::Recover(*in, out, progress, losses, result.summary);
    FUZZ_CHECK(progress.ranges == (result.outcome.Ok() ? 1 : progress.ranges));
  }
  const auto found = held.files.find(kOutput);
  result.output = found != held.files.end();
  if (result.output) result.bytes = found->second;
  if (bounded) {
    constexpr std::int64_t kMiB = 1 << 20;
    const std::int64_t output = result.output ? static_cast<std::int64_t>(found->second.capacity()) : 0;
    FUZZ_CHECK(gPeak.load() - before <= 8 * kMiB + output);
    FUZZ_CHECK(losses.ranges.size() == result.summary.Losses);
  }
  return result;
}

std::uint32_t Get32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The restore, on one thread: its bytes when it ends with "Done!".
bool Restores(const Bytes& container, Bytes& bytes) {
  MemoryFileSystem files;
  files.files[kContainer] = container;
  const std::unique_ptr<lzw::File> in = files.Open(kContainer, lzw::OpenMode::Read);
  lzw::NamedOutput out(files, kOutput, kContainer);
  lzw::NoProgress progress;
  lzw::RestoreOptions one;
  one.Threads = 1;
  if (!lzw::Restore(*in, out, progress, one).Ok()) return false;
  bytes = files.files.at(kOutput);
  return true;
}

// Chunk k at 14 + 929 k, all but the last a block long, and the table where
// the header says, with an entry for each; no chunk names a string of an
// earlier one.
bool LaidOutAsWritten(const Bytes& c) {
  if (c.size() < 14) return false;
  const std::uint32_t count = Get32(&c[2]);
  const std::uint64_t table = Get32(&c[6]);
  if (count == 0 || table <= 14 || (table - 14 + kBlock - 1) / kBlock != count) return false;
  if (table + std::uint64_t{count} * 8 > c.size()) return false;
  lzw::CodecContext codec;
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint64_t offset = 14 + k * kBlock;
    if (Get32(&c[table + std::size_t{k} * 8]) != offset) return false;
    const std::uint64_t length = std::min<std::uint64_t>(kBlock, table - offset);
    lzw::NullSink sink;
    const lzw::ChunkDecode decoded =
        lzw::DecodeChunkWithin(codec, &c[offset], static_cast<std::int32_t>(length), sink,
                               kMostChunkOutput, true);
    if (decoded.namesEarlierStrings || decoded.passedLimit) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes container(data, data + size);
  MemoryFileSystem files;
  files.files[kContainer] = container;
  const Salvaged got = Run(files, files, true);
  FUZZ_CHECK(files.openHandles == 0);
  FUZZ_CHECK(files.files.at(kContainer) == container);

  if (size < 14 || data[0] != 0x52 || data[1] != 0x53) {
    FUZZ_CHECK(got.outcome.failure ==
               (size < 14 ? lzw::Failure::ReadContainer : lzw::Failure::WrongFormat));
    FUZZ_CHECK(!got.output);
    return 0;
  }
  FUZZ_CHECK(got.outcome.Ok());
  FUZZ_CHECK(got.output);
  const lzw::RecoverySummary& s = got.summary;
  FUZZ_CHECK(s.Written == got.bytes.size());
  FUZZ_CHECK(s.Recovered <= s.Written);
  FUZZ_CHECK(s.Written <= std::uint64_t{s.Chunks} * kMostChunkOutput);
  FUZZ_CHECK(s.Written <= 0xFFFFFFFFu);
  FUZZ_CHECK(s.Chunks <= (size - 14 + kBlock - 1) / kBlock);
  FUZZ_CHECK(s.ChunksLost <= s.Chunks);
  FUZZ_CHECK(!s.Complete() || (s.Recovered == s.Written && s.Claimed == s.Written));

  Bytes restored;
  const bool restores = Restores(container, restored);
  if (s.Complete()) {
    FUZZ_CHECK(restores);
    FUZZ_CHECK(got.bytes == restored);
  }
  if (restores && LaidOutAsWritten(container)) {
    FUZZ_CHECK(s.Complete());
    FUZZ_CHECK(got.bytes == restored);
  }

  // One failing call.
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  MemoryFileSystem again;
  again.files[kContainer] = container;
  int calls = 0;
  {
    lzw::testing::FaultyFileSystem counting(again);
    Run(counting, again, false);
    calls = counting.Calls();
  }
  again.files.erase(kOutput);
  lzw::testing::FaultyFileSystem faulty(again, static_cast<int>(hash % static_cast<std::uint32_t>(calls)) + 1);
  const Salvaged failing = Run(faulty, again, false);
  FUZZ_CHECK(faulty.OpenHandles() == 0 && again.openHandles == 0);
  FUZZ_CHECK(again.files.at(kContainer) == container);
  if (failing.outcome.Ok() && failing.summary.Complete()) FUZZ_CHECK(failing.bytes == got.bytes);
  return 0;
}
