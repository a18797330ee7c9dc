// A container through a pipe gives what the same container gives as a
// file: the restored bytes on standard output, the message and the exit
// status of -dc, -t and -l, for every damaged and hostile container that
// the other suites hold, the restore fuzzer's seeds, and a few made here.
// Containers longer than what a pipe's input is held to are restored as
// they come: for them the message and status are the file's, and so are
// the bytes wherever the container holds no damage.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "container/format/format.h"
#include "reliability/damaged_containers.h"
#include "run_program.h"
#include "support/datagen.h"
#include "support/hostile_containers.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"

namespace lzw::testing {
namespace {

namespace fs = std::filesystem;

using Named = std::pair<std::string, Bytes>;

void PutHeader(Bytes& container, const ContainerHeader& header) {
  const HeaderBytes bytes = EncodeHeader(header);
  std::copy(bytes.begin(), bytes.end(), container.begin());
}

std::vector<Named> Containers() {
  std::vector<Named> out;
  const damaged::Real& real = damaged::RealContainer();
  for (const damaged::Case& c : damaged::Cases()) {
    Bytes container = real.container;
    c.damage(container);
    out.emplace_back(c.name, std::move(container));
  }

  namespace hostile = testing::hostile;
  const hostile::RunChunk run = hostile::FullRunChunk();
  out.emplace_back("run chunks claiming a byte each",
                   hostile::LayOut(hostile::RunChunksClaiming(40, 1)));
  out.emplace_back("one long chunk claiming 100 bytes",
                   hostile::LayOut(hostile::LongChunkClaiming(20, 100)));
  out.emplace_back("several blocks in a chunk, claimed truly",
                   hostile::LayOut(hostile::LongChunkClaiming(3, 3 * run.covers)));
  out.emplace_back("chained strings, true totals",
                   hostile::LayOut(hostile::ChainedStaleChunks(30)));
  hostile::Chunks claimingOne = hostile::ChainedStaleChunks(30);
  for (std::uint32_t i = 0; i < 30; ++i) claimingOne.totals[i] = i + 1;
  out.emplace_back("chained strings claiming a byte each", hostile::LayOut(claimingOne));

  {
    // The table's offset inside the first chunk, its count as it was.
    Bytes container = real.container;
    ContainerHeader header = DecodeHeader(container.data());
    header.TableOffset = kHeaderSize + 16;
    PutHeader(container, header);
    out.emplace_back("table inside chunk 0", std::move(container));
  }
  {
    // A header alone that claims a vast table far away, and the same with
    // a megabyte of zeros after it.
    Bytes container(kHeaderSize);
    ContainerHeader header;
    header.ChunkCount = 400'000'000;
    header.TableOffset = 0xF0000000u;
    header.SourceSize = 12;
    PutHeader(container, header);
    out.emplace_back("header claiming a vast table", container);
    container.resize(container.size() + (1 << 20), 0);
    out.emplace_back("header claiming a vast table, zeros after", std::move(container));
  }
  {
    Bytes container = real.container;
    container.resize(container.size() + 3000, 0x20);
    out.emplace_back("bytes after the table", std::move(container));
  }

  for (const auto& entry : fs::directory_iterator(LZWCONV_RESTORE_CORPUS)) {
    out.emplace_back("seed " + entry.path().filename().string(),
                     ReadFile(entry.path().string()).value());
  }
  return out;
}

// What a run says, without the name it gives the input.
std::string Said(const std::string& err, const std::string& name) {
  std::string out = err;
  const std::string prefix = "lzwconv: " + name + ": ";
  for (std::size_t at = 0; (at = out.find(prefix, at)) != std::string::npos;) {
    out.replace(at, prefix.size(), "lzwconv: ");
  }
  return out;
}

// The list's line, without the name column.
std::string Listed(const std::string& out, const std::string& name) {
  const std::size_t at = out.rfind(name);
  return at == std::string::npos ? out : out.substr(0, at);
}

// `bytesToo`: the restored bytes must be the same too. `actions`: -dc, and
// -t and -l when `all`.
void ExpectTheSameBothWays(const ScratchDir& dir, const Named& c, bool bytesToo, bool all = true) {
  SCOPED_TRACE(c.first);
  WriteFile(dir / "x.lzw", c.second);
  const std::vector<const char*> actions =
      all ? std::vector<const char*>{"-dc", "-t", "-l"} : std::vector<const char*>{"-dc"};
  for (const char* action : actions) {
    SCOPED_TRACE(action);
    const ProgramResult file = RunProgram(LZWCONV_PROGRAM, {action, "x.lzw"}, dir.path().string());
    const ProgramResult piped = RunPiped(LZWCONV_PROGRAM, {action}, dir.path().string(), c.second);
    EXPECT_EQ(piped.exitCode, file.exitCode);
    EXPECT_EQ(Said(piped.err, "(standard input)"), Said(file.err, "x.lzw"));
    if (std::string(action) == "-l") {
      EXPECT_EQ(Listed(piped.out, "(standard input)"), Listed(file.out, "x.lzw"));
    } else if (bytesToo) {
      EXPECT_EQ(piped.out.size(), file.out.size());
      EXPECT_TRUE(piped.out == file.out);
    }
  }
}

TEST(PipeParity, EveryHostileAndDamagedContainerAsTheFile) {
  ScratchDir dir;
  for (const Named& c : Containers()) {
    // The fuzzer's seeds are many: -dc says for them what -t would.
    ExpectTheSameBothWays(dir, c, true, c.first.rfind("seed ", 0) != 0);
  }
}

// Longer than a pipe's input is held to: restored chunk by chunk as it
// comes, and checked against the table at the end. Where the table finds
// fault, or is not whole, the chunks before have been written by then:
// standard output may hold more than the file form's, the message is the
// same.
TEST(PipeParity, LongContainersAsTheFile) {
  ScratchDir dir;
  WriteFile(dir / "long", datagen::Generate(datagen::Kind::Random, 20 << 20, 41));
  ASSERT_EQ(RunProgram(LZWCONV_PROGRAM, {"long"}, dir.path().string()).exitCode, 0);
  const Bytes good = ReadFile(dir / "long.LZW").value();
  ASSERT_GT(good.size(), std::size_t{17} << 20);
  const ContainerHeader header = DecodeHeader(good.data());
  ExpectTheSameBothWays(dir, {"whole", good}, true);

  Bytes cut(good.begin(), good.end() - 5);
  ExpectTheSameBothWays(dir, {"table cut short", cut}, false);
  Bytes flipped = good;
  flipped[good.size() / 2] ^= 0x5A;
  ExpectTheSameBothWays(dir, {"a chunk damaged in the middle", flipped}, false);
  Bytes claim = good;
  const std::size_t entry = header.TableOffset + kEntrySize * (header.ChunkCount / 2) + 4;
  claim[entry] ^= 1;
  ExpectTheSameBothWays(dir, {"a total wrong in the middle", claim}, false);
}

}  // namespace
}  // namespace lzw::testing
