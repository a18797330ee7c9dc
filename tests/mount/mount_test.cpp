// lzwconv-mount through the kernel, where FUSE can mount here: the view
// lists containers under their restored names (a real file of that name
// keeps the container under its own) and everything else as it is; reads,
// whole or at any offset, on many threads at once, give the restored bytes;
// a damaged chunk fails the reads that touch it and no others; writes are
// refused; the program goes to the background and ends with fusermount3 -u.
// Where /dev/fuse or mounting is missing, those tests are skipped, saying
// why; the program's own messages are checked everywhere.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/run_program.h"
#include "container/format/format.h"
#include "support/datagen.h"
#include "support/memory_file_system.h"
#include "support/recording_services.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"
#include "ui/file_operations.h"

namespace lzw {
namespace {

using testing::Bytes;
using namespace std::chrono_literals;

constexpr const char* kProgram = LZWCONV_MOUNT_PROGRAM;

Bytes ContainerOf(const Bytes& source) {
  testing::MemoryFileSystem files;
  files.files["s"] = source;
  testing::RecordingServices services("s");
  CompressFile(services, files);
  return files.files["s.LZW"];
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The whole file through read(2), or the errno of the first failure.
struct ReadResult {
  Bytes bytes;
  int error = 0;
};
ReadResult ReadAll(const std::string& path) {
  ReadResult result;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return {{}, errno};
  Bytes buffer(1 << 17);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      result.error = errno;
      break;
    }
    if (n == 0) break;
    result.bytes.insert(result.bytes.end(), buffer.begin(), buffer.begin() + n);
  }
  ::close(fd);
  return result;
}

std::vector<std::string> Listing(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return {"(cannot list: " + std::to_string(errno) + ")"};
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string Fusermount() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/fusermount3";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

bool IsMountPoint(const std::string& path) {
  struct stat here {};
  struct stat parent {};
  return ::stat(path.c_str(), &here) == 0 && ::stat((path + "/..").c_str(), &parent) == 0 &&
         here.st_dev != parent.st_dev;
}

// Why mounting cannot be tried here; empty when it can.
std::string CannotMount() {
  if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no usable /dev/fuse";
  if (Fusermount().empty()) return "fusermount3 is not installed";
  return {};
}

void Unmount(const std::string& point) {
  testing::RunProgram(Fusermount(), {"-u", point}, "/");
  if (IsMountPoint(point)) testing::RunProgram(Fusermount(), {"-u", "-z", point}, "/");
}

// lzwconv-mount SOURCE POINT in the foreground, as a child that FUSE's own
// handler unmounts should this process end first.
class ForegroundMount {
 public:
  // Empty `why` once mounted; otherwise why not, and `skip` when it is
  // this machine that cannot mount rather than the program that failed.
  ForegroundMount(const std::string& source, const std::string& point, std::string& why, bool& skip)
      : point_(point), errPath_(point + ".err") {
    skip = false;
    const std::string errPath = errPath_;
    pid_ = testing::StartProgram(kProgram, {"-f", source, point}, "/", [errPath] {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) ::dup2(err, 2);
    });
    for (auto waited = 0ms; waited < 10s; waited += 20ms) {
      if (IsMountPoint(point)) return;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        const std::string err = Slurp(errPath_);
        // FUSE's and fusermount3's own words for a machine that cannot mount.
        skip = err.find("fuse") != std::string::npos;
        why = "lzwconv-mount ended before mounting: " + err;
        return;
      }
      std::this_thread::sleep_for(20ms);
    }
    why = "not mounted after 10 s";
  }

  // Unmounts with fusermount3 -u and returns the program's exit status.
  int Stop() {
    if (pid_ < 0) return -1;
    Unmount(point_);
    int status = 0;
    for (auto waited = 0ms; waited < 10s; waited += 20ms) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    Unmount(point_);
    return -SIGKILL;
  }

  ~ForegroundMount() {
    Stop();
    std::remove(errPath_.c_str());
  }

 private:
  std::string point_;
  std::string errPath_;
  pid_t pid_ = -1;
};

// The source folder, and what the view shows for it.
struct Source {
  Bytes text = datagen::Generate(datagen::Kind::Text, 3'000'000, 1);
  Bytes textContainer = ContainerOf(text);
  Bytes run = datagen::Generate(datagen::Kind::Run, 1'000'000, 1);
  Bytes plain = datagen::Generate(datagen::Kind::Random, 100'000, 1);
  Bytes taken = testing::ToBytes("the real taken.txt\n");
  Bytes takenContainer = ContainerOf(testing::ToBytes("what the container holds"));
  Bytes twinFirst = ContainerOf(testing::ToBytes("first twin"));
  Bytes twinSecond = ContainerOf(testing::ToBytes("second twin"));
  Bytes fake = testing::ToBytes("SR: named like a container, but not one");
  Bytes damagedSource = datagen::Generate(datagen::Kind::Text, 1'000'000, 2);
  Bytes damaged = ContainerOf(damagedSource);
  std::uint64_t damageStart = 0;  // the damaged chunk's bytes in the restored file
  std::uint64_t damageEnd = 0;
  Bytes noName = ContainerOf(testing::ToBytes("a container with no name to restore to"));
  Bytes inner = datagen::Generate(datagen::Kind::Words, 200'000, 3);
  Bytes deeper = testing::ToBytes("x");

  Source() {
    const ContainerHeader header = DecodeHeader(damaged.data());
    const auto entryAt = [&](std::uint32_t i) {
      return DecodeEntry(&damaged[header.TableOffset + std::size_t{i} * kEntrySize]);
    };
    const std::uint32_t chunk = header.ChunkCount / 2;
    damageStart = entryAt(chunk - 1).RunningTotal;
    damageEnd = entryAt(chunk).RunningTotal;
    damaged[entryAt(chunk).DataOffset + 100] ^= 0x5A;
  }

  void WriteTo(const std::string& dir) const {
    testing::WriteFile(dir + "/text.txt.LZW", textContainer);
    testing::WriteFile(dir + "/run.LZW", ContainerOf(run));
    testing::WriteFile(dir + "/empty.lzw", ContainerOf({}));
    testing::WriteFile(dir + "/taken.txt", taken);
    testing::WriteFile(dir + "/taken.txt.LZW", takenContainer);
    testing::WriteFile(dir + "/Twin.LZW", twinFirst);
    testing::WriteFile(dir + "/Twin.lzw", twinSecond);
    testing::WriteFile(dir + "/fake.LZW", fake);
    testing::WriteFile(dir + "/damaged.bin.LZW", damaged);
    testing::WriteFile(dir + "/plain.bin", plain);
    testing::WriteFile(dir + "/.LZW", noName);
    ::symlink("plain.bin", (dir + "/link").c_str());
    ::mkdir((dir + "/folder.LZW").c_str(), 0755);
    ::mkdir((dir + "/sub").c_str(), 0755);
    testing::WriteFile(dir + "/sub/inner.LZW", ContainerOf(inner));
    ::mkdir((dir + "/sub/deeper").c_str(), 0755);
    testing::WriteFile(dir + "/sub/deeper/x.lzw", ContainerOf(deeper));
  }
};

class MountTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    skip_ = CannotMount();
    if (!skip_.empty()) return;
    source_ = new Source;
    dir_ = new testing::ScratchDir;
    ::mkdir((*dir_ / "source").c_str(), 0755);
    ::mkdir((*dir_ / "view").c_str(), 0755);
    source_->WriteTo(*dir_ / "source");
    std::string why;
    bool skip = false;
    mount_ = new ForegroundMount(*dir_ / "source", *dir_ / "view", why, skip);
    if (!why.empty()) {
      (skip ? skip_ : failure_) = why;
    }
  }
  static void TearDownTestSuite() {
    if (mount_ != nullptr) {
      const int status = mount_->Stop();
      if (failure_.empty()) {
        EXPECT_EQ(status, 0) << "lzwconv-mount's exit status after fusermount3 -u";
      }
    }
    delete mount_;
    delete dir_;
    delete source_;
    mount_ = nullptr;
    dir_ = nullptr;
    source_ = nullptr;
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << "cannot mount here: " << skip_;
    ASSERT_TRUE(failure_.empty()) << failure_;
  }

  static std::string View(const std::string& name) { return *dir_ / ("view/" + name); }

  static std::string skip_;
  static std::string failure_;
  static Source* source_;
  static testing::ScratchDir* dir_;
  static ForegroundMount* mount_;
};

std::string MountTest::skip_;
std::string MountTest::failure_;
Source* MountTest::source_ = nullptr;
testing::ScratchDir* MountTest::dir_ = nullptr;
ForegroundMount* MountTest::mount_ = nullptr;

TEST_F(MountTest, ListsContainersUnderRestoredNamesAndTheRestAsItIs) {
  EXPECT_EQ(Listing(View("")),
            (std::vector<std::string>{".LZW", "Twin", "Twin.lzw", "damaged.bin", "empty", "fake.LZW",
                                      "folder.LZW", "link", "plain.bin", "run", "sub", "taken.txt",
                                      "taken.txt.LZW", "text.txt"}));
  EXPECT_EQ(Listing(View("sub")), (std::vector<std::string>{"deeper", "inner"}));
  EXPECT_EQ(Listing(View("sub/deeper")), std::vector<std::string>{"x"});
  // The containers' own names are not there, where they are shown restored.
  struct stat info {};
  for (const char* hidden : {"text.txt.LZW", "run.LZW", "Twin.LZW", "sub/inner.LZW"}) {
    EXPECT_NE(::lstat(View(hidden).c_str(), &info), 0) << hidden;
    EXPECT_EQ(errno, ENOENT) << hidden;
  }
}

TEST_F(MountTest, ReadsEveryFileWhole) {
  const Source& s = *source_;
  const std::map<std::string, Bytes> expected = {
      {"text.txt", s.text},         {"run", s.run},
      {"empty", {}},                {"taken.txt", s.taken},
      {"taken.txt.LZW", s.takenContainer}, {"Twin", testing::ToBytes("first twin")},
      {"Twin.lzw", s.twinSecond},   {"fake.LZW", s.fake},
      {"plain.bin", s.plain},       {"link", s.plain},
      {".LZW", s.noName},           {"sub/inner", s.inner},
      {"sub/deeper/x", s.deeper},
  };
  for (const auto& [name, bytes] : expected) {
    SCOPED_TRACE(name);
    const ReadResult read = ReadAll(View(name));
    EXPECT_EQ(read.error, 0);
    EXPECT_EQ(read.bytes.size(), bytes.size());
    EXPECT_TRUE(read.bytes == bytes);
    struct stat info {};
    ASSERT_EQ(::stat(View(name).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(static_cast<std::uint64_t>(info.st_size), bytes.size());
  }
  struct stat info {};
  ASSERT_EQ(::lstat(View("link").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  char target[64] = {};
  EXPECT_EQ(::readlink(View("link").c_str(), target, sizeof target - 1), 9);
  EXPECT_STREQ(target, "plain.bin");
  ASSERT_EQ(::stat(View("folder.LZW").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

// Reads by position at the edges of chunks (from the container's table)
// and at seeded odd offsets and sizes, up to and past the end.
TEST_F(MountTest, ReadsAtAnyOffset) {
  const Source& s = *source_;
  const int fd = ::open(View("text.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const ContainerHeader header = DecodeHeader(s.textContainer.data());
  std::vector<std::pair<std::uint64_t, std::size_t>> spans;
  for (std::uint32_t i = 0; i + 1 < header.ChunkCount; i += 37) {
    const std::uint64_t edge =
        DecodeEntry(&s.textContainer[header.TableOffset + std::size_t{i} * kEntrySize]).RunningTotal;
    spans.emplace_back(edge - 3, 7);
    spans.emplace_back(edge, 1);
  }
  std::mt19937_64 random(11);
  for (int k = 0; k < 200; ++k) spans.emplace_back(random() % s.text.size(), random() % 200'000 + 1);
  spans.emplace_back(s.text.size() - 1, 4096);
  spans.emplace_back(s.text.size(), 10);
  spans.emplace_back(s.text.size() + 12345, 10);
  for (const auto& [offset, size] : spans) {
    Bytes read(size);
    const ssize_t got = ::pread(fd, read.data(), size, static_cast<off_t>(offset));
    const std::uint64_t want = offset < s.text.size() ? std::min<std::uint64_t>(size, s.text.size() - offset) : 0;
    ASSERT_EQ(got, static_cast<ssize_t>(want)) << offset << "+" << size;
    ASSERT_TRUE(std::equal(read.begin(), read.begin() + got, s.text.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(offset, s.text.size()))))
        << offset << "+" << size;
  }
  ::close(fd);
}

TEST_F(MountTest, ManyThreadsReadAtOnce) {
  const Source& s = *source_;
  const int shared = ::open(View("text.txt").c_str(), O_RDONLY);
  ASSERT_GE(shared, 0);
  std::vector<std::thread> threads;
  std::vector<int> mismatches(12, 0);
  for (unsigned t = 0; t < mismatches.size(); ++t) {
    threads.emplace_back([&, t] {
      const bool text = t % 3 != 2;
      const Bytes& bytes = text ? s.text : s.run;
      // A third read through the shared descriptor, the rest each through
      // one of its own.
      const int fd = t % 3 == 0 ? shared : ::open(View(text ? "text.txt" : "run").c_str(), O_RDONLY);
      if (fd < 0) {
        mismatches[t] = -1;
        return;
      }
      std::mt19937_64 random(t);
      Bytes read(70'000);
      for (int k = 0; k < 60; ++k) {
        const std::uint64_t offset = random() % bytes.size();
        const std::size_t size = static_cast<std::size_t>(random() % read.size() + 1);
        const ssize_t got = ::pread(fd, read.data(), size, static_cast<off_t>(offset));
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes.size() - offset));
        if (got != static_cast<ssize_t>(want) ||
            !std::equal(read.begin(), read.begin() + got, bytes.begin() + static_cast<std::ptrdiff_t>(offset))) {
          ++mismatches[t];
        }
      }
      if (fd != shared) ::close(fd);
    });
  }
  for (std::thread& thread : threads) thread.join();
  ::close(shared);
  EXPECT_EQ(mismatches, std::vector<int>(mismatches.size(), 0));
}

// The kernel reads the view's files a page (4 KiB) at a time at least: a
// page that holds a byte of the damaged chunk fails with EIO, and every
// other page reads as it was compressed, before the failure and after it.
TEST_F(MountTest, ADamagedChunkFailsOnlyTheReadsThatTouchIt) {
  const Source& s = *source_;
  constexpr std::uint64_t kPage = 4096;
  const std::uint64_t before = s.damageStart / kPage * kPage;              // pages wholly before it
  const std::uint64_t after = (s.damageEnd + kPage - 1) / kPage * kPage;  // the first page wholly after
  ASSERT_GT(before, 0u);
  ASSERT_LT(after, s.damagedSource.size());
  const int fd = ::open(View("damaged.bin").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const auto expectExact = [&](std::uint64_t offset, std::uint64_t size) {
    Bytes read(size);
    const ssize_t got = ::pread(fd, read.data(), size, static_cast<off_t>(offset));
    ASSERT_EQ(got, static_cast<ssize_t>(size)) << offset << "+" << size << " errno " << errno;
    EXPECT_TRUE(std::equal(read.begin(), read.end(), s.damagedSource.begin() + static_cast<std::ptrdiff_t>(offset)))
        << offset << "+" << size;
  };
  const auto expectEio = [&](std::uint64_t offset, std::uint64_t size) {
    Bytes read(size);
    errno = 0;
    EXPECT_EQ(::pread(fd, read.data(), size, static_cast<off_t>(offset)), -1) << offset << "+" << size;
    EXPECT_EQ(errno, EIO) << offset << "+" << size;
  };
  // A read that begins in good pages and runs into the damage gets the
  // bytes up to the damaged page, as read(2) does with any failure after
  // some bytes; the next read, from there, fails.
  const auto expectUpToDamage = [&](std::uint64_t offset, std::uint64_t size) {
    Bytes read(size);
    const ssize_t got = ::pread(fd, read.data(), size, static_cast<off_t>(offset));
    ASSERT_EQ(got, static_cast<ssize_t>(before - offset)) << offset << "+" << size;
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + got, s.damagedSource.begin() + static_cast<std::ptrdiff_t>(offset)));
  };
  expectEio(s.damageStart, 1);
  expectEio(s.damageEnd - 1, 1);
  expectEio(before, s.damagedSource.size() - before);
  expectUpToDamage(0, s.damagedSource.size());
  expectUpToDamage(before - 10, s.damageStart - before + 11);
  expectExact(0, before);
  expectExact(after, s.damagedSource.size() - after);
  expectExact(before - 10, 10);
  expectExact(after, 10);
  ::close(fd);
  // Read from the start as cat reads: the bytes up to the damaged page
  // arrive, then the failure.
  const ReadResult whole = ReadAll(View("damaged.bin"));
  EXPECT_EQ(whole.error, EIO);
  EXPECT_EQ(whole.bytes.size(), before);
  EXPECT_TRUE(std::equal(whole.bytes.begin(), whole.bytes.end(), s.damagedSource.begin()));
}

TEST_F(MountTest, RefusesWrites) {
  const struct {
    const char* name;
    std::function<int()> call;
  } cases[] = {
      {"open for writing", [] { return ::open(View("text.txt").c_str(), O_WRONLY); }},
      {"open for reading and writing", [] { return ::open(View("plain.bin").c_str(), O_RDWR); }},
      {"open to truncate", [] { return ::open(View("run").c_str(), O_RDONLY | O_TRUNC); }},
      {"create", [] { return ::open(View("new").c_str(), O_WRONLY | O_CREAT, 0644); }},
      {"mkdir", [] { return ::mkdir(View("newdir").c_str(), 0755); }},
      {"unlink", [] { return ::unlink(View("plain.bin").c_str()); }},
      {"rmdir", [] { return ::rmdir(View("folder.LZW").c_str()); }},
      {"rename", [] { return ::rename(View("plain.bin").c_str(), View("moved").c_str()); }},
      {"truncate", [] { return ::truncate(View("text.txt").c_str(), 0); }},
      {"chmod", [] { return ::chmod(View("plain.bin").c_str(), 0600); }},
      {"symlink", [] { return ::symlink("x", View("newlink").c_str()); }},
  };
  for (const auto& c : cases) {
    errno = 0;
    const int result = c.call();
    if (result >= 0 && std::string(c.name).rfind("open", 0) == 0) ::close(result);
    EXPECT_EQ(result, -1) << c.name;
    EXPECT_EQ(errno, EROFS) << c.name;
  }
  EXPECT_EQ(testing::ReadFile(*dir_ / "source/plain.bin"), source_->plain);
  EXPECT_EQ(testing::ReadFile(*dir_ / "source/text.txt.LZW"), source_->textContainer);
}

// Without -f the program leaves a process in the background once the view
// is mounted, and that process ends when fusermount3 -u unmounts it.
TEST(MountBackgroundTest, RunsInTheBackgroundUntilUnmounted) {
  if (const std::string why = CannotMount(); !why.empty()) GTEST_SKIP() << "cannot mount here: " << why;
  testing::ScratchDir dir;
  ::mkdir((dir / "source").c_str(), 0755);
  ::mkdir((dir / "view").c_str(), 0755);
  testing::WriteFile(dir / "source/a.txt.LZW", ContainerOf(testing::ToBytes("abc")));
  const testing::ProgramResult started = testing::RunProgram(kProgram, {dir / "source", dir / "view"}, "/");
  if (started.exitCode != 0 && started.err.find("fuse") != std::string::npos) {
    GTEST_SKIP() << "cannot mount here: " << started.err;
  }
  ASSERT_EQ(started.exitCode, 0) << started.err;
  EXPECT_TRUE(IsMountPoint(dir / "view"));
  EXPECT_EQ(ReadAll(dir / "view/a.txt").bytes, testing::ToBytes("abc"));
  const testing::ProgramResult unmounted = testing::RunProgram(Fusermount(), {"-u", dir / "view"}, "/");
  EXPECT_EQ(unmounted.exitCode, 0) << unmounted.err;
  EXPECT_FALSE(IsMountPoint(dir / "view"));
  EXPECT_EQ(Listing(dir / "view"), std::vector<std::string>{});
  if (IsMountPoint(dir / "view")) Unmount(dir / "view");
}

TEST(MountProgramTest, MessagesAndExitStatus) {
  testing::ScratchDir dir;
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string out;  // how standard output begins
    std::string err;
  } cases[] = {
      {{}, 2, "", "lzwconv-mount: missing SOURCE and MOUNTPOINT\nTry 'lzwconv-mount --help'.\n"},
      {{"-x", "a", "b"}, 2, "", "lzwconv-mount: unknown option '-x'\nTry 'lzwconv-mount --help'.\n"},
      {{"--help"}, 0, "Usage: lzwconv-mount [OPTION]... SOURCE MOUNTPOINT\n", ""},
      {{"--version"}, 0, "lzwconv-mount 1.0.0 ", ""},
      {{dir / "nowhere", dir.path().string()}, 1, "",
       "lzwconv-mount: " + (dir / "nowhere") + ": Source file not found (No such file or directory)\n"},
  };
  for (const auto& c : cases) {
    const testing::ProgramResult result = testing::RunProgram(kProgram, c.args, "/");
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(result.out.substr(0, c.out.size()), c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

}  // namespace
}  // namespace lzw
