/*
 * Settles a thread count: an explicit request is only capped, while the default is the least of
 * processors, cap and work share.
 */
#include "container/thread_policy.h"

#include <algorithm>
#include <thread>

namespace lzw {

unsigned ThreadsFor(unsigned requested, unsigned processors, std::uint64_t work,
                    std::uint64_t perThread) {
  if (requested != 0) return std::min(requested, kMostThreads);
  if (processors == 0) processors = std::thread::hardware_concurrency();
  const std::uint64_t wanted = perThread == 0 ? work : work / perThread;
  const std::uint64_t threads =
      std::min<std::uint64_t>({processors, kMostThreads, std::max<std::uint64_t>(1, wanted)});
  // hardware_concurrency() may itself return 0, which brings the minimum to 0.
  return static_cast<unsigned>(std::max<std::uint64_t>(1, threads));
}

}  // namespace lzw
