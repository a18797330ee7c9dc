// Bad input through the command line's doors: options, and paths that are
// empty, missing, directories, FIFOs, of the longest name the file system
// takes, with spaces and bytes that are not ASCII, or outputs that are not
// plain files. For each: the exit status, the message, and everything on
// disk afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"

namespace lzw::testing {
namespace {

namespace fs = std::filesystem;

// Every entry under the directory, by relative path: bytes of regular files,
// a mark for anything else.
std::map<std::string, std::string> Tree(const fs::path& root) {
  // An ordered map, so two walks of an unchanged tree compare equal whatever order the file system
  // hands the entries out in.
  std::map<std::string, std::string> out;
  // Directory symlinks are not descended into by default, so the walk stays under root even when a
  // case plants a link.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), root).string();
    // This asks about the entry itself, not what a link points at. The link to /dev/zero is
    // therefore noted as a link and its endless data is not read.
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      out[name] = "link to " + fs::read_symlink(it->path()).string();
    } else if (fs::is_regular_file(status)) {
      const Bytes bytes = ReadFile(it->path().string()).value();
      // Built from a byte range, so zero bytes are kept and a later comparison covers the whole
      // content.
      out[name] = std::string(bytes.begin(), bytes.end());
    } else {
      // A FIFO gets its mark without being opened, because opening one for reading waits for a
      // writer and would hang the test.
      out[name] = fs::is_directory(status) ? "<dir>" : "<other>";
    }
  }
  return out;
}

// Both tests write this same text, so a restored file can be compared with it directly.
const Bytes kText = datagen::Generate(datagen::Kind::Text, 20000, 4);
// This can exist as a source, but adding ".LZW" makes it four bytes too long, so creating the
// output is what has to fail.
const std::string kLongest(NAME_MAX, 'n');                 // the longest name there is
// With a NAME_MAX of 255 this is 251 bytes, and 251 + 4 is exactly the limit once ".LZW" is added.
const std::string kLongestThatFits(NAME_MAX - 4, 'm');     // room left for ".LZW"
// The space after \x01 is needed: a hex escape swallows all the hex digits that follow, and the
// "e" of "end" is one.
const std::string kOdd = "with spaces \xC3\xA9\xFF\xFE\x01 end";  // UTF-8, stray bytes, a control byte

// One row of the table. What setup makes is part of the "before" picture, so created lists just
// what the program itself adds.
struct Case {
  const char* name;
  std::function<void(const ScratchDir&)> setup;
  // Handed to the program as they are. Relative paths are looked up in the row's scratch
  // directory.
  std::vector<std::string> args;
  // In this table 2 stands for a usage error and also selects the looser check of the message in
  // EveryDoor.
  int exit;
  std::string err;                       // exactly, "" for anything on a usage error
  std::vector<std::string> created;      // entries that must appear, and no others
};

// Builds the table by value. The setups run after this function has returned, so the composed ones
// capture the helper lambdas with [=]; capturing by reference would leave them dangling.
std::vector<Case> Cases() {
  const auto file = [](std::string name) {
    // The name is copied into the inner lambda because the parameter is gone by the time the setup
    // is called.
    return [name](const ScratchDir& d) { WriteFile(d / name, kText); };
  };
  const auto fifo = [](std::string name) {
    // ASSERT_EQ needs a function that returns void. On failure it leaves just this lambda, and the
    // row is still run and checked.
    return [name](const ScratchDir& d) { ASSERT_EQ(::mkfifo((d / name).c_str(), 0600), 0); };
  };
  // Leaves the directory empty, so for these rows any entry found afterwards is a failure.
  const auto nothing = [](const ScratchDir&) {};
  // A real container: "abc" compressed.
  const auto container = [](std::string name) {
    return [name](const ScratchDir& d) {
      // The bytes are spelled out so that restoring can be tried without a compression run first,
      // under whatever name the row needs.
      WriteFile(d / name, FromHex("52 53 01 00 00 00 13 00 00 00 03 00 00 00 30 98 8C 70 10 0E 00 00 00 02 00 00 00"));
    };
  };
  // Where created is empty, the row also demands that a failed run leaves no partial output
  // behind. A row can fail and still create something: with {"a", "a"} the first pass writes
  // a.LZW, the second is refused because it exists, and the status is 1 with a.LZW kept.
  return {
      // Standard input here is /dev/null: an empty source.
      {"no arguments: standard input to standard output", nothing, {}, 0,
       "lzwconv: (standard input): Done!\n", {}},
      {"unknown short option", file("a"), {"-x", "a"}, 2, "", {}},
      {"unknown long option", file("a"), {"--bogus", "a"}, 2, "", {}},
      {"test and list together", file("a"), {"-t", "-l", "a"}, 2, "", {}},
      {"options but no file", nothing, {"-f", "-q"}, 0, "", {}},
      {"restoring an empty pipe", nothing, {"-d"}, 1,
       "lzwconv: (standard input): LZW file read error\n", {}},
      {"empty path", nothing, {""}, 1, "lzwconv: : Source file not found (No such file or directory)\n", {}},
      {"a lone dash is standard input", nothing, {"-"}, 0, "lzwconv: (standard input): Done!\n", {}},
      {"a file named -", file("-"), {"./-"}, 0, "lzwconv: ./-: Done!\n", {"-.LZW"}},
      {"-d on a name without .lzw", container("packed"), {"-d", "packed"}, 1,
       "lzwconv: packed: name does not end in .lzw: give -c or -o to restore it\n", {}},
      {"-o into a folder that is not there", file("a"), {"-o", "no/a.LZW", "a"}, 1,
       "lzwconv: a: Error creating LZW file (No such file or directory)\n", {}},
      {"-o onto a FIFO, forced", [=](const ScratchDir& d) { file("a")(d); fifo("out")(d); },
       {"-f", "-o", "out", "a"}, 1, "lzwconv: a: Error creating LZW file (Not a regular file)\n", {}},
      // A character device takes the output as it is, with -f or without.
      {"-o onto a device", file("a"), {"-o", "/dev/null", "a"}, 0, "lzwconv: a: Done!\n", {}},
      {"-o onto a device, forced", file("a"), {"-f", "-o", "/dev/null", "a"}, 0,
       "lzwconv: a: Done!\n", {}},
      {"restored onto a device", container("x.lzw"), {"-o", "/dev/null", "x.lzw"}, 0,
       "lzwconv: x.lzw: Done!\n", {}},
      {"-o onto a folder, forced", [=](const ScratchDir& d) { file("a")(d); fs::create_directory(d / "out"); },
       {"-f", "-o", "out", "a"}, 1, "lzwconv: a: Error creating LZW file (Is a directory)\n", {}},
      {"a line feed in a name", file("line\nfeed"), {"line\nfeed"}, 0, "lzwconv: line?feed: Done!\n",
       {"line\nfeed.LZW"}},
      {"-r on a folder that cannot be listed", nothing, {"-r", "missing"}, 1,
       "lzwconv: missing: Source file not found (No such file or directory)\n", {}},
      {"a name like an option after --", file("-f"), {"--", "-f"}, 0, "lzwconv: -f: Done!\n", {"-f.LZW"}},
      {"missing source", nothing, {"gone"}, 1, "lzwconv: gone: Source file not found (No such file or directory)\n", {}},
      {"missing container", nothing, {"gone.lzw"}, 1, "lzwconv: gone.lzw: LZW file not found (No such file or directory)\n", {}},
      {"directory as source", [](const ScratchDir& d) { fs::create_directory(d / "d"); },
       {"d"}, 1, "lzwconv: d: Source file not found (Is a directory)\n", {}},
      {"directory with a slash", [](const ScratchDir& d) { fs::create_directory(d / "d"); },
       {"d/"}, 1, "lzwconv: d/: Source file not found (Is a directory)\n", {}},
      {"directory as container", [](const ScratchDir& d) { fs::create_directory(d / "d.lzw"); },
       {"d.lzw"}, 1, "lzwconv: d.lzw: LZW file not found (Is a directory)\n", {}},
      {"FIFO as source", fifo("p"), {"p"}, 1, "lzwconv: p: Source file not found (Not a regular file)\n", {}},
      {"FIFO as container", fifo("p.lzw"), {"p.lzw"}, 1, "lzwconv: p.lzw: LZW file not found (Not a regular file)\n", {}},
      {"FIFO as container, tested", fifo("p.lzw"), {"-t", "p.lzw"}, 1, "lzwconv: p.lzw: LZW file not found (Not a regular file)\n", {}},
      {"FIFO as container, listed", fifo("p.lzw"), {"-l", "p.lzw"}, 1, "lzwconv: p.lzw: LZW file not found (Not a regular file)\n", {}},
      {"FIFO as the output, forced", [=](const ScratchDir& d) { file("a")(d); fifo("a.LZW")(d); },
       {"-f", "a"}, 1, "lzwconv: a: Error creating LZW file (Not a regular file)\n", {}},
      {"device as source", [](const ScratchDir& d) { fs::create_symlink("/dev/zero", d / "z"); },
       {"z"}, 1, "lzwconv: z: Source file not found (Not a regular file)\n", {}},
      // A regular file that reports 0 bytes and whose first read fails.
      {"a source whose reads fail past its measured size", nothing, {"-c", "/proc/self/mem"}, 1,
       "lzwconv: /proc/self/mem: Source file read error (Input/output error)\n", {}},
      {"name of the longest length", file(kLongest), {kLongest}, 1,
       "lzwconv: " + kLongest + ": Error creating LZW file (File name too long)\n", {}},
      {"name that just leaves room for .LZW", file(kLongestThatFits), {kLongestThatFits}, 0,
       "lzwconv: " + kLongestThatFits + ": Done!\n", {kLongestThatFits + ".LZW"}},
      {"path longer than the system takes", nothing, {std::string(5000, 'p')}, 1,
       "lzwconv: " + std::string(5000, 'p') + ": Source file not found (File name too long)\n", {}},
      // A control byte is shown as '?', so that every message stays one line.
      {"spaces and bytes that are not ASCII", file(kOdd), {kOdd}, 0,
       "lzwconv: with spaces \xC3\xA9\xFF\xFE? end: Done!\n",
       {kOdd + ".LZW"}},
      {"a container named only by its extension", container(".lzw"), {".lzw"}, 1,
       "lzwconv: .lzw: Error creating destination file\n", {}},
      {"the same in a directory", [=](const ScratchDir& d) {
         // The folder comes first, since the container is written inside it.
         fs::create_directory(d / "sub");
         // Taking ".lzw" off "sub/.lzw" leaves "sub/", a folder and not a file name, so even -f
         // cannot create the destination.
         container("sub/.lzw")(d);
       }, {"-f", "sub/.lzw"}, 1, "lzwconv: sub/.lzw: Error creating destination file\n", {}},
      {"the same file twice", file("a"), {"a", "a"}, 1,
       "lzwconv: a: Done!\nlzwconv: a: a.LZW already exists; not overwritten (use -f to overwrite)\n",
       {"a.LZW"}},
      {"output is a directory", [=](const ScratchDir& d) { file("a")(d); fs::create_directory(d / "a.LZW"); },
       {"-f", "a"}, 1, "lzwconv: a: Error creating LZW file (Is a directory)\n", {}},
      {"the same without -f", [=](const ScratchDir& d) { file("a")(d); fs::create_directory(d / "a.LZW"); },
       {"a"}, 1, "lzwconv: a: a.LZW already exists; not overwritten (use -f to overwrite)\n", {}},
      {"the container named only by its extension, without -f", [=](const ScratchDir& d) {
         // Without -f the folder "sub/" could be mistaken for an output that already exists; the
         // row expects the creation error instead of the overwrite refusal.
         fs::create_directory(d / "sub");
         container("sub/.LZW")(d);
       }, {"sub/.LZW"}, 1, "lzwconv: sub/.LZW: Error creating destination file\n", {}},
      {"a container without a dot, tested", container("packed"), {"-t", "packed"}, 0,
       "lzwconv: packed: Done!\n", {}},
  };
}

// Runs the table row by row: set up, take a picture of the tree, run the program, take another,
// strike out the expected new entries and require the rest to be unchanged. The checks are
// EXPECTs, so one bad row does not hide those after it.
TEST(BadInputTest, EveryDoor) {
  int tried = 0;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // A new directory for each row; otherwise an a.LZW left by one row would make the next be
    // refused.
    ScratchDir dir;
    c.setup(dir);
    // Taken after the setup and before the run, so a difference can come only from the program.
    const auto before = Tree(dir.path());
    const ProgramResult r = RunProgram(LZWCONV_PROGRAM, c.args, dir.path().string());
    EXPECT_EQ(r.exitCode, c.exit) << r.err;
    // The wording of a usage error is left open, and it just has to point the user to --help.
    if (c.exit == 2) {
      EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    } else {
      // The whole of standard error is compared, so an extra line fails as surely as a wrong one.
      EXPECT_EQ(r.err, c.err);
    }
    auto after = Tree(dir.path());
    for (const std::string& name : c.created) {
      EXPECT_EQ(after.count(name), 1u) << name << " was not created";
      // Struck out so that the remaining tree can be compared as a whole. Erasing a name that is
      // absent does nothing, and the line above has already reported it.
      after.erase(name);
    }
    // Compares names and contents, which catches a changed or deleted source and a leftover
    // temporary file alike. The contents of the created entries are not looked at here.
    EXPECT_EQ(after, before);
    ++tried;
  }
  std::printf("%d command-line cases\n", tried);
}

// The converted names hold what they should, both ways.
TEST(BadInputTest, LongAndOddNamesRoundTrip) {
  // The list needs a single element type, hence the explicit std::string around the literal.
  for (const std::string& name : {kLongestThatFits, kOdd, std::string("line\nbreak")}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    WriteFile(dir / name, kText);
    // Fatal on failure, as the rest of the round trip needs the container.
    ASSERT_EQ(RunProgram(LZWCONV_PROGRAM, {name}, dir.path().string()).exitCode, 0);
    // With the source gone the restore is not refused for want of -f, and the bytes read below can
    // only be the restored ones.
    fs::remove(dir / name);
    const ProgramResult r = RunProgram(LZWCONV_PROGRAM, {name + ".LZW"}, dir.path().string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / name), kText);
  }
  // A container whose own name is of the longest length restores to a
  // shorter one.
  ScratchDir dir;
  // 251 + 4 = 255 bytes with the usual NAME_MAX, so the container's name fills the limit.
  const std::string container = std::string(NAME_MAX - 4, 'c') + ".lzw";
  WriteFile(dir / "src", kText);
  ASSERT_EQ(RunProgram(LZWCONV_PROGRAM, {"src"}, dir.path().string()).exitCode, 0);
  // The rename also shows where the restored name comes from: the result is looked for under the
  // container's new name less ".lzw", not under "src".
  fs::rename(dir / "src.LZW", dir / container);
  const ProgramResult r = RunProgram(LZWCONV_PROGRAM, {container}, dir.path().string());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / std::string(NAME_MAX - 4, 'c')), kText);
}

}  // namespace
}  // namespace lzw::testing
