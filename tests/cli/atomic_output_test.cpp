// The command line's outputs appear whole or not at all: a link at the
// output's name is replaced, never written through; a full disk, a
// read-only folder, a damaged chunk or a signal leave no temporary and
// nothing changed under the final name; and the output gets the input's
// mode, owner and times. Each case runs the real program on real files (a
// small tmpfs for the full disk when this process may mount one).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"

namespace lzw::testing {
namespace {

namespace fs = std::filesystem;

ProgramResult Lzwconv(const ScratchDir& dir, const std::vector<std::string>& args,
                  const RunSetup& setup = {}) {
  return RunProgram(LZWCONV_PROGRAM, args, dir.path().string(), setup);
}

const Bytes kText = datagen::Generate(datagen::Kind::Text, 200000, 11);

// A container of kText, made by the program itself.
Bytes ContainerOfText() {
  static const Bytes container = [] {
    ScratchDir dir;
    WriteFile(dir / "t", kText);
    EXPECT_EQ(Lzwconv(dir, {"t"}).exitCode, 0);
    return ReadFile(dir / "t.LZW").value();
  }();
  return container;
}

TEST(AtomicOutput, LinksAtTheOutputName) {
  struct Case {
    const char* name;
    bool restore;
    bool hardLink;
    bool force;
  };
  for (const Case& c : std::vector<Case>{{"symbolic link, compress", false, false, false},
                                         {"symbolic link, compress, -f", false, false, true},
                                         {"hard link, compress", false, true, false},
                                         {"hard link, compress, -f", false, true, true},
                                         {"symbolic link, restore", true, false, false},
                                         {"symbolic link, restore, -f", true, false, true},
                                         {"hard link, restore", true, true, false},
                                         {"hard link, restore, -f", true, true, true}}) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string input = c.restore ? "victim.LZW" : "victim";
    const std::string output = c.restore ? "victim" : "victim.LZW";
    WriteFile(dir / input, c.restore ? ContainerOfText() : kText);
    WriteFile(dir / "target", ToBytes("someone else's file"));
    if (c.hardLink) {
      fs::create_hard_link(dir / "target", dir / output);
    } else {
      fs::create_symlink("target", dir / output);
    }
    const std::vector<std::string> args =
        c.force ? std::vector<std::string>{"-f", input} : std::vector<std::string>{input};
    const ProgramResult r = Lzwconv(dir, args);
    EXPECT_EQ(ReadFile(dir / "target"), ToBytes("someone else's file"));
    if (!c.force) {
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.err, "lzwconv: " + input + ": " + output +
                           " already exists; not overwritten (use -f to overwrite)\n");
      EXPECT_EQ(c.hardLink, !fs::is_symlink(fs::symlink_status(dir / output)));
      continue;
    }
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "lzwconv: " + input + ": Done!\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / output)));
    EXPECT_EQ(fs::hard_link_count(dir / "target"), 1u);
    EXPECT_EQ(ReadFile(dir / output), c.restore ? kText : ContainerOfText());
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"target", "victim", "victim.LZW"}));
  }
}

// A hard link at the output's name that is the input itself: replacing it
// would take the input's own name away, so it is refused, as -o with the
// input's name is.
TEST(AtomicOutput, OutputThatIsTheInputIsRefused) {
  ScratchDir dir;
  WriteFile(dir / "a", kText);
  fs::create_hard_link(dir / "a", dir / "a.LZW");
  const ProgramResult r = Lzwconv(dir, {"-f", "a"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "lzwconv: a: Error creating LZW file\n");
  EXPECT_EQ(ReadFile(dir / "a"), kText);
  EXPECT_EQ(ReadFile(dir / "a.LZW"), kText);
}

// What a failure part way must leave: no temporary, and under the final
// name what was there before (nothing, or the old file with -f).
void ExpectNothingChanged(const ScratchDir& dir, const fs::path& folder, const std::string& output,
                          const std::optional<Bytes>& before) {
  EXPECT_EQ(Hidden(folder), std::vector<std::string>{});
  EXPECT_EQ(ReadFile((folder / output).string()), before);
  static_cast<void>(dir);
}

TEST(AtomicOutput, DamagedChunkLeavesNothing) {
  ScratchDir dir;
  Bytes damaged = ContainerOfText();
  damaged[14 + 929 * 5 + 100] ^= 0x5A;  // inside the sixth chunk
  WriteFile(dir / "d.LZW", damaged);
  ProgramResult r = Lzwconv(dir, {"d.LZW"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "lzwconv: d.LZW: LZW decompress error\n");
  ExpectNothingChanged(dir, dir.path(), "d", std::nullopt);

  WriteFile(dir / "d", ToBytes("the old d"));
  r = Lzwconv(dir, {"-f", "d.LZW"});
  EXPECT_EQ(r.exitCode, 1);
  ExpectNothingChanged(dir, dir.path(), "d", ToBytes("the old d"));
}

// Mounts a tmpfs of `bytes` at `where`; false when this process may not.
bool MountSmallDisk(const std::string& where, std::size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  return ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TEST(AtomicOutput, FullDisk) {
  ScratchDir dir;
  fs::create_directory(dir / "disk");
  if (!MountSmallDisk(dir / "disk", 256 << 10)) {
    GTEST_SKIP() << "cannot mount a tmpfs here (not root?); FileSizeLimit covers the same path";
  }
  const fs::path disk = dir.path() / "disk";
  // Compress: the source fits, its container does not.
  const Bytes random = datagen::Generate(datagen::Kind::Random, 150 << 10, 3);
  WriteFile((disk / "r").string(), random);
  ProgramResult r = Lzwconv(dir, {"disk/r"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "lzwconv: disk/r: Error writing LZW file (No space left on device)\n");
  ExpectNothingChanged(dir, disk, "r.LZW", std::nullopt);
  WriteFile((disk / "r.LZW").string(), ToBytes("old"));
  r = Lzwconv(dir, {"-f", "disk/r"});
  EXPECT_EQ(r.exitCode, 1);
  ExpectNothingChanged(dir, disk, "r.LZW", ToBytes("old"));
  EXPECT_EQ(ReadFile((disk / "r").string()), random);
  fs::remove(disk / "r");
  fs::remove(disk / "r.LZW");

  // Restore: the container fits, what it holds does not.
  const Bytes container = ContainerOfText();
  WriteFile((disk / "t.LZW").string(), container);
  r = Lzwconv(dir, {"disk/t.LZW"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "lzwconv: disk/t.LZW: Error writing destination file (No space left on device)\n");
  ExpectNothingChanged(dir, disk, "t", std::nullopt);
  EXPECT_EQ(ReadFile((disk / "t.LZW").string()), container);
  ::umount2((dir / "disk").c_str(), MNT_DETACH);
}

// The same failure by another road, wherever mounting is not allowed: a
// limit on the size of files the program may write.
TEST(AtomicOutput, FileSizeLimit) {
  ScratchDir dir;
  WriteFile(dir / "a", datagen::Generate(datagen::Kind::Random, 300 << 10, 4));
  RunSetup limited;
  limited.inChild = [] {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {200 << 10, 200 << 10};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  ProgramResult r = Lzwconv(dir, {"a"}, limited);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "lzwconv: a: Error writing LZW file (File too large)\n");
  ExpectNothingChanged(dir, dir.path(), "a.LZW", std::nullopt);
}

// Root may read and write anywhere: as root, the program runs as nobody,
// with the way into `dir` open to others.
RunSetup NotRoot(const ScratchDir& dir) {
  RunSetup setup;
  if (::geteuid() == 0) {
    fs::permissions(dir.path(), fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    setup.inChild = [] {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(124);
    };
  }
  return setup;
}

TEST(AtomicOutput, UnreadableInput) {
  ScratchDir dir;
  WriteFile(dir / "secret", kText);
  WriteFile(dir / "other.lzw", ContainerOfText());
  for (const char* name : {"secret", "other.lzw"}) {
    fs::permissions(dir / name, fs::perms::owner_write);
  }
  const ProgramResult r = Lzwconv(dir, {"secret", "other.lzw"}, NotRoot(dir));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "lzwconv: secret: Source file not found (Permission denied)\n"
            "lzwconv: other.lzw: LZW file not found (Permission denied)\n");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"other.lzw", "secret"}));
}

TEST(AtomicOutput, ReadOnlyFolder) {
  ScratchDir dir;
  fs::create_directory(dir / "ro");
  WriteFile(dir / "ro/a", kText);
  WriteFile(dir / "ro/t.LZW", ContainerOfText());
  for (const char* name : {"ro/a", "ro/t.LZW"}) {
    fs::permissions(dir / name, fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::others_read);
  }
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  // Run as nobody, who may read these files but not write to the folder.
  const ProgramResult r = Lzwconv(dir, {"ro/a", "ro/t.LZW"}, NotRoot(dir));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "lzwconv: ro/a: Error creating LZW file (Permission denied)\n"
            "lzwconv: ro/t.LZW: Error creating destination file (Permission denied)\n");
  EXPECT_EQ(Hidden(dir.path() / "ro"), std::vector<std::string>{});
  fs::permissions(dir / "ro", fs::perms::owner_all);
  EXPECT_EQ(ReadFile(dir / "ro/a"), kText);
  EXPECT_FALSE(fs::exists(dir / "ro/a.LZW"));
  EXPECT_FALSE(fs::exists(dir / "ro/t"));
}

// Starts lzwconv with `args` in `dir`, waits until a temporary output there
// holds more than `bytes`, and sends `signal`. Returns the wait status, or
// -1 if the program finished first.
int SignalPartWay(const ScratchDir& dir, const std::vector<std::string>& args, int signal,
                  std::uintmax_t bytes) {
  const pid_t pid = StartProgram(LZWCONV_PROGRAM, args, dir.path().string());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  for (bool big = false; !big;) {
    for (const std::string& name : Hidden(dir.path())) {
      std::error_code error;
      if (fs::file_size(dir.path() / name, error) > bytes && !error) big = true;
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) return -1;
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::kill(pid, signal);
  ::waitpid(pid, &status, 0);
  return status;
}

class Interrupted : public ::testing::Test {
 protected:
  ScratchDir dir;
  // Random bytes compress slowest and give the largest container.
  const Bytes source = datagen::Generate(datagen::Kind::Random, 48 << 20, 17);
};

TEST_F(Interrupted, BySignals) {
  WriteFile(dir / "big.bin", source);
  ASSERT_EQ(Lzwconv(dir, {"big.bin"}).exitCode, 0);
  const Bytes container = ReadFile(dir / "big.bin.LZW").value();
  fs::rename(dir / "big.bin.LZW", dir / "kept.LZW");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    for (const bool restore : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (restore ? ", restore" : ", compress"));
      const std::string input = restore ? "big.bin.LZW" : "big.bin";
      const std::string output = restore ? "big.bin" : "big.bin.LZW";
      fs::remove(dir / input);
      fs::remove(dir / output);
      WriteFile(dir / input, restore ? container : source);
      if (signal == SIGTERM) WriteFile(dir / output, ToBytes("what was there"));  // with -f
      // One thread, so that the work takes long enough to be caught.
      const int status = SignalPartWay(dir, {"-f", "-T1", input}, signal, 1 << 20);
      ASSERT_NE(status, -1) << "finished before the signal";
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      EXPECT_TRUE(ReadFile(dir / input).value() == (restore ? container : source));
      EXPECT_EQ(ReadFile(dir / output), signal == SIGTERM
                                            ? std::optional<Bytes>(ToBytes("what was there"))
                                            : std::nullopt);
      if (signal == SIGKILL) {
        // Nothing can run on SIGKILL: a stray temporary may stay, never a
        // truncated file under the final name.
        for (const std::string& name : Hidden(dir.path())) fs::remove(dir.path() / name);
      }
      EXPECT_EQ(Hidden(dir.path()), std::vector<std::string>{});
    }
  }
  // And a later run converts the file correctly.
  fs::remove(dir / "big.bin");
  fs::rename(dir / "kept.LZW", dir / "big.bin.LZW");
  const ProgramResult r = Lzwconv(dir, {"big.bin.LZW"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(ReadFile(dir / "big.bin").value() == source);
}

// The limits on a file's size and on the processor's time end the program
// by a signal when it is not ignored (SIGXFSZ, SIGXCPU): the temporary goes
// as for the signals above, and the program ends by that signal.
TEST_F(Interrupted, ByResourceLimits) {
  WriteFile(dir / "big.bin", source);
  const struct {
    const char* name;
    int signal;
    int resource;
    rlim_t limit;
    int inputs;  // names of the source (hard links), converted in turn
  } cases[] = {
      {"file size", SIGXFSZ, RLIMIT_FSIZE, rlim_t{1} << 20, 1},
      // One thread compresses this source in a quarter of a second or so:
      // the second of processor time runs out part way through the list.
      {"processor time", SIGXCPU, RLIMIT_CPU, 1, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-q", "-f", "-T1"};
    for (int k = 0; k < c.inputs; ++k) {
      const std::string name = "in" + std::to_string(k);
      fs::remove(dir / name);
      fs::remove(dir / (name + ".LZW"));
      fs::create_hard_link(dir / "big.bin", dir / name);
      args.push_back(name);
    }
    RunSetup limited;
    limited.inChild = [&c] {
      const struct rlimit limit = {c.limit, c.limit + 1};
      ::setrlimit(c.resource, &limit);
    };
    const ProgramResult r = Lzwconv(dir, args, limited);
    EXPECT_EQ(r.exitCode, -c.signal) << r.err;
    EXPECT_EQ(Hidden(dir.path()), std::vector<std::string>{});
    // What was converted before the signal is whole; the one in hand is not there.
    for (int k = 0; k < c.inputs; ++k) {
      const std::optional<Bytes> output = ReadFile(dir / ("in" + std::to_string(k) + ".LZW"));
      if (output) {
        EXPECT_TRUE(output->size() > 14 && (*output)[0] == 'R');
      }
    }
  }
}

TEST(Metadata, ModeOwnerAndTimesBothWays) {
  ScratchDir dir;
  WriteFile(dir / "a", kText);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((dir / "a").c_str(), 65534, 65534), 0);
  }
  // The set-user-id bit is not copied.
  ASSERT_EQ(::chmod((dir / "a").c_str(), 04640), 0);
  const struct timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a").c_str(), times, 0), 0);
  for (const std::string& name : {std::string("a.LZW"), std::string("a")}) {
    SCOPED_TRACE(name);
    if (name == "a") fs::remove(dir / "a");
    const ProgramResult r = Lzwconv(dir, {name == "a" ? "a.LZW" : "a"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat info {};
    ASSERT_EQ(::stat((dir / name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    if (root) {
      EXPECT_EQ(info.st_uid, 65534u);
      EXPECT_EQ(info.st_gid, 65534u);
    }
    EXPECT_EQ(info.st_atim.tv_sec, times[0].tv_sec);
    EXPECT_EQ(info.st_atim.tv_nsec, times[0].tv_nsec);
    EXPECT_EQ(info.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(info.st_mtim.tv_nsec, times[1].tv_nsec);
  }
  EXPECT_EQ(ReadFile(dir / "a"), kText);
}

}  // namespace
}  // namespace lzw::testing
