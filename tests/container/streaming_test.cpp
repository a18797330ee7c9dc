// The operations on streams against the operations on files: a container
// compressed from bytes handed over in pieces of any size is the very one
// that compressing the file writes; a container restored from a stream that
// cannot seek gives the bytes and the outcome of the restore from the file,
// for every kind of input, for valid containers the compressor never writes
// (several blocks in a chunk, blocks that begin with an earlier chunk's
// string) and for the damaged ones of the restore tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "container/container_fixture.h"
#include "container/named_output.h"
#include "container/operations.h"
#include "container/streaming.h"
#include "reliability/damaged_containers.h"
#include "support/hostile_containers.h"
#include "support/memory_file_system.h"
#include "support/test_data.h"
#include "ui/file_operations.h"

namespace lzw {
namespace {

using testing::Bytes;
using testing::CompressedInMemory;
using testing::MemoryFileSystem;

constexpr const char* kSource = "source";
constexpr const char* kContainer = "source.LZW";

// A file that can only be read front to back, as a pipe.
class PipeFile final : public File {
 public:
  explicit PipeFile(const Bytes& bytes, std::size_t most = 1 << 16) : bytes_(bytes), most_(most) {}
  std::size_t Read(void* data, std::size_t size) override {
    const std::size_t got = std::min({size, most_, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), got, static_cast<std::uint8_t*>(data));
    at_ += got;
    return got;
  }
  bool Write(const void*, std::size_t) override { return false; }
  bool Seek(std::int64_t, SeekFrom) override { return false; }
  std::int64_t Tell() override { return -1; }
  bool Close() override { return true; }

 private:
  const Bytes& bytes_;
  std::size_t most_;  // the most one read hands over, as a pipe's buffer
  std::size_t at_ = 0;
};

struct Input {
  const char* name;
  Bytes bytes;
};
void PrintTo(const Input& input, std::ostream* out) { *out << input.name; }

std::vector<Input> Inputs() {
  return {
      {"empty", {}},
      {"one byte", {'x'}},
      {"abc", testing::ToBytes("abc")},
      {"text", datagen::Generate(datagen::Kind::Text, 2'000'000, 5)},
      {"random", datagen::Generate(datagen::Kind::Random, 700'000, 5)},
      {"run", datagen::Generate(datagen::Kind::Run, 3'000'000, 5)},
      {"words", datagen::Generate(datagen::Kind::Words, 600'000, 5)},
      // A source whose chunks end when the next code is 512: 254 codes of
      // distinct pairs, the end code written at 9 bits and read at 10.
      {"ends at code 512", datagen::DistinctPairs(254 + 1)},
      {"ends at code 1024", datagen::DistinctPairs(766 + 1)},
      {"pairs", datagen::DistinctPairs(65537)},
  };
}

class StreamingTest : public ::testing::TestWithParam<Input> {};

TEST_P(StreamingTest, CompressedInPiecesAsTheFileIs) {
  const Bytes& source = GetParam().bytes;
  const Bytes expected = CompressedInMemory(source);
  std::mt19937 random(3);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}, std::size_t{0}, source.size() + 1}) {
    if (piece == 1 && source.size() > 100'000) continue;  // byte by byte: only the small ones
    SCOPED_TRACE(piece);
    MemoryFileSystem files;
    NamedOutput output(files, kContainer, kSource);
    std::unique_ptr<StreamCompressor> compressor;
    ASSERT_TRUE(StreamCompressor::Start(output, compressor).Ok());
    for (std::size_t at = 0; at < source.size();) {
      // 0: pieces of random sizes up to 100 000 bytes.
      const std::size_t size = std::min(source.size() - at, piece != 0 ? piece : random() % 100'000 + 1);
      ASSERT_TRUE(compressor->Write(source.data() + at, size).Ok());
      at += size;
    }
    ASSERT_TRUE(compressor->Finish().Ok());
    EXPECT_TRUE(files.files[kContainer] == expected);
    EXPECT_EQ(files.openHandles, 0);
  }
}

// Restores `container` from a file and from a pipe handing over `most` bytes a read.
void ExpectStreamRestoresAsTheFile(const Bytes& container, std::size_t most = 1 << 16) {
  const testing::Restored fromFile = testing::RestoreWhole(container);

  MemoryFileSystem files;
  NamedOutput output(files, kSource, kContainer);
  PipeFile pipe(container, most);
  NoProgress progress;
  const Outcome outcome = RestoreStream(pipe, output, progress);
  ASSERT_EQ(outcome.Message(), fromFile.message);
  EXPECT_TRUE(files.files[kSource] == fromFile.bytes);
  EXPECT_EQ(files.openHandles, 0);
}

TEST_P(StreamingTest, RestoredFromAPipeAsFromTheFile) {
  const Bytes container = CompressedInMemory(GetParam().bytes);
  ExpectStreamRestoresAsTheFile(container);
  ExpectStreamRestoresAsTheFile(container, 1);  // a byte a read
}

INSTANTIATE_TEST_SUITE_P(Inputs, StreamingTest, ::testing::ValuesIn(Inputs()),
                         [](const ::testing::TestParamInfo<Input>& input) {
                           std::string name = input.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// Valid containers that the compressor never writes, read as the file form
// reads them.
TEST(StreamingUnusual, ValidContainersTheCompressorNeverWrites) {
  namespace hostile = testing::hostile;
  {
    SCOPED_TRACE("several blocks in a chunk");
    const hostile::RunChunk run = hostile::FullRunChunk();
    ExpectStreamRestoresAsTheFile(hostile::LayOut(hostile::LongChunkClaiming(3, 3 * run.covers)));
  }
  {
    SCOPED_TRACE("blocks that begin with a string an earlier chunk made");
    ExpectStreamRestoresAsTheFile(hostile::LayOut(hostile::ChainedStaleChunks(30)));
  }
}

// The damaged containers of the restore tests: the message of the file form,
// but for the two that the file form reads through its table where the
// stream alone cannot tell where a chunk ends (a chunk that ends inside its
// last code, chunks that do not begin at offset 14): Decompress.
TEST(StreamingDamage, DamagedContainersEndWithTheFilesMessage) {
  const testing::damaged::Real& real = testing::damaged::RealContainer();
  const std::set<std::string> untellable = {"last byte of a full chunk missing",
                                            "chunks moved up four bytes"};
  for (const testing::damaged::Case& c : testing::damaged::Cases()) {
    SCOPED_TRACE(c.name);
    Bytes container = real.container;
    c.damage(container);
    const testing::Restored fromFile = testing::RestoreWhole(container);

    MemoryFileSystem files;
    NamedOutput output(files, kSource, kContainer);
    PipeFile pipe(container);
    NoProgress progress;
    const std::string expected =
        untellable.count(c.name) != 0 ? message::kDecompress : fromFile.message;
    EXPECT_EQ(RestoreStream(pipe, output, progress).Message(), expected);
  }
}

TEST(StreamingFailures, AFailedWriteIsTheCallsOutcomeFromThenOn) {
  const Bytes source = datagen::Generate(datagen::Kind::Random, 2'000'000, 8);
  MemoryFileSystem files;
  files.writeLimit = 100'000;
  NamedOutput output(files, kContainer, kSource);
  std::unique_ptr<StreamCompressor> compressor;
  ASSERT_TRUE(StreamCompressor::Start(output, compressor).Ok());
  Outcome failed;
  for (std::size_t at = 0; at < source.size() && failed.Ok(); at += 65536) {
    failed = compressor->Write(source.data() + at, std::min<std::size_t>(65536, source.size() - at));
  }
  EXPECT_EQ(failed.failure, Failure::WriteContainer);
  EXPECT_EQ(compressor->Write(source.data(), 10).failure, Failure::WriteContainer);
  EXPECT_EQ(compressor->Finish().failure, Failure::WriteContainer);
  EXPECT_EQ(files.openHandles, 0);

  // No output at all.
  MemoryFileSystem none;
  none.otherKinds.insert(kContainer);
  NamedOutput refused(none, kContainer, kSource);
  EXPECT_EQ(StreamCompressor::Start(refused, compressor).failure, Failure::CreateContainer);
}

}  // namespace
}  // namespace lzw
