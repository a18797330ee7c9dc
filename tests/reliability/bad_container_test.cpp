// Containers with every field wrong, restored from disk: the message, the
// progress, and what is left on disk for each. The damaged containers start
// from a real one of three chunks (767, 767 and 466 source bytes, from a
// source in which no pair of neighbouring bytes repeats).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codec/dictionary.h"
#include "container/file_operations.h"
#include "container/format.h"
#include "reliability/file_checks.h"
#include "support/recording_services.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"

namespace lzw {
namespace {

using testing::Bytes;
using testing::RecordingServices;
using testing::ScratchDir;

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return DecodeEntry(&b[at]).DataOffset;
}

struct Real {
  Bytes source;
  Bytes container;
  std::uint32_t table = 0;  // TableOffset
};

const Real& RealContainer() {
  static const Real real = [] {
    Real r;
    r.source = datagen::DistinctPairs(2000);
    ScratchDir dir;
    testing::WriteFile(dir / "s", r.source);
    RecordingServices services(dir / "s");
    CompressFile(services);
    r.container = testing::ReadFile(dir / "s.LZW").value();
    r.table = Get32(r.container, 6);
    return r;
  }();
  return real;
}

std::size_t Entry(int i) { return RealContainer().table + 8u * static_cast<std::size_t>(i); }

// What the destination holds afterwards.
struct Left {
  enum class Kind { Nothing, Exactly, StartsWith } kind;
  std::size_t bytes = 0;  // of the source
};
constexpr Left kNothing{Left::Kind::Nothing};
constexpr Left Exactly(std::size_t n) { return {Left::Kind::Exactly, n}; }
constexpr Left StartsWith(std::size_t n) { return {Left::Kind::StartsWith, n}; }

struct Case {
  const char* name;
  std::function<void(Bytes&)> damage;
  const char* message;
  Left left;
  int positions;  // -1: the progress range is never set
};

std::vector<Case> Cases() {
  const Real& r = RealContainer();
  const std::uint32_t e1 = Get32(r.container, Entry(1));
  const std::uint32_t e2 = Get32(r.container, Entry(2));
  return {
      {"empty file", [](Bytes& b) { b.clear(); }, message::kReadContainer, kNothing, -1},
      {"header one byte short", [](Bytes& b) { b.resize(13); }, message::kReadContainer, kNothing, -1},
      {"magic reversed", [](Bytes& b) { b[0] = 'S'; b[1] = 'R'; }, message::kWrongFormat, kNothing, -1},
      {"magic in lower case", [](Bytes& b) { b[0] = 'r'; b[1] = 's'; }, message::kWrongFormat, kNothing, -1},
      {"magic zero", [](Bytes& b) { b[0] = 0; b[1] = 0; }, message::kWrongFormat, kNothing, -1},
      {"magic only", [](Bytes& b) { b.resize(2); }, message::kReadContainer, kNothing, -1},
      {"count zero, chunks after the header", [](Bytes& b) { Put32(b, 2, 0); }, message::kReadContainer, kNothing, -1},
      {"count zero, header alone", [](Bytes& b) { Put32(b, 2, 0); Put32(b, 6, 14); b.resize(14); }, message::kDone, Exactly(0), 0},
      {"count one more than the table", [](Bytes& b) { Put32(b, 2, 4); }, message::kReadContainer, kNothing, -1},
      {"count all ones", [](Bytes& b) { Put32(b, 2, 0xFFFFFFFFu); }, message::kReadContainer, kNothing, -1},
      {"count whose table wraps 32 bits", [](Bytes& b) { Put32(b, 2, 0x20000000u); }, message::kReadContainer, kNothing, -1},
      {"count one less: the last two chunks read as one", [](Bytes& b) { Put32(b, 2, 2); }, message::kDecompress, Exactly(2000), 2},
      {"table one byte short", [](Bytes& b) { b.pop_back(); }, message::kReadContainer, kNothing, -1},
      {"table offset past the end", [=](Bytes& b) { Put32(b, 6, static_cast<std::uint32_t>(b.size())); }, message::kReadContainer, kNothing, -1},
      {"table offset all ones", [](Bytes& b) { Put32(b, 6, 0xFFFFFFFFu); }, message::kReadContainer, kNothing, -1},
      {"table end wraps 32 bits", [](Bytes& b) { Put32(b, 6, 0xFFFFFFF8u); }, message::kReadContainer, kNothing, -1},
      {"source size zero", [](Bytes& b) { Put32(b, 10, 0); }, message::kDone, Exactly(2000), 3},
      {"source size all ones", [](Bytes& b) { Put32(b, 10, 0xFFFFFFFFu); }, message::kDone, Exactly(2000), 3},
      {"first offset after the second", [=](Bytes& b) { Put32(b, Entry(0), e1 + 1); }, message::kReadContainer, Exactly(0), 1},
      {"offsets decreasing", [=](Bytes& b) { Put32(b, Entry(2), e1 - 1); }, message::kReadContainer, Exactly(767), 2},
      {"last offset past the table", [=](Bytes& b) { Put32(b, Entry(2), r.table + 1); }, message::kDecompress, Exactly(2000), 2},
      {"offsets equal", [=](Bytes& b) { Put32(b, Entry(1), 14); }, message::kOutOfMemory, Exactly(0), 1},
      {"later offsets equal", [=](Bytes& b) { Put32(b, Entry(2), e1); }, message::kOutOfMemory, Exactly(767), 2},
      {"offset beyond the file", [=](Bytes& b) { Put32(b, Entry(1), 0x7FFFFFF0u); }, message::kReadContainer, Exactly(0), 1},
      {"offset just beyond the file", [=](Bytes& b) { Put32(b, Entry(2), static_cast<std::uint32_t>(b.size()) + 1); Put32(b, Entry(1), e1); }, message::kReadContainer, Exactly(767), 2},
      {"first offset into the header", [](Bytes& b) { Put32(b, Entry(0), 0); }, message::kDecompress, StartsWith(0), 1},
      {"last total wrapped to zero", [=](Bytes& b) { Put32(b, Entry(2) + 4, 0xFFFFFFFFu); }, message::kDecompress, Exactly(2000), 3},
      {"last total not lowered", [=](Bytes& b) { Put32(b, Entry(2) + 4, 2000); }, message::kDecompress, Exactly(2000), 3},
      {"first total one short", [=](Bytes& b) { Put32(b, Entry(0) + 4, 766); }, message::kDecompress, Exactly(767), 1},
      {"totals decreasing", [=](Bytes& b) { Put32(b, Entry(1) + 4, 700); }, message::kDecompress, Exactly(1534), 2},
      {"totals counted per chunk", [=](Bytes& b) { Put32(b, Entry(1) + 4, 767); }, message::kDecompress, Exactly(1534), 2},
      {"second chunk damaged", [](Bytes& b) { b[14 + 929 + 100] ^= 0xFF; }, message::kDecompress, StartsWith(767), 2},
      {"last byte of a full chunk missing", [=](Bytes& b) {
         b.erase(b.begin() + e2 - 1);  // the filler is never acted on
         Put32(b, 6, r.table - 1);
         Put32(b, r.table - 1 + 16, e2 - 1);
       }, message::kDone, Exactly(2000), 3},
      {"byte missing inside a chunk", [=](Bytes& b) {
         b.erase(b.begin() + e1 + 400);
         Put32(b, 6, r.table - 1);
         Put32(b, r.table - 1 + 16, e2 - 1);
       }, message::kDecompress, StartsWith(767), 2},
      {"chunks moved up four bytes", [=](Bytes& b) {
         b.insert(b.begin() + 14, 4, 0xEE);
         const std::uint32_t table = r.table + 4;
         Put32(b, 6, table);
         for (int i = 0; i < 3; ++i) Put32(b, table + 8u * static_cast<std::uint32_t>(i), Get32(b, table + 8u * static_cast<std::uint32_t>(i)) + 4);
       }, message::kDone, Exactly(2000), 3},
      {"bytes after the table", [](Bytes& b) { b.insert(b.end(), 100, 0x55); }, message::kDone, Exactly(2000), 3},
  };
}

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
  {
    SCOPED_TRACE("container is a FIFO with no writer");
    ScratchDir dir;
    ASSERT_EQ(::mkfifo((dir / "p.lzw").c_str(), 0600), 0);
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
  {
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
