// The faults that the converter mends where the original design leaves them
// open: each one, through the door where it happens. (Huge sizes are in
// huge_file_test.cpp, allocations from header values in allocation_test.cpp,
// every failing call in injected_fault_test.cpp.)
#include <gtest/gtest.h>


#include <filesystem>
#include <string>
#include <vector>

#include "codec/context.h"
#include "codec/dictionary.h"
#include "codec/reference/operations.h"
#include "ui/file_operations.h"
#include "container/format/format.h"
#include "reliability/fake_files.h"
#include "reliability/file_checks.h"
#include "support/faulty_file_system.h"
#include "support/memory_file_system.h"
#include "support/recording_services.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"

namespace lzw {
namespace {

using testing::Bytes;
using testing::RecordingServices;
using testing::ScratchDir;

Bytes Compressed(const Bytes& source) {
  ScratchDir dir;
  testing::WriteFile(dir / "s", source);
  RecordingServices services(dir / "s");
  CompressFile(services);
  return testing::ReadFile(dir / "s.LZW").value();
}

// Small enough to fail only at the last flush, and large enough to fail in
// the middle of the chunk loop.
std::vector<Bytes> Sizes() {
  return {testing::ToBytes("abc"), datagen::Generate(datagen::Kind::Random, 700 * 1024, 3)};
}

TEST(UnspecifiedFaultTest, FullDiskIsAWriteErrorNeverDone) {
  if (!testing::kPosixFiles) GTEST_SKIP() << "no /dev/full";
  for (const Bytes& source : Sizes()) {
    SCOPED_TRACE(source.size());
    {
      ScratchDir dir;
      testing::WriteFile(dir / "s", source);
      std::filesystem::create_symlink("/dev/full", dir / "s.LZW");
      RecordingServices services(dir / "s");
      CompressFile(services);
      EXPECT_EQ(services.Messages(), std::vector<std::string>{message::kWriteContainer});
      EXPECT_TRUE(testing::ReadFile(dir / "s").value() == source);
      EXPECT_EQ(std::filesystem::read_symlink(dir / "s.LZW"), "/dev/full");
    }
    {
      ScratchDir dir;
      testing::WriteFile(dir / "s.LZW", Compressed(source));
      std::filesystem::create_symlink("/dev/full", dir / "s");
      RecordingServices services(dir / "s.LZW");
      RestoreFile(services);
      EXPECT_EQ(services.Messages(), std::vector<std::string>{message::kWriteDestination});
      EXPECT_EQ(std::filesystem::read_symlink(dir / "s"), "/dev/full");
    }
  }
}

// The container's seeks: the one back to the header at the end. A failed
// seek there would otherwise leave the provisional header over a container
// that says "Done!".
TEST(UnspecifiedFaultTest, FailedSeekOfTheContainerIsAWriteError) {
  ScratchDir dir;
  const std::string source = dir / "s";
  testing::WriteFile(source, testing::ToBytes("abcabcabc"));
  int seek = 0;
  {
    testing::FaultyFileSystem counting(NativeFileSystem());
    RecordingServices services(source);
    CompressFile(services, counting);
    const auto log = counting.Log();
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i].call == testing::FsCall::Seek && log[i].path == source + ".LZW") seek = static_cast<int>(i) + 1;
    }
  }
  ASSERT_GT(seek, 0);
  testing::FaultyFileSystem files(NativeFileSystem(), seek);
  RecordingServices services(source);
  CompressFile(services, files);
  EXPECT_EQ(services.Messages(), std::vector<std::string>{message::kWriteContainer});
}

TEST(UnspecifiedFaultTest, SourceShorterThanMeasuredIsAReadErrorNotALoop) {
  struct Case { std::int64_t size, served; const char* message; };
  const Case cases[] = {
      {10000, 0, message::kReadSource},      {10000, 5000, message::kReadSource},
      {10000, 9999, message::kReadSource},   {400000, 399999, message::kReadSource},
      {400000, 1000, message::kReadSource},  {10000, 10000, message::kDone},
      {10000, 20000, message::kDone},  // a source that grew: its chunks hold what was read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " measured, " << c.served << " served");
    testing::FakeFileSystem files(c.size, c.served,
                                  datagen::Generate(datagen::Kind::Text, 5000, 1));
    RecordingServices services("src");
    CompressFile(services, files);
    EXPECT_EQ(services.Messages(), std::vector<std::string>{c.message});
    const std::vector<std::int64_t> positions = services.Positions();
    ASSERT_FALSE(positions.empty());
    if (c.served < c.size) {
      EXPECT_EQ(positions.back(), c.served);  // everything served was encoded first
    } else {
      EXPECT_GE(positions.back(), c.size);
      EXPECT_LE(positions.back(), c.served);
    }
  }
}

TEST(UnspecifiedFaultTest, SourceLongerThanMeasuredIsCompressedWhole) {
  // A file that reports fewer bytes than it holds (a file of /proc reports
  // 0) is compressed to its end, and the header records what was read. The
  // containers stay within what the stand-in keeps of them (4 KiB).
  struct Case { std::int64_t size, served; };
  const Case cases[] = {{0, 5000}, {0, 1}, {1, 5000}, {2000, 5000}, {5000, 5000}, {0, 0}};
  const Bytes pattern = datagen::Generate(datagen::Kind::Text, 5000, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " measured, " << c.served << " served");
    testing::FakeFileSystem files(c.size, c.served, pattern);
    RecordingServices services("src");
    CompressFile(services, files);
    EXPECT_EQ(services.Messages(), std::vector<std::string>{message::kDone});
    const Bytes container = files.head.at("src.LZW");
    ASSERT_EQ(static_cast<std::int64_t>(container.size()), files.extent.at("src.LZW"));
    EXPECT_EQ(DecodeHeader(container.data()).SourceSize, static_cast<std::uint32_t>(c.served));

    testing::MemoryFileSystem memory;
    memory.files["src.LZW"] = container;
    RecordingServices restore("src.LZW");
    RestoreFile(restore, memory);
    EXPECT_EQ(restore.Messages(), std::vector<std::string>{message::kDone});
    EXPECT_TRUE(memory.files.at("src") ==
                Bytes(pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(c.served)));
  }
}

// A read that fails is a read error wherever in the source it comes: before
// the measured size, at it, or after it (a file of /proc that reports 0
// bytes and then cannot be read). Only a read that finds nothing ends it.
TEST(UnspecifiedFaultTest, AFailedReadIsAReadErrorWhereverItComes) {
  struct Case { std::int64_t size, served; };
  const Case cases[] = {{10000, 5000}, {5000, 5000}, {0, 0}, {0, 5000}, {2000, 5000}};
  const Bytes pattern = datagen::Generate(datagen::Kind::Text, 5000, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " measured, " << c.served << " served");
    for (const unsigned threads : {1u, 4u}) {
      testing::FakeFileSystem files(c.size, c.served, pattern, true);
      RecordingServices services("src");
      CompressFile(services, files, CompressOptions{.Threads = threads, .SegmentLength = 1024});
      EXPECT_EQ(services.Messages(), std::vector<std::string>{message::kReadSource}) << threads;
    }
  }
}

TEST(UnspecifiedFaultTest, NonRegularSourceCannotBeOpened) {
  struct Case { const char* name; void (*make)(const std::string&); bool posixFiles; };
  const Case cases[] = {
      {"directory", [](const std::string& p) { std::filesystem::create_directory(p); }, false},
      {"FIFO without a writer", [](const std::string& p) { ASSERT_TRUE(testing::MakeFifo(p)); }, true},
      {"link to an endless device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }, true},
      {"link to nothing", [](const std::string& p) { std::filesystem::create_symlink("missing", p); }, true},
  };
  for (const Case& c : cases) {
    if (c.posixFiles && !testing::kPosixFiles) continue;
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    c.make(dir / "src");
    const auto before = dir.List();
    RecordingServices services(dir / "src");
    CompressFile(services);
    EXPECT_EQ(services.calls(), std::vector<testing::ServiceCall>{
                                    testing::ServiceCall::Message(message::kSourceNotFound)});
    EXPECT_EQ(dir.List(), before);
  }
}

// Found while testing: a FIFO named like the output made the call wait for
// ever (opening it for writing waited for a reader, and writing to it waited
// for someone to empty it).
TEST(UnspecifiedFaultTest, OutputThatIsAFifoIsRefusedNotWaitedOn) {
  if (!testing::kPosixFiles) GTEST_SKIP() << "no FIFOs";
  const Bytes source = datagen::Generate(datagen::Kind::Random, 1000 * 1000, 5);
  {
    ScratchDir dir;
    testing::WriteFile(dir / "s", source);
    ASSERT_TRUE(testing::MakeFifo(dir / "s.LZW"));
    RecordingServices services(dir / "s");
    CompressFile(services);
    EXPECT_EQ(services.Messages(), std::vector<std::string>{message::kCreateContainer});
    EXPECT_TRUE(testing::ReadFile(dir / "s").value() == source);
  }
  {
    ScratchDir dir;
    testing::WriteFile(dir / "s.LZW", Compressed(source));
    ASSERT_TRUE(testing::MakeFifo(dir / "s"));
    RecordingServices services(dir / "s.LZW");
    RestoreFile(services);
    EXPECT_EQ(services.Messages(), std::vector<std::string>{message::kCreateDestination});
  }
}

// Chunk data that no encoder writes ends the chunk where the damage is; what
// came before it is written, and the shortfall is "LZW decompress error".
TEST(UnspecifiedFaultTest, DamagedChunkDataEndsTheChunk) {
  struct Case { const char* name; std::vector<std::int32_t> codes; Bytes before; };
  const Case cases[] = {
      {"code above NextCode", {97, 98, 400, 99}, testing::ToBytes("ab")},
      {"no previous string to extend", {256, 258, 97}, {}},
      {"code one past the one about to be made", {97, 98, 258, 261, 97}, testing::ToBytes("abab")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint8_t chunk[64] = {};
    State().BytePos = 0;
    ResetDictionary();
    for (const std::int32_t code : c.codes) WriteCode(code, chunk);
    WriteLastCode(EndCode, chunk);
    const auto length = static_cast<std::uint32_t>(State().BytePos);
    FreeDictionary();

    Bytes container(kHeaderSize);
    const HeaderBytes header = EncodeHeader({kContainerMagic, 1, kFirstChunkOffset + length, 0});
    std::copy(header.begin(), header.end(), container.begin());
    container.insert(container.end(), chunk, chunk + length);
    const EntryBytes entry = EncodeEntry({kFirstChunkOffset, 99});
    container.insert(container.end(), entry.begin(), entry.end());
    ScratchDir dir;
    testing::WriteFile(dir / "d.lzw", container);
    RecordingServices services(dir / "d.lzw");
    RestoreFile(services);
    EXPECT_EQ(services.Messages(), std::vector<std::string>{message::kDecompress});
    EXPECT_EQ(testing::ReadFile(dir / "d"), c.before);
  }
}

// Found while testing: an output name that leads to the input itself (a
// symbolic or hard link) truncated the input before it was read, so "-f" or
// the window's overwrite destroyed the very file being converted.
TEST(UnspecifiedFaultTest, OutputThatIsTheInputItselfIsRefused) {
  if (!testing::kPosixFiles) GTEST_SKIP() << "no symbolic links";
  const Bytes source = datagen::Generate(datagen::Kind::Text, 300000, 8);
  const Bytes container = Compressed(source);
  using Link = void (*)(const std::string& target, const std::string& link);
  const std::pair<const char*, Link> links[] = {
      {"symbolic link", [](const std::string& t, const std::string& l) {
         std::filesystem::create_symlink(std::filesystem::path(t).filename(), l);
       }},
      {"hard link", [](const std::string& t, const std::string& l) {
         std::filesystem::create_hard_link(t, l);
       }},
  };
  for (const auto& [name, link] : links) {
    SCOPED_TRACE(name);
    {
      ScratchDir dir;
      testing::WriteFile(dir / "s", source);
      link(dir / "s", dir / "s.LZW");
      RecordingServices services(dir / "s");
      CompressFile(services);
      EXPECT_EQ(services.calls(), std::vector<testing::ServiceCall>{
                                      testing::ServiceCall::Message(message::kCreateContainer)});
      EXPECT_TRUE(testing::ReadFile(dir / "s").value() == source);
    }
    {
      ScratchDir dir;
      testing::WriteFile(dir / "s.LZW", container);
      link(dir / "s.LZW", dir / "s");
      RecordingServices services(dir / "s.LZW");
      RestoreFile(services);
      EXPECT_EQ(services.calls(), std::vector<testing::ServiceCall>{
                                      testing::ServiceCall::Message(message::kCreateDestination)});
      EXPECT_TRUE(testing::ReadFile(dir / "s.LZW").value() == container);
    }
  }
}

// Found while testing: a compression stopped part way (killed, or the power
// gone) leaves the provisional header, which claims no chunks, in front of
// the chunks it wrote; that restored to an empty file with "Done!". Only the
// bare 14-byte header (stopped before any chunk) is an empty container.
TEST(UnspecifiedFaultTest, UnfinishedContainerIsNotAnEmptySuccess) {
  const Bytes source = datagen::Generate(datagen::Kind::Text, 300000, 9);
  const Bytes complete = Compressed(source);
  Bytes provisional = complete;
  const HeaderBytes header = EncodeHeader({kContainerMagic, 0, kFirstChunkOffset,
                                           static_cast<std::uint32_t>(source.size())});
  std::copy(header.begin(), header.end(), provisional.begin());
  const std::uint32_t table = DecodeHeader(complete.data()).TableOffset;
  for (const std::size_t length : {std::size_t{15}, std::size_t{14 + 929}, std::size_t{5000},
                                   std::size_t{table}, provisional.size()}) {
    SCOPED_TRACE(length);
    ScratchDir dir;
    testing::WriteFile(dir / "s.LZW", Bytes(provisional.begin(), provisional.begin() + static_cast<std::ptrdiff_t>(length)));
    RecordingServices services(dir / "s.LZW");
    RestoreFile(services);
    EXPECT_EQ(services.calls(), std::vector<testing::ServiceCall>{
                                    testing::ServiceCall::Message(message::kReadContainer)});
    EXPECT_EQ(dir.List(), std::vector<std::string>{"s.LZW"});
  }
  ScratchDir dir;
  testing::WriteFile(dir / "s.LZW", Bytes(provisional.begin(), provisional.begin() + 14));
  RecordingServices services(dir / "s.LZW");
  RestoreFile(services);
  EXPECT_EQ(services.Messages(), std::vector<std::string>{message::kDone});
  EXPECT_EQ(testing::ReadFile(dir / "s"), Bytes{});
}

}  // namespace
}  // namespace lzw
