// The command line in a pipeline: standard input and output (through a
// FIFO, as a pipe from another program), -c, -d, -z and -o. A pipe gives
// the same bytes and the same messages as the file-to-file road, a container
// never goes to a terminal, and the input always stays.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"

namespace lzw::testing {
namespace {

namespace fs = std::filesystem;

class PipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);  // a writer whose reader stopped early
    WriteFile(dir / "f", text);
    ASSERT_EQ(Lzwconv({"f"}).exitCode, 0);
    container = ReadFile(dir / "f.LZW").value();
    fs::rename(dir / "f.LZW", dir / "c.LZW");
  }

  ProgramResult Lzwconv(const std::vector<std::string>& args, const RunSetup& setup = {}) {
    return RunProgram(LZWCONV_PROGRAM, args, dir.path().string(), setup);
  }

  // Runs lzwconv with `bytes` coming down a pipe into its standard input.
  ProgramResult Piped(const std::vector<std::string>& args, const Bytes& bytes,
                      RunSetup setup = {}) {
    return RunPiped(LZWCONV_PROGRAM, args, dir.path().string(), bytes, &taken, std::move(setup));
  }

  ScratchDir dir;
  const Bytes text = datagen::Generate(datagen::Kind::Text, 400000, 9);
  Bytes container;
  std::size_t taken = 0;  // bytes the last Piped run let into the pipe
};

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST_F(PipeTest, SameBytesAsFiles) {
  ProgramResult r = Piped({}, text);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "lzwconv: (standard input): Done!\n");
  EXPECT_TRUE(r.out == AsText(container));

  r = Piped({"-d"}, container);
  EXPECT_EQ(r.err, "lzwconv: (standard input): Done!\n");
  EXPECT_TRUE(r.out == AsText(text));

  r = Piped({"-t", "-"}, container);
  EXPECT_EQ(r.err, "lzwconv: (standard input): Done!\n");
  EXPECT_EQ(r.out, "");

  r = Lzwconv({"-dc", "c.LZW"});
  EXPECT_EQ(r.err, "lzwconv: c.LZW: Done!\n");
  EXPECT_TRUE(r.out == AsText(text));

  r = Lzwconv({"--stdout", "f"});
  EXPECT_EQ(r.err, "lzwconv: f: Done!\n");
  EXPECT_TRUE(r.out == AsText(container));

  // Standard input that is a file is read where it is.
  RunSetup fromFile;
  fromFile.input = dir / "c.LZW";
  r = Lzwconv({"-d", "-"}, fromFile);
  EXPECT_TRUE(r.out == AsText(text));

  r = Piped({"-d", "-o", "restored"}, container);
  EXPECT_EQ(r.err, "lzwconv: (standard input): Done!\n");
  EXPECT_EQ(ReadFile(dir / "restored"), text);
  // The inputs stay; nothing else appears.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"c.LZW", "f", "restored"}));
  EXPECT_EQ(ReadFile(dir / "c.LZW"), container);
}

TEST_F(PipeTest, SameMessagesAsFiles) {
  Bytes damaged = container;
  damaged[14 + 929 + 100] ^= 0x5A;  // inside the second chunk
  WriteFile(dir / "damaged.LZW", damaged);
  struct Case {
    const char* name;
    Bytes input;
    std::string message;
  };
  const Bytes garbage(4 << 20, 0x41);
  for (const Case& c : std::vector<Case>{
           {"damaged chunk", damaged, "LZW decompress error"},
           {"not a container (it is not read to its end)", garbage, "Wrong file format"},
           {"short header", ToBytes("RS\x01"), "LZW file read error"},
           {"empty pipe", {}, "LZW file read error"},
           {"table cut off", Bytes(container.begin(), container.end() - 3), "LZW file read error"}}) {
    SCOPED_TRACE(c.name);
    const ProgramResult piped = Piped({"-dc"}, c.input);
    EXPECT_EQ(piped.exitCode, 1);
    EXPECT_EQ(piped.err, "lzwconv: (standard input): " + c.message + "\n");
    WriteFile(dir / "x.lzw", c.input);
    const ProgramResult file = Lzwconv({"-t", "x.lzw"});
    EXPECT_EQ(file.err, "lzwconv: x.lzw: " + c.message + "\n");
  }
  // What does not begin like a container is taken no further than its
  // header (the pipe itself holds some more).
  constexpr std::size_t kPipeSlack = 1 << 20;
  Piped({"-dc"}, garbage);
  EXPECT_LT(taken, kPipeSlack);

  // An empty source is a source like any other.
  const ProgramResult empty = Piped({}, {});
  EXPECT_EQ(empty.exitCode, 0);
  WriteFile(dir / "empty", {});
  ASSERT_EQ(Lzwconv({"empty"}).exitCode, 0);
  EXPECT_TRUE(empty.out == AsText(ReadFile(dir / "empty.LZW").value()));
}

TEST_F(PipeTest, DirectionsWhateverTheName) {
  WriteFile(dir / "download.bin", container);
  ProgramResult r = Lzwconv({"-d", "download.bin"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "lzwconv: download.bin: name does not end in .lzw: give -c or -o to restore it\n");
  r = Lzwconv({"-d", "-o", "download", "download.bin"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "download"), text);
  r = Lzwconv({"-dc", "download.bin"});
  EXPECT_TRUE(r.out == AsText(text));

  WriteFile(dir / "notes.lzw", text);
  r = Lzwconv({"-z", "notes.lzw"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "lzwconv: notes.lzw: Done!\n");
  EXPECT_EQ(ReadFile(dir / "notes.lzw.LZW"), container);

  // -o names the output; an existing one needs -f, and the input itself is
  // never it.
  r = Lzwconv({"-o", "download", "c.LZW"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "lzwconv: c.LZW: download already exists; not overwritten (use -f to overwrite)\n");
  r = Lzwconv({"-f", "-o", "f", "f"});
  EXPECT_EQ(r.err, "lzwconv: f: Error creating LZW file\n");
  EXPECT_EQ(ReadFile(dir / "f"), text);

  // Back-to-back containers on standard output could not be restored.
  EXPECT_EQ(Lzwconv({"-c", "f", "notes.lzw.LZW", "download"}).exitCode, 2);
}

// Only a container bound for an output that cannot go back over what it
// wrote (a pipe, a device, a file opened to append) is put together in a
// scratch file first; every other pipe works with TMPDIR pointing nowhere,
// and a failure there names the folder.
TEST_F(PipeTest, ScratchFilesOnlyWhereTheEndsNeedThem) {
  const auto nowhere = [](std::function<void()> more = {}) {
    RunSetup setup;
    setup.inChild = [more] {
      ::setenv("TMPDIR", "/nonexistent-lzwconv", 1);
      if (more) more();
    };
    return setup;
  };
  const Bytes longSource = datagen::Generate(datagen::Kind::Random, 18 << 20, 21);
  WriteFile(dir / "long", longSource);
  ASSERT_EQ(Lzwconv({"long"}).exitCode, 0);
  const Bytes longContainer = ReadFile(dir / "long.LZW").value();

  ProgramResult r = Piped({"-c"}, text, nowhere());
  EXPECT_EQ(r.err, "lzwconv: (standard input): Done!\n");
  EXPECT_TRUE(r.out == AsText(container));
  r = Piped({"-c"}, longSource, nowhere());
  EXPECT_EQ(r.err, "lzwconv: (standard input): Done!\n");
  EXPECT_TRUE(r.out == AsText(longContainer));
  r = Piped({"-o", "p.LZW"}, longSource, nowhere());
  EXPECT_EQ(r.err, "lzwconv: (standard input): Done!\n");
  EXPECT_EQ(ReadFile(dir / "p.LZW"), longContainer);
  for (const Bytes* packed : {static_cast<const Bytes*>(&container), &longContainer}) {
    r = Piped({"-dc"}, *packed, nowhere());
    EXPECT_EQ(r.err, "lzwconv: (standard input): Done!\n");
    EXPECT_EQ(r.out.size(), packed == &container ? text.size() : longSource.size());
    r = Piped({"-t"}, *packed, nowhere());
    EXPECT_EQ(r.err, "lzwconv: (standard input): Done!\n");
    r = Piped({"-l"}, *packed, nowhere());
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }

  const std::string failed =
      "Error creating LZW file (No such file or directory, in /nonexistent-lzwconv, where a "
      "container bound for a pipe or a device is put together)\n";
  r = Lzwconv({"-c", "f"}, nowhere([] { ::dup2(::open("/dev/null", O_WRONLY), 1); }));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "lzwconv: f: " + failed);
  const std::string appended = dir / "appended";
  r = Lzwconv({"-c", "f"}, nowhere([appended] {
                ::dup2(::open(appended.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644), 1);
              }));
  EXPECT_EQ(r.err, "lzwconv: f: " + failed);
  // Where it can, the container goes to a file opened to append after what
  // it holds.
  WriteFile(dir / "appended", ToBytes("before"));
  r = Lzwconv({"-c", "f"}, RunSetup{"/dev/null", [appended] {
                ::dup2(::open(appended.c_str(), O_WRONLY | O_APPEND), 1);
              }});
  EXPECT_EQ(r.err, "lzwconv: f: Done!\n");
  Bytes expected = ToBytes("before");
  expected.insert(expected.end(), container.begin(), container.end());
  EXPECT_EQ(ReadFile(dir / "appended"), expected);
}

TEST_F(PipeTest, FullStandardOutput) {
  RunSetup full;
  full.inChild = [] { ::dup2(::open("/dev/full", O_WRONLY), 1); };
  ProgramResult r = Lzwconv({"-c", "f"}, full);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "lzwconv: f: Error writing LZW file (No space left on device)\n");
  // On several threads the restored bytes are written by a thread of their
  // own; the reason is the same.
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    r = Lzwconv({"-T", threads, "-dc", "c.LZW"}, full);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "lzwconv: c.LZW: Error writing destination file (No space left on device)\n");
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"c.LZW", "f"}));
}

TEST_F(PipeTest, Terminals) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  RunSetup toTerminal;
  toTerminal.inChild = [&] { ::dup2(::open(terminal.c_str(), O_RDWR), 1); };
  ProgramResult r = Lzwconv({"-c", "f"}, toTerminal);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "lzwconv: f: a container is not written to a terminal "
                   "(redirect standard output, or use -o)\n");
  r = Lzwconv({}, toTerminal);
  EXPECT_EQ(r.exitCode, 1);

  RunSetup fromTerminal;
  fromTerminal.input = terminal;
  r = Lzwconv({"-d"}, fromTerminal);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "lzwconv: (standard input): not read from a terminal "
                   "(give a FILE, or redirect standard input)\n");
  ::close(master);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"c.LZW", "f"}));
}

}  // namespace
}  // namespace lzw::testing
