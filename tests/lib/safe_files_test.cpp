// The library's file functions write their outputs as the command line
// does: each case sets up the same folder twice, converts in one with
// `lzwconv -f` and in the other with the library, and wants the two folders
// alike afterwards (names, kinds, bytes, permission bits, links), the
// bystander a link pointed at untouched, no temporary left, and the same
// success or failure. Cases: a new name, an existing file, symbolic and
// hard links at the output's name, a hard link that is the input itself, a
// folder there, a restore that fails midway over a good file, and a source
// of mode 0600.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/run_program.h"
#include "lzwconv/lzwconv.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"

namespace lzw::testing {
namespace {

namespace fs = std::filesystem;

const Bytes kText = datagen::Generate(datagen::Kind::Text, 200'000, 21);
const Bytes kOther = ToBytes("someone else's file");

Bytes ContainerOfText() {
  static const Bytes container = [] {
    void* out = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(lzwconv_compress_buffer(kText.data(), kText.size(), &out, &size, nullptr), LZWCONV_OK);
    Bytes bytes(static_cast<std::uint8_t*>(out), static_cast<std::uint8_t*>(out) + size);
    lzwconv_free(out);
    return bytes;
  }();
  return container;
}

// What a folder holds, for comparing two: per name, its kind, its bytes (or
// a link's target), its permission bits and its link count.
struct Entry {
  std::string kind;
  Bytes bytes;
  unsigned mode = 0;
  std::uintmax_t links = 0;
  bool operator==(const Entry&) const = default;
};
std::map<std::string, Entry> Snapshot(const fs::path& folder) {
  std::map<std::string, Entry> entries;
  for (const auto& item : fs::directory_iterator(folder)) {
    Entry entry;
    const fs::file_status status = fs::symlink_status(item.path());
    struct stat info {};
    ::lstat(item.path().c_str(), &info);
    entry.mode = info.st_mode & 07777;
    entry.links = static_cast<std::uintmax_t>(info.st_nlink);
    if (fs::is_symlink(status)) {
      entry.kind = "link";
      entry.bytes = ToBytes(fs::read_symlink(item.path()).string());
      entry.mode = 0;
    } else if (fs::is_directory(status)) {
      entry.kind = "folder";
    } else {
      entry.kind = "file";
      entry.bytes = ReadFile(item.path().string()).value_or(Bytes{});
    }
    entries[item.path().filename().string()] = entry;
  }
  return entries;
}

struct Case {
  const char* name;
  bool restore;
  std::function<void(const ScratchDir&, const std::string& input, const std::string& output)> scene;
  bool succeeds;
};

TEST(SafeFiles, TheLibraryWritesAsTheCommandLineDoes) {
  const std::vector<Case> cases = {
      {"new name", false, [](const ScratchDir&, const std::string&, const std::string&) {}, true},
      {"new name, restore", true, [](const ScratchDir&, const std::string&, const std::string&) {},
       true},
      {"existing file", false,
       [](const ScratchDir& d, const std::string&, const std::string& out) { WriteFile(d / out, kOther); },
       true},
      {"symbolic link", false,
       [](const ScratchDir& d, const std::string&, const std::string& out) {
         fs::create_symlink("bystander", d / out);
       },
       true},
      {"symbolic link, restore", true,
       [](const ScratchDir& d, const std::string&, const std::string& out) {
         fs::create_symlink("bystander", d / out);
       },
       true},
      {"hard link", false,
       [](const ScratchDir& d, const std::string&, const std::string& out) {
         fs::create_hard_link(d / "bystander", d / out);
       },
       true},
      {"hard link to the input", false,
       [](const ScratchDir& d, const std::string& in, const std::string& out) {
         fs::create_hard_link(d / in, d / out);
       },
       false},
      {"a folder at the output's name", true,
       [](const ScratchDir& d, const std::string&, const std::string& out) {
         fs::create_directory(d / out);
       },
       false},
      {"restore failing midway over a good file", true,
       [](const ScratchDir& d, const std::string& in, const std::string& out) {
         WriteFile(d / out, kOther);
         Bytes damaged = ContainerOfText();
         damaged[14 + 929 * 3 + 100] ^= 0x5A;  // a code inside the fourth chunk
         WriteFile(d / in, damaged);
       },
       false},
      {"source of mode 0600", false,
       [](const ScratchDir& d, const std::string& in, const std::string&) {
         fs::permissions(d / in, fs::perms::owner_read | fs::perms::owner_write);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = c.restore ? "victim.LZW" : "victim";
    const std::string output = c.restore ? "victim" : "victim.LZW";
    ScratchDir byProgram;
    ScratchDir byLibrary;
    for (const ScratchDir* dir : {&byProgram, &byLibrary}) {
      WriteFile(*dir / input, c.restore ? ContainerOfText() : kText);
      WriteFile(*dir / "bystander", kOther);
      // The same times on both, which the outputs copy.
      fs::last_write_time(*dir / input, fs::file_time_type(std::chrono::seconds(1'700'000'000)));
      c.scene(*dir, input, output);
    }
    const ProgramResult program =
        RunProgram(LZWCONV_PROGRAM, {"-q", "-f", input}, byProgram.path().string());
    const std::string path = byLibrary / input;
    const lzwconv_code code =
        c.restore ? lzwconv_restore_file(path.c_str(), nullptr) : lzwconv_compress_file(path.c_str(), nullptr);
    EXPECT_EQ(program.exitCode == 0, c.succeeds) << program.err;
    EXPECT_EQ(code == LZWCONV_OK, c.succeeds) << lzwconv_message(code);
    EXPECT_EQ(Snapshot(byProgram.path()), Snapshot(byLibrary.path()));
    EXPECT_EQ(ReadFile(byLibrary / "bystander"), kOther);
    if (c.succeeds) {
      EXPECT_EQ(ReadFile(byLibrary / output), c.restore ? kText : ContainerOfText());
    }
    for (const auto& [name, entry] : Snapshot(byLibrary.path())) {
      EXPECT_NE(name[0], '.') << "a temporary is left: " << name;
    }
  }
}

// The times and permission bits of the input, as the command line gives them.
TEST(SafeFiles, TheOutputKeepsTheInputsTimesAndMode) {
  ScratchDir dir;
  WriteFile(dir / "notes", kText);
  fs::permissions(dir / "notes", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const auto time = fs::file_time_type(std::chrono::seconds(1'600'000'000));
  fs::last_write_time(dir / "notes", time);
  const std::string path = dir / "notes";
  ASSERT_EQ(lzwconv_compress_file(path.c_str(), nullptr), LZWCONV_OK);
  EXPECT_EQ(fs::status(dir / "notes.LZW").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fs::last_write_time(dir / "notes.LZW"), time);
}

// The system's reason reaches the caller.
TEST(SafeFiles, TheSystemsReasonIsTold) {
  ScratchDir dir;
  lzwconv_error error{};
  error.system_error = -1;
  lzwconv_options options = LZWCONV_OPTIONS_INIT;
  options.error = &error;
  const std::string missing = dir / "missing";
  EXPECT_EQ(lzwconv_compress_file(missing.c_str(), &options), LZWCONV_E_SOURCE_NOT_FOUND);
  EXPECT_EQ(error.system_error, ENOENT);
  EXPECT_STREQ(error.system_message, std::generic_category().message(ENOENT).c_str());

  fs::create_directory(dir / "folder");
  const std::string folder = dir / "folder";
  EXPECT_EQ(lzwconv_compress_file(folder.c_str(), &options), LZWCONV_E_SOURCE_NOT_FOUND);
  EXPECT_EQ(error.system_error, EISDIR);

  WriteFile(dir / "fine", kText);
  const std::string fine = dir / "fine";
  EXPECT_EQ(lzwconv_compress_file(fine.c_str(), &options), LZWCONV_OK);
  EXPECT_EQ(error.system_error, 0);  // cleared on success
  EXPECT_STREQ(error.system_message, "");
}

}  // namespace
}  // namespace lzw::testing
