// Containers with every field wrong, restored from disk: the message, the
// progress, and what is left on disk for each (the cases are in
// damaged_containers.cpp).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codec/dictionary.h"
#include "ui/file_operations.h"
#include "container/format/format.h"
#include "container/container_fixture.h"
#include "reliability/damaged_containers.h"
#include "reliability/file_checks.h"
#include "support/recording_services.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"

namespace lzw {
namespace {

using testing::Bytes;
using testing::RecordingServices;
using testing::ScratchDir;

using testing::Get32;
using testing::damaged::Case;
using testing::damaged::Cases;
using testing::damaged::Left;
using testing::damaged::Real;
using testing::damaged::RealContainer;

TEST(BadContainerTest, EveryFieldWrong) {
  const Real& r = RealContainer();
  ASSERT_EQ(Get32(r.container, 2), 3u);
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Bytes container = r.container;
    c.damage(container);
    const std::string path = dir / "s.LZW";
    testing::WriteFile(path, container);
    RecordingServices services(path);
    RestoreFile(services);

    EXPECT_EQ(services.Messages(), std::vector<std::string>{c.message});
    if (c.positions < 0) {
      EXPECT_TRUE(services.Positions().empty());
      EXPECT_EQ(services.calls().size(), 1u);
    } else {
      ASSERT_GE(services.calls().size(), 2u);
      EXPECT_EQ(services.calls()[0].kind, testing::ServiceCall::Kind::Range);
      EXPECT_EQ(services.Positions().size(), static_cast<std::size_t>(c.positions));
    }
    EXPECT_TRUE(testing::ReadFile(path).value() == container);
    const std::optional<Bytes> left = testing::ReadFile(dir / "s");
    switch (c.left.kind) {
      case Left::Kind::Nothing:
        EXPECT_FALSE(left.has_value());
        EXPECT_EQ(dir.List(), std::vector<std::string>{"s.LZW"});
        break;
      case Left::Kind::Exactly:
        ASSERT_TRUE(left.has_value());
        EXPECT_TRUE(*left == Bytes(r.source.begin(), r.source.begin() + static_cast<std::ptrdiff_t>(c.left.bytes)))
            << "left " << left->size() << " bytes";
        break;
      case Left::Kind::StartsWith:
        ASSERT_TRUE(left.has_value());
        ASSERT_GE(left->size(), c.left.bytes);
        EXPECT_TRUE(std::equal(r.source.begin(), r.source.begin() + static_cast<std::ptrdiff_t>(c.left.bytes), left->begin()));
        break;
    }
  }
  std::printf("%zu damaged containers\n", Cases().size());
}

// One chunk of every length from 0 to well past 929, cut from (or padded
// after) the two chunks of a 768-byte source laid back to back, with the
// table expecting all 768 bytes. The destination is always a prefix of the
// source, never shorter for a longer chunk; "Done!" comes exactly when it is
// the whole source.
TEST(BadContainerTest, ChunksOfEveryLength) {
  const Bytes source = datagen::DistinctPairs(768);
  const std::vector<testing::EncodedChunk> chunks = testing::EncodeAll(source);
  ASSERT_EQ(chunks.size(), 2u);
  Bytes stream = chunks[0].bytes;
  stream.insert(stream.end(), chunks[1].bytes.begin(), chunks[1].bytes.end());
  ASSERT_EQ(stream.size(), 932u);
  stream.resize(1100, 0);

  std::size_t previous = 0;
  int done = 0;
  for (std::uint32_t length = 0; length <= 1100; ++length) {
    SCOPED_TRACE(length);
    Bytes container(kHeaderSize);
    const HeaderBytes header = EncodeHeader({kContainerMagic, 1, kFirstChunkOffset + length, 768});
    std::copy(header.begin(), header.end(), container.begin());
    container.insert(container.end(), stream.begin(), stream.begin() + length);
    const EntryBytes entry = EncodeEntry({kFirstChunkOffset, 767});
    container.insert(container.end(), entry.begin(), entry.end());

    ScratchDir dir;
    testing::WriteFile(dir / "c.lzw", container);
    RecordingServices services(dir / "c.lzw");
    RestoreFile(services);
    const Bytes left = testing::ReadFile(dir / "c").value();
    ASSERT_EQ(services.Messages().size(), 1u);
    const std::string text = services.Messages()[0];
    if (length == 0) {
      EXPECT_EQ(text, message::kOutOfMemory);
    } else {
      EXPECT_EQ(text, left == source ? message::kDone : message::kDecompress);
    }
    EXPECT_TRUE(testing::IsPrefix(left, source));
    EXPECT_GE(left.size(), previous);
    previous = left.size();
    if (text == message::kDone) ++done;
    // The first block alone gives its 767 bytes; the second block's one code
    // needs its first 9 bits, which the 931st byte completes.
    if (length >= 929 && length <= 930) {
      EXPECT_EQ(left.size(), 767u);
    }
    if (length >= 931) {
      EXPECT_EQ(text, message::kDone);
    }
  }
  EXPECT_EQ(done, 1100 - 931 + 1);
}

// The doors other than the bytes: what the container's and the destination's
// names point at.
TEST(BadContainerTest, ContainerOrDestinationThatIsNotAFile) {
  const Real& r = RealContainer();
  {
    SCOPED_TRACE("missing container");
    ScratchDir dir;
    RecordingServices services(dir / "none.lzw");
    RestoreFile(services);
    EXPECT_EQ(services.Messages(), std::vector<std::string>{message::kContainerNotFound});
    EXPECT_TRUE(dir.List().empty());
  }
  {
    SCOPED_TRACE("container is a directory");
    ScratchDir dir;
    std::filesystem::create_directory(dir / "d.lzw");
    RecordingServices services(dir / "d.lzw");
    RestoreFile(services);
    EXPECT_EQ(services.Messages(), std::vector<std::string>{message::kContainerNotFound});
    EXPECT_EQ(dir.List(), std::vector<std::string>{"d.lzw"});
  }
  if (testing::kPosixFiles) {
    SCOPED_TRACE("container is a FIFO with no writer");
    ScratchDir dir;
    ASSERT_TRUE(testing::MakeFifo(dir / "p.lzw"));
    RecordingServices services(dir / "p.lzw");
    RestoreFile(services);  // must not wait for a writer
    EXPECT_EQ(services.Messages(), std::vector<std::string>{message::kContainerNotFound});
    EXPECT_EQ(dir.List(), std::vector<std::string>{"p.lzw"});
  }
  {
    SCOPED_TRACE("destination is a directory");
    ScratchDir dir;
    std::filesystem::create_directory(dir / "s");
    testing::WriteFile(dir / "s/inside", {1, 2, 3});
    testing::WriteFile(dir / "s.LZW", r.container);
    RecordingServices services(dir / "s.LZW");
    RestoreFile(services);
    EXPECT_EQ(services.Messages(), std::vector<std::string>{message::kCreateDestination});
    EXPECT_TRUE(std::filesystem::is_directory(dir / "s"));
    EXPECT_EQ(testing::ReadFile(dir / "s/inside"), Bytes({1, 2, 3}));
  }
  if (testing::kPosixFiles) {
    SCOPED_TRACE("destination on a full disk");
    ScratchDir dir;
    std::filesystem::create_symlink("/dev/full", dir / "s");
    testing::WriteFile(dir / "s.LZW", r.container);
    RecordingServices services(dir / "s.LZW");
    RestoreFile(services);
    EXPECT_EQ(services.Messages(), std::vector<std::string>{message::kWriteDestination});
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "s"));
  }
}

}  // namespace
}  // namespace lzw
