// The lzwconv program as a user meets it: directions, messages, exit codes,
// refusals to overwrite, test and list modes, and failures of the disk.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "run_program.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"

namespace lzw::testing {
namespace {

// Runs the lzwconv program inside a scratch directory and checks its exit status, its exact
// messages and the files it leaves. A typical test writes inputs, calls Run to make a container,
// then calls Run again to restore, test or list that container. The framework builds a new fixture
// for each test, so tests share no files and may run in any order. Within one test the directory
// persists between runs, so the removals and renames in between matter: they decide whether an
// output already exists and would be refused.
class CliTest : public ::testing::Test {
 protected:
  // The program gets the scratch directory to work in, so tests pass bare names here but go
  // through dir when they touch the files themselves.
  ProgramResult Run(const std::vector<std::string>& args) {
    return RunProgram(LZWCONV_PROGRAM, args, dir.path().string());
  }
  ScratchDir dir;
  // The length is repeated as a literal in the list and verbose tests (300000, and 301000 in the
  // totals), so changing it means changing those too.
  const Bytes text = datagen::Generate(datagen::Kind::Text, 300000, 5);
};

TEST_F(CliTest, CompressesThenRestoresByteForByte) {
  WriteFile(dir / "report.txt", text);
  ProgramResult r = Run({"report.txt"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "lzwconv: report.txt: Done!\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find('\r'), std::string::npos);  // no bar when stderr is no terminal
  // Moved aside so that the name is free: the restore writes to report.txt, the container's name
  // without ".LZW", and would be refused if that file were still there.
  std::filesystem::rename(dir / "report.txt", dir / "original.txt");
  r = Run({"report.txt.LZW"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "lzwconv: report.txt.LZW: Done!\n");
  EXPECT_EQ(ReadFile(dir / "report.txt"), text);
}

TEST_F(CliTest, ExitCodeIsOneWhenAnyFileFails) {
  WriteFile(dir / "a", text);
  // The failures come after a success and one after the other, which shows that a bad file neither
  // stops the run nor is forgotten in the status. The name also picks the wording: "gone.lzw" is
  // reported as a missing container, "missing" as a missing source.
  const ProgramResult r = Run({"a", "missing", "gone.lzw"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "lzwconv: a: Done!\n"
            "lzwconv: missing: Source file not found (No such file or directory)\n"
            "lzwconv: gone.lzw: LZW file not found (No such file or directory)\n");
  // The two failed names have left nothing behind, not even an empty output.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"a", "a.LZW"}));
}

TEST_F(CliTest, KeepsAnExistingOutputUnlessForced) {
  WriteFile(dir / "a", text);
  // Recognisable bytes that are no container, so both a refusal and an overwrite can be told from
  // the content.
  WriteFile(dir / "a.LZW", ToBytes("precious"));
  ProgramResult r = Run({"a"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("a.LZW already exists"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir / "a.LZW"), ToBytes("precious"));
  // A refusal has to leave the source alone as well as the output.
  EXPECT_EQ(ReadFile(dir / "a"), text);

  r = Run({"-f", "a"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(ReadFile(dir / "a.LZW"), ToBytes("precious"));

  // The same for a restore over an existing file.
  WriteFile(dir / "a", ToBytes("newer"));
  // Here "a" is the destination. Its "newer" content must survive this run and give way to the
  // full text in the forced one below.
  r = Run({"a.LZW"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(ReadFile(dir / "a"), ToBytes("newer"));
  r = Run({"--force", "a.LZW"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "a"), text);
}

TEST_F(CliTest, QuietPrintsOnlyFailures) {
  WriteFile(dir / "a", text);
  const ProgramResult r = Run({"-q", "a", "nothing.LZW"});
  EXPECT_EQ(r.exitCode, 1);
  // An exact match, so a "Done!" line for "a" would fail the test although that file converts
  // well.
  EXPECT_EQ(r.err, "lzwconv: nothing.LZW: LZW file not found (No such file or directory)\n");
}

TEST_F(CliTest, TestModeChecksEveryChunkAndWritesNothing) {
  WriteFile(dir / "a", text);
  ASSERT_EQ(Run({"a"}).exitCode, 0);
  // With the source gone, anything that -t restored by mistake would show up in the directory
  // listing below.
  std::filesystem::remove(dir / "a");
  ProgramResult r = Run({"-t", "a.LZW"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "lzwconv: a.LZW: Done!\n");

  Bytes damaged = *ReadFile(dir / "a.LZW");
  // XOR with a value other than zero is sure to change the byte, here the one at offset 14 + 929 +
  // 100 = 1043. Damage this far in is found only if the check goes on past the first chunk.
  damaged[14 + 929 + 100] ^= 0x5A;  // inside the second chunk
  WriteFile(dir / "b.LZW", damaged);
  // The sound container goes first, so the error can be pinned on the damaged copy.
  r = Run({"-t", "a.LZW", "b.LZW"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "lzwconv: a.LZW: Done!\nlzwconv: b.LZW: LZW decompress error\n");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.LZW", "b.LZW"}));

  // A name with no "." has no destination name, which -t does not need.
  std::filesystem::rename(dir / "a.LZW", dir / "plain");
  r = Run({"-t", "plain"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "lzwconv: plain: Done!\n");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"b.LZW", "plain"}));
}

TEST_F(CliTest, ContainerNamedOnlyByItsExtensionIsNotCalledAFolderThatExists) {
  // sub/.LZW restores to "sub/", the folder itself: the restore's own
  // message, and the folder is left as it was.
  WriteFile(dir / "a", text);
  ASSERT_EQ(Run({"a"}).exitCode, 0);
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::rename(dir / "a.LZW", dir / "sub/.LZW");
  // One run without force and one with it: -q still prints failures, and -f does not turn the
  // folder into something that can be replaced.
  for (const char* flag : {"-q", "-f"}) {
    SCOPED_TRACE(flag);
    const ProgramResult r = Run({flag, "sub/.LZW"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "lzwconv: sub/.LZW: Error creating destination file\n");
    std::vector<std::string> inSub;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "sub")) {
      inSub.push_back(entry.path().filename().string());
    }
    // The container is still there and is alone, so the failed restore left no temporary file
    // beside it.
    EXPECT_EQ(inSub, std::vector<std::string>{".LZW"});
  }
}

TEST_F(CliTest, ListsContainers) {
  WriteFile(dir / "a", text);
  ASSERT_EQ(Run({"a"}).exitCode, 0);
  // Read from the disk and not written as a number, so the test does not depend on how well the
  // text compresses.
  const auto size = std::filesystem::file_size(dir / "a.LZW");
  WriteFile(dir / "bad.lzw", ToBytes("SR not a container"));
  const ProgramResult r = Run({"-l", "a.LZW", "bad.lzw"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("chunks"), std::string::npos);
  // The blanks on both sides make this match a whole column and not part of a longer number.
  EXPECT_NE(r.out.find(" 300000 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(std::to_string(size)), std::string::npos) << r.out;
  // The table goes to standard output and the failure to standard error, so one bad container does
  // not spoil the listing of the good one.
  EXPECT_EQ(r.err, "lzwconv: bad.lzw: Wrong file format\n");
}

TEST_F(CliTest, UsageErrorsExitWithTwo) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"-x", "a"}, {"-t", "-l", "a"}}) {
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--help"), std::string::npos);
  }
  EXPECT_EQ(Run({"--help"}).exitCode, 0);
  const ProgramResult version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // rfind with position 0 can match only at the very start, so this tests that the output begins
  // with "lzwconv ".
  EXPECT_EQ(version.out.rfind("lzwconv ", 0), 0u);
}

TEST_F(CliTest, NotARegularFileCannotBeOpened) {
  std::filesystem::create_directory(dir / "folder");
  // A folder whose name ends in .lzw gets the container's message, as the name is what decides the
  // direction.
  std::filesystem::create_directory(dir / "folder.lzw");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  // Nothing writes to the pipe, so an ordinary blocking open would wait for ever. The run has to
  // come back with a refusal.
  const ProgramResult r = Run({"folder", "folder.lzw", "pipe"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "lzwconv: folder: Source file not found (Is a directory)\n"
            "lzwconv: folder.lzw: LZW file not found (Is a directory)\n"
            "lzwconv: pipe: Source file not found (Not a regular file)\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "folder.LZW"));
  EXPECT_FALSE(std::filesystem::exists(dir / "pipe.LZW"));
}

TEST_F(CliTest, PathsLongerThanTheWindowsBox) {
  // The window's path box holds 254 characters; the command line takes any
  // path the file system does.
  std::string relative;
  for (int i = 0; i < 6; ++i) {
    relative += std::string(60, static_cast<char>('a' + i)) + "/";
    // Makes one level at a time: create_directory needs the parent, which the previous pass has
    // made.
    std::filesystem::create_directory(dir / relative);
  }
  const std::string name = relative + "with spaces \xC3\xA9.txt";
  WriteFile(dir / name, text);
  // Six folders of 61 characters make 366, and the file name adds 18 bytes: 384. The scratch
  // directory's own path brings it past 400, and this stops the test if it does not.
  ASSERT_GT((dir / name).size(), 400u);
  EXPECT_EQ(Run({name}).exitCode, 0);
  // Frees the name, since the restore below is run without -f.
  std::filesystem::remove(dir / name);
  EXPECT_EQ(Run({name + ".LZW"}).exitCode, 0);
  EXPECT_EQ(ReadFile(dir / name), text);
}

TEST_F(CliTest, VerboseGivesSizesAndRatio) {
  WriteFile(dir / "a", text);
  ProgramResult r = Run({"-v", "a"});
  ASSERT_EQ(r.exitCode, 0);
  const auto packed = std::filesystem::file_size(dir / "a.LZW");
  char ratio[32];
  // The ratio is the text's size over the container's, with three decimals: a container of 100000
  // bytes would give 3.000.
  std::snprintf(ratio, sizeof ratio, "%.3f", 300000.0 / static_cast<double>(packed));
  EXPECT_EQ(r.err, "lzwconv: a: Done! 300000 -> " + std::to_string(packed) + " bytes, ratio " +
                       ratio + ", a.LZW\n");
  // Both modes leave "a" alone, so its presence does not get them refused. The sizes now run from
  // container to text, yet the ratio is the same as before, and no output name follows because no
  // file is written.
  for (const auto& args : {std::vector<std::string>{"-v", "-dc", "a.LZW"},
                           std::vector<std::string>{"-tv", "a.LZW"}}) {
    r = Run(args);
    EXPECT_EQ(r.err, "lzwconv: a.LZW: Done! " + std::to_string(packed) +
                         " -> 300000 bytes, ratio " + ratio + "\n");
  }
}

TEST_F(CliTest, ListWithTotals) {
  WriteFile(dir / "a", text);
  WriteFile(dir / "b", Bytes(1000, 7));
  ASSERT_EQ(Run({"a", "b"}).exitCode, 0);
  const ProgramResult r = Run({"-l", "a.LZW", "b.LZW"});
  EXPECT_EQ(r.exitCode, 0);
  // Splits the listing at line feeds and is called on the spot. "x\ny\n" gives "x" and "y"; text
  // after the last line feed would be dropped.
  const auto lines = [](const std::string& out) {
    std::vector<std::string> found;
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
      found.push_back(out.substr(at, end - at));
    }
    return found;
  }(r.out);
  // A heading, two containers and the totals. Fatal on failure, because lines[3] is read next.
  ASSERT_EQ(lines.size(), 4u) << r.out;
  const auto total = std::filesystem::file_size(dir / "a.LZW") + std::filesystem::file_size(dir / "b.LZW");
  // 300000 bytes of text and 1000 bytes from "b".
  EXPECT_NE(lines[3].find(" 301000 "), std::string::npos) << lines[3];
  const std::string totalText = std::to_string(total);
  EXPECT_NE(lines[3].find(totalText), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find("(totals)"), std::string::npos) << lines[3];
  // One container: no totals.
  EXPECT_EQ(Run({"-l", "a.LZW"}).out.find("(totals)"), std::string::npos);
}

TEST_F(CliTest, RecursiveConvertsEachFileByItsName) {
  std::filesystem::create_directories(dir / "top/sub");
  WriteFile(dir / "top/one", text);
  WriteFile(dir / "top/sub/two", text);
  ASSERT_EQ(Run({"top/sub/two"}).exitCode, 0);
  // Only two.LZW stays in the folder, so the recursive run has one plain file to compress and one
  // container to restore.
  std::filesystem::rename(dir / "top/sub/two", dir / "kept");
  // The target is relative to the link's own folder, so it leads to top/one, a real file that
  // could be converted if links were followed.
  std::filesystem::create_symlink("../one", dir / "top/sub/link");  // not followed
  ProgramResult r = Run({"-r", "top"});
  // A link is named as it is passed over, which makes the status 2.
  EXPECT_EQ(r.exitCode, 2) << r.err;
  // The exact text also fixes the order, and shows that the one.LZW made during this run is not
  // picked up and restored again.
  EXPECT_EQ(r.err,
            "lzwconv: top/one: Done!\n"
            "lzwconv: top/sub/link: symbolic link not followed; skipped\n"
            "lzwconv: top/sub/two.LZW: Done!\n");
  EXPECT_EQ(ReadFile(dir / "top/sub/two"), text);
  EXPECT_TRUE(std::filesystem::exists(dir / "top/one.LZW"));
  EXPECT_FALSE(std::filesystem::exists(dir / "top/sub/link.LZW"));
  // -t looks only at the containers.
  r = Run({"-rt", "top"});
  // The plain files are passed over in silence, and so is the link, which was named in the run
  // before.
  EXPECT_EQ(r.err, "lzwconv: top/one.LZW: Done!\nlzwconv: top/sub/two.LZW: Done!\n");
}

// The edges a user meets: containers one after another, bytes after a
// container, -dcf on what is not a container, output that cannot be
// written, names with control characters in every message. Each case runs
// from a file and from a pipe where it reads one.
TEST_F(CliTest, Edges) {
  WriteFile(dir / "a", text);
  const Bytes other = datagen::Generate(datagen::Kind::Random, 5000, 7);
  WriteFile(dir / "b", other);
  ASSERT_EQ(Run({"-q", "a", "b"}).exitCode, 0);
  const Bytes a = ReadFile(dir / "a.LZW").value();
  const Bytes b = ReadFile(dir / "b.LZW").value();
  WriteFile(dir / "empty", {});
  ASSERT_EQ(Run({"-q", "empty"}).exitCode, 0);
  const Bytes empty = ReadFile(dir / "empty.LZW").value();
  // Takes pointers because an initializer list of Bytes would copy each part before it is joined.
  const auto joined = [](std::initializer_list<const Bytes*> parts) {
    Bytes out;
    for (const Bytes* part : parts) out.insert(out.end(), part->begin(), part->end());
    return out;
  };
  const Bytes garbage = ToBytes("not a container at all");
  struct Case {
    const char* name;
    Bytes input;
    std::vector<std::string> args;  // then the file's name, or none for the pipe
    int exitCode;
    // A "|" inside the text stands for the start of a further message, and the loop below puts the
    // prefix there.
    std::string said;  // after "lzwconv: NAME: " on each line
    Bytes out;
  };
  const std::vector<Case> cases = {
      {"two containers one after the other", joined({&a, &b}), {"-dc"}, 0, "Done!\n",
       joined({&text, &other})},
      {"an empty container between two", joined({&a, &empty, &b}), {"-dc"}, 0, "Done!\n",
       joined({&text, &other})},
      {"bytes after a container", joined({&a, &garbage}), {"-dc"}, 2,
       "Done!\n|bytes after the container ignored\n", text},
      {"-t says so too", joined({&a, &garbage}), {"-t"}, 2,
       "Done!\n|bytes after the container ignored\n", {}},
      {"-t of two containers", joined({&a, &b}), {"-t"}, 0, "Done!\n", {}},
      {"-dcf passes a plain file through", garbage, {"-dcf"}, 0, "Done!\n", garbage},
      {"-dcf passes nothing through as nothing", {}, {"-dcf"}, 0, "Done!\n", {}},
      {"-dcf restores a container all the same", a, {"-dcf"}, 0, "Done!\n", text},
      {"-dc without -f refuses a plain file", garbage, {"-dc"}, 1, "Wrong file format\n", {}},
  };
  for (const Case& c : cases) {
    // Each case goes through both doors, as a pipe cannot be rewound or measured beforehand the
    // way a file can.
    for (const bool piped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (piped ? ", piped" : ", from a file"));
      WriteFile(dir / "in.lzw", c.input);
      // A copy, so that the file name added for one way of running does not stay in the case for
      // the other.
      std::vector<std::string> args = c.args;
      if (!piped) args.push_back("in.lzw");
      const ProgramResult r = piped ? RunPiped(LZWCONV_PROGRAM, args, dir.path().string(), c.input)
                                    : Run(args);
      EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
      std::string said = c.said;
      const std::string prefix = piped ? "lzwconv: (standard input): " : "lzwconv: in.lzw: ";
      // From a file, "Done!\n|bytes after the container ignored\n" becomes "Done!\nlzwconv:
      // in.lzw: bytes after the container ignored\n". Neither prefix contains "|", so the search
      // cannot find its own replacement and the loop ends.
      for (std::size_t at = 0; (at = said.find('|', at)) != std::string::npos;) {
        said.replace(at, 1, prefix);
      }
      EXPECT_EQ(r.err, prefix + said);
      // EXPECT_TRUE with the size as its message, since EXPECT_EQ would print hundreds of
      // thousands of bytes on a mismatch.
      EXPECT_TRUE(r.out == std::string(c.out.begin(), c.out.end())) << r.out.size();
    }
  }

  // What the program prints itself, when standard output cannot take it.
  RunSetup full;
  // On Linux each write to /dev/full fails with "No space left on device". It is put in place of
  // the child's descriptor 1, so the test's own output is untouched.
  full.inChild = [] { ::dup2(::open("/dev/full", O_WRONLY), 1); };
  // The element type is deduced from the first entry, which is why that one alone spells it out.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"--version"}, {"-l", "a.LZW"}}) {
    SCOPED_TRACE(args[0]);
    const ProgramResult r = RunProgram(LZWCONV_PROGRAM, args, dir.path().string(), full);
    // The requests themselves are valid, so the status of 1 comes from the failed write alone.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "lzwconv: error writing standard output (No space left on device)\n");
  }

  // A name with control characters shows them as "?" in every message.
  WriteFile(dir / "odd\nname", text);
  // The output is already there on purpose: the refusal names both the source and the output, so
  // one message shows the replacement in both places.
  WriteFile(dir / "odd\nname.LZW", ToBytes("kept"));
  const ProgramResult r = Run({"odd\nname"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "lzwconv: odd?name: odd?name.LZW already exists; not overwritten (use -f to overwrite)\n");
}

}  // namespace
}  // namespace lzw::testing
