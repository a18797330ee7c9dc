// How many threads an operation runs on: the one limit and the one default
// for compression and restoration alike.
#ifndef LZWCONV_CONTAINER_THREAD_POLICY_H
#define LZWCONV_CONTAINER_THREAD_POLICY_H

#include <cstdint>

namespace lzw {

// No operation runs on more threads than this, whatever it is asked for.
inline constexpr unsigned kMostThreads = 64;

// The threads for an operation asked for `requested` threads. A request of
// 0 asks for the default: one per processor that the process may run on
// (`processors`, which the platform layer counts as nproc does; 0 when
// unknown, for the machine's hardware threads), but no more than one per
// `perThread` units of the `work` it has, below which starting a thread
// costs more than it gains. Any other request is taken as it is, up to
// kMostThreads. Always at least 1.
unsigned ThreadsFor(unsigned requested, unsigned processors, std::uint64_t work,
                    std::uint64_t perThread);

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_THREAD_POLICY_H
