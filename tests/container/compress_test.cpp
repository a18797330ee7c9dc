// CompressFile: the container it writes, the order and values of its
// progress calls, and its one message and what it leaves on disk for each
// failure.
#include <unistd.h>

#include <filesystem>

#include "codec/dictionary.h"
#include "container_fixture.h"

namespace lzw::testing {
namespace {

using Call = ServiceCall;

// The tests put a source in the scratch directory, run CompressFile with recording services, and
// compare the recorded calls and the files with what is expected. A successful run reports the
// range, then the running total after each chunk, then one message. The container is a 14-byte
// header, the chunks, and a table with 8 bytes per chunk, its offset and then its running total.
// Failures get a scratch directory each, and a wrapped file system stands in for a source that
// changes size.
class CompressTest : public ContainerTest {};

TEST_F(CompressTest, EmptySource) {
  WriteFile(dir / "empty", {});
  const RecordingServices services = Compress(dir / "empty");
  EXPECT_EQ(services.calls(),
            (std::vector<Call>{Call::Range(0, 0), Call::Position(0), Call::Message("Done!")}));
  // The header gives 1 chunk, a table at 16 and a source size of 0. The chunk 80 80 fills bytes 14
  // and 15. The only total is also the last, so 0 lowered by one wraps to FF FF FF FF.
  EXPECT_EQ(ToHex(*ReadFile(dir / "empty.LZW")),
            "52 53 01 00 00 00 10 00 00 00 00 00 00 00 80 80 0E 00 00 00 FF FF FF FF");
}

TEST_F(CompressTest, TwoChunksWhenTheLastByteFillsTheDictionary) {
  // 768 bytes with no repeated pair: the first chunk fills the dictionary at
  // the 767th byte and the 768th byte is a chunk of its own.
  const Bytes source = datagen::DistinctPairs(768);
  WriteFile(dir / "pairs", source);
  const RecordingServices services = Compress(dir / "pairs");
  EXPECT_EQ(services.calls(), (std::vector<Call>{Call::Range(0, 768), Call::Position(767),
                                                 Call::Position(768), Call::Message("Done!")}));
  const Bytes c = *ReadFile(dir / "pairs.LZW");
  // 30 is the 14-byte header plus two table entries of 8 bytes; with the chunks of 929 and 3 bytes
  // the file has 962.
  ASSERT_EQ(c.size(), 30u + 929 + 3);
  EXPECT_EQ(ToHex(Bytes(c.begin(), c.begin() + 2)), "52 53");
  EXPECT_EQ(Get32(c, 2), 2u);            // ChunkCount
  EXPECT_EQ(Get32(c, 6), 14u + 929 + 3);  // TableOffset
  EXPECT_EQ(Get32(c, 10), 768u);         // SourceSize
  const std::size_t table = 14 + 929 + 3;
  EXPECT_EQ(Get32(c, table), 14u);
  EXPECT_EQ(Get32(c, table + 4), 767u);  // an ordinary total, SourceSize - 1
  EXPECT_EQ(Get32(c, table + 8), 14u + 929);
  EXPECT_EQ(Get32(c, table + 12), 767u);  // the last total, lowered by one
}

TEST_F(CompressTest, PositionsAreTheRunningTotalsOfTheTable) {
  const Bytes source = datagen::Generate(datagen::Kind::Text, 200000, 9);
  WriteFile(dir / "text", source);
  const RecordingServices services = Compress(dir / "text");
  const Bytes c = *ReadFile(dir / "text.LZW");
  const std::uint32_t count = Get32(c, 2);
  const std::uint32_t tableOffset = Get32(c, 6);
  // The table must end the file, with nothing after it.
  ASSERT_EQ(c.size(), tableOffset + 8u * count);
  std::vector<Call> expected{Call::Range(0, 200000)};
  std::uint32_t offset = 14;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t dataOffset = Get32(c, tableOffset + 8 * i);
    std::uint32_t total = Get32(c, tableOffset + 8 * i + 4);
    // The last total is stored one too low, so it is raised again before it is compared with the
    // reported position.
    if (i + 1 == count) ++total;
    EXPECT_EQ(dataOffset, offset);
    // A chunk's end is the next chunk's offset, and for the last chunk it is the start of the
    // table. Checking each offset against the previous end shows that the chunks lie back to back
    // from byte 14.
    const std::uint32_t next = i + 1 == count ? tableOffset : Get32(c, tableOffset + 8 * (i + 1));
    EXPECT_LE(next - dataOffset, 929u);
    offset = next;
    expected.push_back(Call::Position(total));
  }
  expected.push_back(Call::Message("Done!"));
  EXPECT_EQ(services.calls(), expected);
}

TEST_F(CompressTest, OverwritesAnExistingContainerWhole) {
  WriteFile(dir / "a", ToBytes("abc"));
  // The old file is far longer than the new 27 bytes, so a tail left behind would show in the
  // size.
  WriteFile(dir / "a.LZW", Bytes(5000, 0xEE));
  EXPECT_EQ(Compress(dir / "a").Messages(), std::vector<std::string>{"Done!"});
  EXPECT_EQ(ReadFile(dir / "a.LZW")->size(), 14u + 5 + 8);
}

TEST_F(CompressTest, LongestWindowPathGivesA258CharacterContainerName) {
  const std::string base = dir.path().string() + "/";
  // The name is padded so that the whole path has 254 characters, which needs a scratch path
  // shorter than that; .LZW then adds four.
  const std::string path = base + std::string(254 - base.size(), 'n');
  ASSERT_EQ(path.size(), 254u);
  WriteFile(path, ToBytes("hello"));
  EXPECT_EQ(Compress(path).Messages(), std::vector<std::string>{"Done!"});
  EXPECT_TRUE(std::filesystem::exists(path + ".LZW"));
  EXPECT_EQ((path + ".LZW").size(), 258u);
}

TEST_F(CompressTest, Failures) {
  struct Case {
    const char* name;
    void (*prepare)(const ScratchDir&);
    const char* message;
    std::vector<std::string> leftOnDisk;
    // Set for a case that relies on a special device file, so that it can be skipped elsewhere.
    bool posixFiles = false;
  };
  const Case cases[] = {
      {"missing source", [](const ScratchDir&) {}, "Source file not found", {}},
      {"source is a directory",
       [](const ScratchDir& d) { std::filesystem::create_directory(d / "src"); },
       "Source file not found", {"src"}},
      {"container cannot be created",
       [](const ScratchDir& d) {
         WriteFile(d / "src", ToBytes("data"));
         // A directory that already has the container's name makes creating the file fail, while
         // the source itself can be read.
         std::filesystem::create_directory(d / "src.LZW");
       },
       "Error creating LZW file", {"src", "src.LZW"}},
      {"disk full",
       [](const ScratchDir& d) {
         WriteFile(d / "src", datagen::Generate(datagen::Kind::Random, 400000, 1));
         // /dev/full can be opened but reports a full disk on writing, so creation succeeds and
         // the error comes from a write. The link stays in the directory and is listed afterwards.
         std::filesystem::create_symlink("/dev/full", d / "src.LZW");
       },
       "Error writing LZW file", {"src", "src.LZW"}, true},
      {"source of 4 GiB",
       [](const ScratchDir& d) {
         WriteFile(d / "src", {});
         // 4294967296 is one more than the header's 32-bit size field can hold. No container may
         // be left, so the size has to be refused before one is created.
         std::filesystem::resize_file(d / "src", std::uintmax_t{1} << 32);  // sparse
       },
       "Source file too large", {"src"}},
  };
  for (const Case& c : cases) {
    if (c.posixFiles && !testing::kPosixFiles) continue;
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    c.prepare(scratch);
    RecordingServices services(scratch / "src");
    CompressFile(services);
    EXPECT_EQ(services.Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(scratch.List(), c.leftOnDisk);
  }
}

// Reports a source longer than it is, as a file that shrank after it was
// measured would.
class ShrinkingFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override {
    auto file = NativeFileSystem().Open(path, mode);
    // Only files opened for reading are wrapped. The container is written through the native file,
    // and a failed open is passed on as null.
    if (!file || mode != OpenMode::Read) return file;
    return std::make_unique<Shrunk>(std::move(file));
  }

 private:
  class Shrunk final : public File {
   public:
    explicit Shrunk(std::unique_ptr<File> file) : file_(std::move(file)) {}
    std::size_t Read(void* data, std::size_t size) override { return file_->Read(data, size); }
    bool Write(const void* data, std::size_t size) override { return file_->Write(data, size); }
    bool Seek(std::int64_t offset, SeekFrom from) override {
      // Only the latest seek counts: Tell adds 1000 after a seek to the end, and gives the true
      // position again after a seek from elsewhere.
      atEnd_ = from == SeekFrom::End;
      return file_->Seek(offset, from);
    }
    std::int64_t Tell() override { return file_->Tell() + (atEnd_ ? 1000 : 0); }
    bool Close() override { return file_->Close(); }

   private:
    std::unique_ptr<File> file_;
    bool atEnd_ = false;
  };
};

TEST_F(CompressTest, SourceShorterThanMeasuredEndsWithAReadError) {
  WriteFile(dir / "src", datagen::Generate(datagen::Kind::Text, 5000, 2));
  ShrinkingFileSystem files;
  const RecordingServices services = Compress(dir / "src", files);
  ASSERT_FALSE(services.calls().empty());
  EXPECT_EQ(services.calls().front(), Call::Range(0, 6000));
  EXPECT_EQ(services.Messages(), std::vector<std::string>{"Source file read error"});
  // All 5000 bytes that exist are encoded and reported before the missing 1000 end the run.
  EXPECT_EQ(services.Positions().back(), 5000);
}

}  // namespace
}  // namespace lzw::testing
