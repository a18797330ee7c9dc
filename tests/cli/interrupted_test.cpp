// A conversion killed part way (SIGKILL: no handler, no clean-up) leaves its
// input untouched, leaves nothing that restores as a success, and a later
// run converts the file correctly.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"

namespace lzw::testing {
namespace {

namespace fs = std::filesystem;

// Starts lzwconv on `name` in `dir`, waits until `watched` holds more than
// `bytes`, and kills it. True when it was killed before it had finished.
bool KillPartWay(const ScratchDir& dir, const std::string& name, const std::string& watched,
                 std::uintmax_t bytes) {
  const std::string program = LZWCONV_PROGRAM;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execl(program.c_str(), program.c_str(), "-f", name.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  for (;;) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(dir / watched, error);
    if (!error && size > bytes) break;
    if (::waitpid(pid, &status, WNOHANG) == pid) return false;  // finished first
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

class InterruptedTest : public ::testing::Test {
 protected:
  ProgramResult Run(const std::vector<std::string>& args) {
    return RunProgram(LZWCONV_PROGRAM, args, dir.path().string());
  }
  ScratchDir dir;
  // Random bytes compress slowest and give the largest container.
  const Bytes source = datagen::Generate(datagen::Kind::Random, 48 << 20, 17);
};

TEST_F(InterruptedTest, KilledCompression) {
  WriteFile(dir / "big.bin", source);
  ASSERT_TRUE(KillPartWay(dir, "big.bin", "big.bin.LZW", 1 << 20));
  EXPECT_TRUE(ReadFile(dir / "big.bin").value() == source);
  const auto partial = fs::file_size(dir / "big.bin.LZW");
  EXPECT_LT(partial, source.size());

  // What it left does not restore as a success.
  fs::rename(dir / "big.bin", dir / "kept.bin");
  ProgramResult r = Run({"big.bin.LZW"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "lzwconv: big.bin.LZW: LZW file read error\n");
  EXPECT_FALSE(fs::exists(dir / "big.bin"));
  fs::rename(dir / "kept.bin", dir / "big.bin");

  r = Run({"-f", "big.bin"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  fs::rename(dir / "big.bin", dir / "kept.bin");
  r = Run({"big.bin.LZW"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(ReadFile(dir / "big.bin").value() == source);
}

TEST_F(InterruptedTest, KilledRestoration) {
  WriteFile(dir / "big.bin", source);
  ASSERT_EQ(Run({"big.bin"}).exitCode, 0);
  const Bytes container = ReadFile(dir / "big.bin.LZW").value();
  fs::remove(dir / "big.bin");
  ASSERT_TRUE(KillPartWay(dir, "big.bin.LZW", "big.bin", 1 << 20));
  EXPECT_TRUE(ReadFile(dir / "big.bin.LZW").value() == container);
  const ProgramResult r = Run({"-f", "big.bin.LZW"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(ReadFile(dir / "big.bin").value() == source);
}

}  // namespace
}  // namespace lzw::testing
