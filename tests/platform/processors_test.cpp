// The default thread count follows the processors the process may run on,
// as nproc counts them: the affinity mask (taskset), and a control group's
// CPU quota (a container's --cpus), so that a process pinned to one core
// does not start a thread per core of the machine and share that one core
// among them.
#include <gtest/gtest.h>

#include <sched.h>

#include <sstream>
#include <thread>

#include "platform/native_files.h"
#include "platform/posix/processors.h"

namespace lzw {
namespace {

TEST(ProcessorsTest, QuotaOfCpuMaxIsRoundedUp) {
  const struct {
    const char* text;
    unsigned processors;
  } cases[] = {
      {"max 100000", 0},       // no quota
      {"100000 100000", 1},    // one processor's worth
      {"150000 100000", 2},    // one and a half: rounded up
      {"50000 100000", 1},     // less than one still runs
      {"800000 100000\n", 8},  // as the file holds it
      {"", 0},                 // unreadable
      {"100000 0", 0},
      {"-1 100000", 0},
      {"words 100000", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream cpuMax(c.text);
    EXPECT_EQ(posix::QuotaProcessors(cpuMax), c.processors);
  }
}

// Counted on a thread of its own, whose mask is set the way taskset sets a
// process's: the count is the processors of the mask.
unsigned CountedWithMask(const cpu_set_t& mask) {
  unsigned counted = 0;
  std::thread([&] {
    if (::sched_setaffinity(0, sizeof mask, &mask) == 0) counted = UsableProcessors();
  }).join();
  return counted;
}

TEST(ProcessorsTest, FollowTheAffinityMask) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpus.front(), &one);
  EXPECT_EQ(CountedWithMask(one), 1u);
  if (cpus.size() >= 2) {
    cpu_set_t two = one;
    CPU_SET(cpus.back(), &two);
    EXPECT_LE(CountedWithMask(two), 2u);  // a quota may allow fewer
    EXPECT_GE(CountedWithMask(two), 1u);
  }
  EXPECT_LE(UsableProcessors(), cpus.size());
}

}  // namespace
}  // namespace lzw
