// lzwconv --recover as a user meets it: the lines for each loss and for the
// outcome, the exit status, where the output goes (the restored name, -o,
// -c, standard input), and that an existing output is replaced only with -f.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "container/container_fixture.h"
#include "run_program.h"
#include "support/datagen.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"

namespace lzw::testing {
namespace {

// Bytes the first chunk takes in the container built from `source`. The tests count on the second
// chunk starting at 14 + 929 = 943, so a change to the source data or to what the compressor
// writes moves this value.
constexpr std::size_t kChunk = 929;

// Each test starts with a folder holding just a.txt.LZW, whose chunk ends SetUp has read from the
// container's own table, so the expected messages and bytes follow from it.
class RecoverCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir / "a.txt", source);
    ASSERT_EQ(Run({"a.txt"}).exitCode, 0);
    // Without this, a restore to a.txt would meet an existing output and be refused.
    std::filesystem::remove(dir / "a.txt");
    container = *ReadFile(dir / "a.txt.LZW");
    // The offset of the table is stored at byte 6. Its entries are 8 bytes apart, and the second
    // half of each is where that chunk's data ends in the source: hence table + 4 for the first
    // chunk and table + 12 for the second.
    table = Get32(container, 6);
    end0 = Get32(container, table + 4);
    end1 = Get32(container, table + 12);
  }
  ProgramResult Run(const std::vector<std::string>& args, const RunSetup& setup = {}) {
    return RunProgram(LZWCONV_PROGRAM, args, dir.path().string(), setup);
  }
  // The container with every bit of four bytes of its second chunk set.
  Bytes Spoiled() const {
    Bytes c = container;
    // Sets bytes 1007 to 1010, which lie 64 bytes into the second chunk. The length and the table
    // stay as they were.
    std::fill_n(c.begin() + 14 + kChunk + 64, 4, 0xFF);
    return c;
  }
  // What a recovery gives when the second chunk is lost: zeros from end0 up to, not including,
  // end1, so that later bytes keep their offsets.
  Bytes WithSecondChunkZeroed() const {
    Bytes b = source;
    std::fill(b.begin() + end0, b.begin() + end1, 0);
    return b;
  }

  ScratchDir dir;
  // Size and seed are fixed because kChunk and the "of 7 chunks" in the expected messages depend
  // on them.
  const Bytes source = datagen::Generate(datagen::Kind::Text, 13000, 7);
  Bytes container;
  std::size_t table = 0;
  std::uint32_t end0 = 0;
  std::uint32_t end1 = 0;
};

TEST_F(RecoverCliTest, IntactContainerGivesDoneAndTheBytesOfARestore) {
  ProgramResult r = Run({"--recover", "a.txt.LZW"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "lzwconv: a.txt.LZW: Done!\n");
  EXPECT_EQ(ReadFile(dir / "a.txt"), source);
  r = Run({"-dc", "a.txt.LZW"});
  EXPECT_EQ(r.out, std::string(source.begin(), source.end()));
  // -f is needed as the first run left a.txt behind; -q drops even the Done line.
  EXPECT_EQ(Run({"-q", "--recover", "-f", "a.txt.LZW"}).err, "");
}

TEST_F(RecoverCliTest, DamagedContainers) {
  const std::string size = std::to_string(source.size());
  // The message counts chunks from 0 and gives an inclusive range, hence end1 - 1: ends of 2000
  // and 4000 would read "bytes 2000-3999".
  const std::string lostSecond = "lzwconv: b.LZW: bytes " + std::to_string(end0) + "-" +
                                 std::to_string(end1 - 1) + " lost (chunk 1: LZW decompress error)\n";
  struct Case {
    const char* name;
    std::function<Bytes()> container;
    std::string err;
    int exitCode;
    // Without a value when the run must leave no b at all.
    std::optional<Bytes> output;  // of b
  };
  // The exit status is 1 even when only the table was missing and all 13000 bytes came back. A
  // chunk lost in the middle is filled with zeros at full length, whereas a container cut short
  // gives an output that ends at end0.
  const Case cases[] = {
      {"chunk data", [&] { return Spoiled(); },
       lostSecond + "lzwconv: b.LZW: recovered " + std::to_string(source.size() - (end1 - end0)) +
           " of " + size + " bytes, 1 of 7 chunks lost\n",
       1, WithSecondChunkZeroed()},
      {"table gone",
       [&] { return Bytes(container.begin(), container.begin() + static_cast<std::ptrdiff_t>(table)); },
       "lzwconv: b.LZW: recovered " + size + " of " + size + " bytes, table rebuilt\n", 1, source},
      {"table gone and chunk data",
       [&] {
         Bytes c = Spoiled();
         // Cuts the container where its table begins, leaving all the chunk data, spoiled bytes
         // included.
         c.resize(table);
         return c;
       },
       lostSecond + "lzwconv: b.LZW: recovered " + std::to_string(source.size() - (end1 - end0)) +
           " of " + size + " bytes, 1 of 7 chunks lost, table rebuilt\n",
       1, WithSecondChunkZeroed()},
      {"cut at the second chunk's start",
       [&] { return Bytes(container.begin(), container.begin() + 14 + kChunk); },
       "lzwconv: b.LZW: bytes " + std::to_string(end0) + "-" + std::to_string(source.size() - 1) +
           " lost (chunk 1: LZW file read error)\nlzwconv: b.LZW: recovered " + std::to_string(end0) +
           " of " + size + " bytes, container cut short, table rebuilt\n",
       1, Bytes(source.begin(), source.begin() + end0)},
      {"not a container", [] { return ToBytes("SR and then anything"); },
       "lzwconv: b.LZW: Wrong file format\n", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "b.LZW", c.container());
    const ProgramResult r = Run({"--recover", "b.LZW"});
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ReadFile(dir / "b"), c.output);
    // The next case runs without -f and would be refused if b were still there. Removing a file
    // that does not exist is no error, which suits the case without output.
    std::filesystem::remove(dir / "b");
    // Also shows that the container is kept and no temporary is left.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.txt.LZW", "b.LZW"}));
  }
}

TEST_F(RecoverCliTest, OutputGoesWhereARestoreWouldPutIt) {
  WriteFile(dir / "damaged.lzw", Spoiled());
  const Bytes expected = WithSecondChunkZeroed();
  // Only the start of the message is compared here: rfind with position 0 matches at the beginning
  // or not at all.
  const std::string line = "lzwconv: damaged.lzw: bytes " + std::to_string(end0);

  // To standard output, and from standard input to standard output.
  ProgramResult r = Run({"--recover", "-c", "damaged.lzw"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, std::string(expected.begin(), expected.end()));
  EXPECT_EQ(r.err.rfind(line, 0), 0u) << r.err;
  RunSetup fromFile;
  fromFile.input = dir / "damaged.lzw";
  // With no file named, the container comes from standard input and the result goes to standard
  // output.
  r = Run({"--recover"}, fromFile);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out.size(), source.size());
  EXPECT_EQ(r.err.rfind("lzwconv: (standard input): bytes ", 0), 0u) << r.err;

  // An existing output stays without -f; -o names another.
  WriteFile(dir / "damaged", ToBytes("precious"));
  r = Run({"--recover", "damaged.lzw"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "lzwconv: damaged.lzw: damaged already exists; not overwritten (use -f to overwrite)\n");
  EXPECT_EQ(ReadFile(dir / "damaged"), ToBytes("precious"));
  r = Run({"--recover", "-f", "damaged.lzw"});
  // The file is written, yet the status is still 1 because a chunk was lost.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(ReadFile(dir / "damaged"), expected);
  r = Run({"--recover", "-o", "elsewhere", "damaged.lzw"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(ReadFile(dir / "elsewhere"), expected);

  // A name that gives no restored name, and a container that is not there.
  std::filesystem::rename(dir / "damaged.lzw", dir / "download.bin");
  // The first name fails before any recovery, and the second must still be tried.
  r = Run({"--recover", "download.bin", "missing.lzw"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "lzwconv: download.bin: name does not end in .lzw: give -c or -o to recover it\n"
            "lzwconv: missing.lzw: LZW file not found (No such file or directory)\n");
  // Neither failed name may leave a file behind.
  EXPECT_EQ(dir.List(),
            (std::vector<std::string>{"a.txt.LZW", "damaged", "download.bin", "elsewhere"}));
}

}  // namespace
}  // namespace lzw::testing
