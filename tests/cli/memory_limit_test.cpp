// Under a limit on the address space (ulimit -v, RLIMIT_AS), on one thread
// and on many: the command line, and the library in a process of its own,
// end each conversion either with success and the right output, or with
// "Out of memory" (and the library's code for it), never by a signal, and
// leave no temporary; with room enough for one thread, every thread count
// succeeds. Not under the sanitizers, whose runtime reserves far more
// address space than any of these limits.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lzwconv/lzwconv.h"
#include "run_program.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"

namespace lzw::testing {
namespace {

namespace fs = std::filesystem;

constexpr rlim_t kMiB = rlim_t{1} << 20;

bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

void LimitAddressSpace(rlim_t bytes) {
  const struct rlimit limit = {bytes, bytes};
  ::setrlimit(RLIMIT_AS, &limit);
}

const Bytes kSource = datagen::Generate(datagen::Kind::Text, 24 << 20, 3);

// The limits: too little for anything much, enough for one thread but not
// for many of them at once, and enough for all.
const rlim_t kLimits[] = {24 * kMiB, 48 * kMiB, 512 * kMiB};
const unsigned kThreads[] = {1, 4, 64};

TEST(MemoryLimit, TheCommandLineEndsWithAnOutcome) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizers' runtime needs more address space";
  ScratchDir dir;
  WriteFile(dir / "a", kSource);
  ASSERT_EQ(RunProgram(LZWCONV_PROGRAM, {"-q", "-k", "a"}, dir.path().string()).exitCode, 0);
  fs::rename(dir / "a.LZW", dir / "kept.LZW");
  const Bytes container = ReadFile(dir / "kept.LZW").value();
  for (const rlim_t limit : kLimits) {
    for (const unsigned threads : kThreads) {
      for (const bool restore : {false, true}) {
        SCOPED_TRACE(std::to_string(limit / kMiB) + " MiB, " + std::to_string(threads) +
                     (restore ? " threads, restore" : " threads, compress"));
        fs::remove(dir / "a.LZW");
        fs::remove(dir / "b");
        if (restore) WriteFile(dir / "b.LZW", container);
        RunSetup limited;
        limited.inChild = [limit] { LimitAddressSpace(limit); };
        const std::string input = restore ? "b.LZW" : "a";
        const ProgramResult r = RunProgram(
            LZWCONV_PROGRAM, {"-q", "-f", "-T" + std::to_string(threads), input},
            dir.path().string(), limited);
        ASSERT_GE(r.exitCode, 0) << "ended by signal " << -r.exitCode;
        if (r.exitCode == 0) {
          EXPECT_EQ(ReadFile(dir / (restore ? "b" : "a.LZW")), restore ? kSource : container);
        } else {
          EXPECT_EQ(r.exitCode, 1);
          EXPECT_EQ(r.err, "lzwconv: " + input + ": Out of memory\n");
          EXPECT_LT(limit, kLimits[2]) << "failed with room enough";
        }
        EXPECT_EQ(Hidden(dir.path()), std::vector<std::string>{});
        fs::remove(dir / "b.LZW");
      }
    }
  }
}

// The library in a child process: the code it returns, as its exit status.
int InChild(rlim_t limit, const std::function<lzwconv_code()>& call) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    LimitAddressSpace(limit);
    ::_exit(static_cast<int>(call()));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(MemoryLimit, TheLibraryReturnsItsCode) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizers' runtime needs more address space";
  ScratchDir dir;
  WriteFile(dir / "a", kSource);
  const std::string source = dir / "a";
  const std::string container = dir / "a.LZW";
  ASSERT_EQ(lzwconv_compress_file(source.c_str(), nullptr), LZWCONV_OK);
  const Bytes expected = ReadFile(container).value();
  for (const rlim_t limit : kLimits) {
    for (const unsigned threads : kThreads) {
      SCOPED_TRACE(std::to_string(limit / kMiB) + " MiB, " + std::to_string(threads) + " threads");
      lzwconv_options options = LZWCONV_OPTIONS_INIT;
      options.threads = threads;
      const int compressed = InChild(limit, [&] { return lzwconv_compress_file(source.c_str(), &options); });
      ASSERT_TRUE(compressed == LZWCONV_OK || compressed == LZWCONV_E_OUT_OF_MEMORY) << compressed;
      EXPECT_EQ(ReadFile(container), expected);  // whole, the old or the new one
      const int tested = InChild(limit, [&] { return lzwconv_test_file(container.c_str(), &options); });
      ASSERT_TRUE(tested == LZWCONV_OK || tested == LZWCONV_E_OUT_OF_MEMORY) << tested;
      if (limit == kLimits[2]) {
        EXPECT_EQ(compressed, LZWCONV_OK);
        EXPECT_EQ(tested, LZWCONV_OK);
      }
      EXPECT_EQ(Hidden(dir.path()), std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace lzw::testing
