// Sizes the container's 32-bit fields cannot describe: a source of 4 GiB or
// more is refused before any container exists, and a container that would
// pass 4 GiB stops with a message rather than wrapping its offsets, while the
// largest one that fits is written whole. The big sources are sparse files or
// stand-ins behind the file system seam; nothing of gigabytes is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/dictionary.h"
#include "ui/file_operations.h"
#include "container/format/format.h"
#include "reliability/fake_files.h"
#include "support/recording_services.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"

namespace lzw {
namespace {

using testing::FakeFileSystem;
using testing::RecordingServices;
using testing::ScratchDir;

constexpr std::int64_t k4GiB = std::int64_t{1} << 32;

TEST(HugeFileTest, SparseSourceOf4GiBOrMoreIsRefusedBeforeAnyContainer) {
  for (const std::int64_t size : {k4GiB, k4GiB + 1, k4GiB * 3 + 12345}) {
    SCOPED_TRACE(size);
    ScratchDir dir;
    const std::string source = dir / "big.img";
    testing::WriteFile(source, {});
    std::filesystem::resize_file(source, static_cast<std::uintmax_t>(size));  // sparse
    RecordingServices services(source);
    CompressFile(services);
    EXPECT_EQ(services.calls(), std::vector<testing::ServiceCall>{
                                    testing::ServiceCall::Message(message::kSourceTooLarge)});
    EXPECT_EQ(dir.List(), std::vector<std::string>{"big.img"});
  }
}

TEST(HugeFileTest, SourceSizeIsCheckedBeforeTheContainerIsOpened) {
  FakeFileSystem files(k4GiB, 0, {0});
  RecordingServices services("src");
  CompressFile(services, files);
  EXPECT_EQ(services.Messages(), std::vector<std::string>{message::kSourceTooLarge});
  EXPECT_EQ(files.opened, std::vector<std::string>{"src"});
}

// The largest source the format can hold, of bytes that never repeat a pair
// within a chunk: every full chunk covers 767 bytes in 929, so the container
// would grow past 4 GiB well before the source ends.
TEST(HugeFileTest, ContainerThatWouldPass4GiBStopsWithItsMessage) {
  FakeFileSystem files(k4GiB - 1, k4GiB - 1, datagen::DistinctPairs(65536));
  RecordingServices services("src");
  CompressFile(services, files);
  EXPECT_EQ(services.Messages(), std::vector<std::string>{message::kContainerTooLarge});
  const std::int64_t extent = files.extent.at("src.LZW");
  EXPECT_LE(extent, k4GiB - 1);
  // It stopped at the last chunk that still fit with its table entry, not
  // earlier: one more full chunk and the table would not have fit.
  const std::int64_t chunks = (extent - 14) / BlockLength;
  EXPECT_GT(extent + BlockLength + static_cast<std::int64_t>(kEntrySize) * (chunks + 2), k4GiB - 1);
  // The provisional header stays: nothing in it claims the chunks.
  const auto& head = files.head.at("src.LZW");
  ASSERT_GE(head.size(), kHeaderSize);
  const ContainerHeader header = DecodeHeader(head.data());
  EXPECT_EQ(header.ChunkCount, 0u);
  EXPECT_EQ(header.TableOffset, 14u);
  EXPECT_EQ(header.SourceSize, 0xFFFFFFFFu);
  // Positions rose chunk by chunk, 767 bytes at a time, without wrapping.
  const std::vector<std::int64_t> positions = services.Positions();
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.size(), static_cast<std::size_t>(chunks));
  EXPECT_EQ(positions.back(), chunks * 767);
}

// Counts the progress calls rather than keeping them: a container of 4 GiB
// makes millions.
class TallyServices final : public DialogServices {
 public:
  std::string GetSelectedPath() override { return "src"; }
  void SetProgressRange(std::int64_t, std::int64_t) override {}
  void SetProgressPosition(std::int64_t value) override {
    rising = rising && value > last;
    last = value;
    ++positions;
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }

  std::vector<std::string> messages;
  std::int64_t positions = 0;
  std::int64_t last = 0;
  bool rising = true;  // every position above the one before
};

// A container that ends within a few bytes of 4 GiB, from a source whose
// chunks are known in advance: bytes in which no pair repeats make every full
// chunk 929 bytes covering 767 source bytes, and a last chunk that covers k
// more (fewer than 255) holds k codes of 9 bits and the end code, in
// (9 (k + 1) + 7) / 8 bytes. The kFullChunks full chunks and their entries
// take 14 + 937 * kFullChunks = 2^32 - 91 bytes; the last chunk and its entry
// decide. No container at all ends at 2^32 - 1: with its chunks and entries
// growing by 937 bytes a full chunk, that takes a last chunk of 82 bytes,
// and a chunk that short holds 9-bit codes only, m of them in (9 m + 7) / 8
// bytes: 81 or 83, never 82. The largest container is 2^32 - 2 bytes long.
constexpr std::int64_t kFullChunks = 4583743;
constexpr std::int64_t kFullCovers = 767;

// Segments of whole full chunks for the threads that encode, so that every
// segment begins where a chunk does and the threads need not encode anything
// twice: the chunks are the same on any number of threads in any segments.
constexpr std::uint32_t kSegment = 767 * 2734;  // 2 MiB, near enough

std::int64_t LastChunkLength(std::int64_t lastBytes) { return (9 * (lastBytes + 1) + 7) / 8; }

// Compresses kFullChunks full chunks and a last one covering `lastBytes`,
// keeping the container's last `tailKept` bytes, should it be written whole.
struct EdgeRun {
  EdgeRun(std::int64_t lastBytes, std::int64_t tailKept)
      : sourceSize(kFullChunks * kFullCovers + lastBytes),
        end(14 + static_cast<std::int64_t>(BlockLength + kEntrySize) * kFullChunks +
            LastChunkLength(lastBytes) + static_cast<std::int64_t>(kEntrySize)),
        files(sourceSize, sourceSize, datagen::DistinctPairs(65536)) {
    files.tailFrom = end - tailKept;
    CompressOptions options;
    options.SegmentLength = kSegment;
    CompressFile(services, files, options);
  }

  const std::int64_t sourceSize;
  const std::int64_t end;  // where the whole container would end
  TallyServices services;
  FakeFileSystem files;
};

// The largest container: 2^32 - 2 bytes, of which the table takes the last
// 8 * ChunkCount. It is written whole, with "Done!".
TEST(HugeFileTest, LargestContainerThatFitsIsWrittenWhole) {
  constexpr std::int64_t kLastBytes = 71;  // a last chunk of 81 bytes
  constexpr std::int64_t kTail = 2 * static_cast<std::int64_t>(kEntrySize);
  const EdgeRun run(kLastBytes, kTail);
  ASSERT_EQ(run.end, k4GiB - 2);
  EXPECT_EQ(run.services.messages, std::vector<std::string>{message::kDone});
  EXPECT_EQ(run.files.extent.at("src.LZW"), k4GiB - 2);
  const std::int64_t chunks = kFullChunks + 1;
  EXPECT_EQ(run.services.positions, chunks);
  EXPECT_TRUE(run.services.rising);
  EXPECT_EQ(run.services.last, run.sourceSize);

  const auto& head = run.files.head.at("src.LZW");
  ASSERT_GE(head.size(), kHeaderSize);
  const ContainerHeader header = DecodeHeader(head.data());
  EXPECT_EQ(header.ChunkCount, static_cast<std::uint32_t>(chunks));
  const std::int64_t lastChunkAt = 14 + static_cast<std::int64_t>(BlockLength) * kFullChunks;
  EXPECT_EQ(header.TableOffset,
            static_cast<std::uint32_t>(lastChunkAt + LastChunkLength(kLastBytes)));
  EXPECT_EQ(std::int64_t{header.TableOffset} +
                static_cast<std::int64_t>(kEntrySize) * header.ChunkCount,
            k4GiB - 2);
  EXPECT_EQ(header.SourceSize, static_cast<std::uint32_t>(run.sourceSize));

  // The last two entries: the last full chunk, then the short one, whose
  // total has the one taken off.
  const auto& tail = run.files.tail.at("src.LZW");
  ASSERT_EQ(tail.size(), static_cast<std::size_t>(kTail));
  const ChunkEntry beforeLast = DecodeEntry(tail.data());
  const ChunkEntry last = DecodeEntry(tail.data() + kEntrySize);
  EXPECT_EQ(beforeLast.DataOffset, static_cast<std::uint32_t>(lastChunkAt - BlockLength));
  EXPECT_EQ(beforeLast.RunningTotal, static_cast<std::uint32_t>(kFullChunks * kFullCovers));
  EXPECT_EQ(last.DataOffset, static_cast<std::uint32_t>(lastChunkAt));
  EXPECT_EQ(last.RunningTotal, static_cast<std::uint32_t>(run.sourceSize - 1));
}

// The same chunks with a last chunk 9 bytes longer: the container would end
// at 2^32 + 7, one entry's worth past what fits. It stops at that last chunk,
// with every chunk before it written and nothing after them.
TEST(HugeFileTest, ContainerOneEntryPastTheLargestStopsAtItsLastChunk) {
  constexpr std::int64_t kLastBytes = 79;  // a last chunk of 90 bytes
  const EdgeRun run(kLastBytes, 0);
  ASSERT_EQ(run.end, k4GiB - 1 + static_cast<std::int64_t>(kEntrySize));
  EXPECT_EQ(run.services.messages, std::vector<std::string>{message::kContainerTooLarge});
  EXPECT_EQ(run.files.extent.at("src.LZW"),
            14 + static_cast<std::int64_t>(BlockLength) * kFullChunks);
  EXPECT_TRUE(run.files.tail.at("src.LZW").empty());
  EXPECT_EQ(run.services.positions, kFullChunks);
  EXPECT_EQ(run.services.last, kFullChunks * kFullCovers);
  const ContainerHeader header = DecodeHeader(run.files.head.at("src.LZW").data());
  EXPECT_EQ(header.ChunkCount, 0u);  // the provisional header stays
}

}  // namespace
}  // namespace lzw
