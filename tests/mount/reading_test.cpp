// Reads of open containers for the mounted view (mount/reading.h): every
// byte is what a restore writes, read in order or not, on many threads at
// once, through a pool of readers as small as one shared by several files,
// with and without decoding ahead; a damaged chunk fails exactly the reads
// that touch it; a container that a restore refuses is refused; a file
// closed while its next segments are being decoded closes cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "container/format/format.h"
#include "mount/reading.h"
#include "support/datagen.h"
#include "support/memory_file_system.h"
#include "support/recording_services.h"
#include "ui/file_operations.h"

namespace lzw::mount {
namespace {

using testing::MemoryFileSystem;
using Bytes = std::vector<std::uint8_t>;

Bytes ContainerOf(const Bytes& source) {
  MemoryFileSystem files;
  files.files["s"] = source;
  testing::RecordingServices services("s");
  CompressFile(services, files);
  return files.files["s.LZW"];
}

// The container as an open file of `files`, under `name`.
std::unique_ptr<File> Opened(MemoryFileSystem& files, const std::string& name, const Bytes& container) {
  files.files[name] = container;
  return files.Open(name, OpenMode::Read);
}

// Reads [offset, offset + size) and checks it against `source`.
void ExpectRead(ContainerFile& file, const Bytes& source, std::uint64_t offset, std::size_t size) {
  Bytes read(size, 0xEE);
  std::size_t got = 0;
  const Outcome outcome = file.Read(offset, read.data(), size, got);
  ASSERT_TRUE(outcome.Ok()) << outcome.Describe() << " at " << offset;
  const std::uint64_t end = std::min<std::uint64_t>(source.size(), offset + size);
  const std::uint64_t want = offset < end ? end - offset : 0;
  ASSERT_EQ(got, want) << "at " << offset;
  ASSERT_TRUE(std::equal(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(got),
                         source.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(offset, source.size()))))
      << "at " << offset;
}

// From front to back in steps of `step`, then spans at seeded places.
void ReadEverywhere(ContainerFile& file, const Bytes& source, std::size_t step, std::uint64_t seed) {
  for (std::uint64_t at = 0; at < source.size() + step; at += step) ExpectRead(file, source, at, step);
  std::mt19937_64 random(seed);
  for (int k = 0; k < 100; ++k) {
    ExpectRead(file, source, random() % (source.size() + 10), static_cast<std::size_t>(random() % 70000 + 1));
  }
}

struct LimitsCase {
  const char* name;
  ReadingLimits limits;
};

ReadingLimits Limits(std::size_t readers, unsigned workers, std::size_t segmentBytes,
                     std::size_t ahead, std::size_t segments) {
  ReadingLimits limits;
  limits.readers = readers;
  limits.cacheBytes = 300'000;
  limits.workers = workers;
  limits.segmentBytes = segmentBytes;
  limits.aheadSegments = ahead;
  limits.segments = segments;
  return limits;
}

const LimitsCase kLimits[] = {
    {"roomy", Limits(16, 4, 256u << 10, 16, 64)},
    {"no decoding ahead", Limits(4, 0, 256u << 10, 16, 64)},
    {"one reader for everything", Limits(1, 2, 64u << 10, 4, 8)},
    {"small segments, little room", Limits(3, 3, 4096, 3, 2)},
};

void PrintTo(const LimitsCase& c, std::ostream* out) { *out << c.name; }

class ReadingTest : public ::testing::TestWithParam<LimitsCase> {};

TEST_P(ReadingTest, ReadsWhatARestoreWritesOnManyThreads) {
  const Bytes text = datagen::Generate(datagen::Kind::Text, 3'000'000, 5);
  const Bytes run = datagen::Generate(datagen::Kind::Run, 2'000'000, 5);
  MemoryFileSystem files;
  auto reading = std::make_unique<Reading>(GetParam().limits);
  std::shared_ptr<ContainerFile> a;
  std::shared_ptr<ContainerFile> b;
  ASSERT_TRUE(reading->Open(Opened(files, "a", ContainerOf(text)), a).Ok());
  ASSERT_TRUE(reading->Open(Opened(files, "b", ContainerOf(run)), b).Ok());
  EXPECT_EQ(a->Size(), text.size());
  EXPECT_EQ(b->Size(), run.size());
  // Both files at once, each on several threads, in order and not.
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      ContainerFile& file = t % 2 == 0 ? *a : *b;
      const Bytes& source = t % 2 == 0 ? text : run;
      ReadEverywhere(file, source, t < 2 ? 131072 : 100'003, t);
    });
  }
  for (std::thread& thread : threads) thread.join();
  a->Close();
  b->Close();
  a.reset();
  b.reset();
  reading.reset();  // its workers, which may hold a file for a moment, are done
  EXPECT_EQ(files.openHandles, 0);
}

std::string LimitsName(const ::testing::TestParamInfo<LimitsCase>& info) {
  std::string name = info.param.name;
  std::replace_if(name.begin(), name.end(), [](char c) { return c == ' ' || c == ','; }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Limits, ReadingTest, ::testing::ValuesIn(kLimits), LimitsName);

TEST(ReadingDamageTest, ADamagedChunkFailsOnlyTheReadsThatTouchIt) {
  const Bytes source = datagen::Generate(datagen::Kind::Text, 2'000'000, 9);
  Bytes container = ContainerOf(source);
  const ContainerHeader header = DecodeHeader(container.data());
  const std::uint32_t damaged = header.ChunkCount / 2;
  const auto entryAt = [&](std::uint32_t i) {
    return DecodeEntry(&container[header.TableOffset + std::size_t{i} * kEntrySize]);
  };
  const std::uint64_t start = entryAt(damaged - 1).RunningTotal;
  const std::uint64_t end = entryAt(damaged).RunningTotal;
  container[entryAt(damaged).DataOffset + 100] ^= 0x5A;

  MemoryFileSystem files;
  Reading reading(Limits(8, 4, 65536, 8, 32));
  std::shared_ptr<ContainerFile> file;
  ASSERT_TRUE(reading.Open(Opened(files, "d", container), file).Ok());
  // In order, in steps that straddle the damage, twice (the second time
  // from what was decoded ahead), then a few spans around it.
  for (int pass = 0; pass < 2; ++pass) {
    constexpr std::size_t kStep = 131072;
    for (std::uint64_t at = 0; at < source.size(); at += kStep) {
      Bytes read(kStep);
      std::size_t got = 0;
      const Outcome outcome = file->Read(at, read.data(), kStep, got);
      const std::uint64_t stop = std::min<std::uint64_t>(source.size(), at + kStep);
      if (at < end && stop > start) {
        EXPECT_EQ(outcome.failure, Failure::Decompress) << "at " << at;
        EXPECT_EQ(got, at < start ? start - at : 0) << "at " << at;
      } else {
        ASSERT_TRUE(outcome.Ok()) << "at " << at;
        ASSERT_EQ(got, stop - at);
      }
      EXPECT_TRUE(std::equal(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(got),
                             source.begin() + static_cast<std::ptrdiff_t>(at)));
    }
  }
  for (const auto& [at, size, fails] :
       {std::tuple<std::uint64_t, std::size_t, bool>{start - 10, 10, false},
        {end, 10, false}, {start - 1, 2, true}, {end - 1, 1, true}, {start, 1, true}}) {
    Bytes read(size);
    std::size_t got = 0;
    EXPECT_EQ(file->Read(at, read.data(), size, got).Ok(), !fails) << "at " << at;
  }
  file->Close();
}

TEST(ReadingOpenTest, RefusedContainersLeaveNothingOpen) {
  const Bytes good = ContainerOf(datagen::Generate(datagen::Kind::Text, 50'000, 4));
  Bytes wrongMagic = good;
  wrongMagic[0] = 'S';
  wrongMagic[1] = 'R';
  const struct {
    const char* name;
    Bytes container;
    Failure failure;
  } cases[] = {
      {"short header", Bytes(good.begin(), good.begin() + 13), Failure::ReadContainer},
      {"wrong magic", wrongMagic, Failure::WrongFormat},
      {"table past the end", Bytes(good.begin(), good.end() - 1), Failure::ReadContainer},
  };
  MemoryFileSystem files;
  Reading reading(Limits(2, 2, 65536, 4, 8));
  for (const auto& c : cases) {
    std::shared_ptr<ContainerFile> file;
    EXPECT_EQ(reading.Open(Opened(files, c.name, c.container), file).failure, c.failure) << c.name;
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(files.openHandles, 0) << c.name;
  }
}

TEST(ReadingOpenTest, ClosingWhileDecodingAheadWaitsForIt) {
  const Bytes source = datagen::Generate(datagen::Kind::Words, 4'000'000, 2);
  const Bytes container = ContainerOf(source);
  MemoryFileSystem files;
  auto reading = std::make_unique<Reading>(Limits(8, 4, 65536, 32, 64));
  for (int k = 0; k < 20; ++k) {
    std::shared_ptr<ContainerFile> file;
    ASSERT_TRUE(reading->Open(Opened(files, "w", container), file).Ok());
    ExpectRead(*file, source, 0, 65536);
    ExpectRead(*file, source, 65536, 65536);  // in order: the next segments are under way
    file->Close();
    file.reset();
  }
  reading.reset();
  EXPECT_EQ(files.openHandles, 0);
}

}  // namespace
}  // namespace lzw::mount
