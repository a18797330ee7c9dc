// Worker threads for the threaded compression and restore.
//
// StartCodecWorkers(count, work) starts up to `count` threads, each running
// work() with a codec context of its own (a CodecThreadScope, released before
// the thread ends: mingw-w64 frees thread_local storage before the objects in
// it are destroyed, so a context must not outlive its scope there). A thread
// that cannot be started ends the starting: the caller gets the threads that
// did start, possibly none, and does the rest of the work itself. The caller
// joins them. work must be safe to run on all of them at once.
#ifndef LZWCONV_CONTAINER_CODEC_WORKERS_H_
#define LZWCONV_CONTAINER_CODEC_WORKERS_H_

#include <system_error>
#include <thread>
#include <vector>

#include "codec/dictionary.h"

namespace lzw {

template <typename Work>
std::vector<std::thread> StartCodecWorkers(unsigned count, Work work) {
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < count; ++t) {
    try {
      workers.emplace_back([work] {
        const CodecThreadScope codec;
        work();
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  return workers;
}

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_CODEC_WORKERS_H_
