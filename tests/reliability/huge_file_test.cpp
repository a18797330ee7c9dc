// Sizes the container's 32-bit fields cannot describe: a source of 4 GiB or
// more is refused before any container exists, and a container that would
// pass 4 GiB stops with a message rather than wrapping its offsets. The big
// sources are sparse files or stand-ins behind the file system seam; nothing
// of gigabytes is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/dictionary.h"
#include "ui/file_operations.h"
#include "container/format.h"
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

}  // namespace
}  // namespace lzw
