// The one rule for the threads of an operation: a request is taken as it
// is up to the limit; the default is one per processor, but no more than the
// work can use.
#include <gtest/gtest.h>

#include "container/thread_policy.h"

namespace lzw {
namespace {

TEST(ThreadPolicyTest, RequestsAndDefaults) {
  const struct {
    const char* name;
    unsigned requested;
    unsigned processors;
    std::uint64_t work;
    std::uint64_t perThread;
    unsigned threads;
  } cases[] = {
      {"asked for", 3, 15, 1, 1024, 3},                 // even for little work
      {"asked for too many", 1000, 15, 1 << 30, 1, kMostThreads},
      {"default, plenty of work", 0, 15, 100000, 1024, 15},
      {"default, little work", 0, 15, 3000, 1024, 2},
      {"default, less than one thread's", 0, 15, 10, 1024, 1},
      {"default, no work", 0, 15, 0, 1024, 1},
      {"default, one processor", 0, 1, 1 << 30, 1024, 1},
      {"default, more processors than the limit", 0, 256, 1ull << 40, 1, kMostThreads},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ThreadsFor(c.requested, c.processors, c.work, c.perThread), c.threads);
  }
  // Unknown processors: the machine's hardware threads, at least one.
  EXPECT_GE(ThreadsFor(0, 0, 1ull << 40, 1), 1u);
}

}  // namespace
}  // namespace lzw
