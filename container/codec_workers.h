// Worker threads for the threaded compression and restore.
//
// StartCodecWorkers(count, work) starts up to `count` threads, each running
// work(codec) with a CodecContext of its own, made on that thread and
// released before it ends. The threads are all started (StartThread) before
// any makes its context, so that none takes the room kept for the next
// one's start. A thread that cannot be started ends the starting; one that
// cannot make its context (std::bad_alloc) ends at once, without running
// work, and is joined here. The caller gets the threads that run work,
// possibly none, and does the rest of the work itself; it joins them. work
// must be safe to run on all of them at once.
#ifndef LZWCONV_CONTAINER_CODEC_WORKERS_H_
#define LZWCONV_CONTAINER_CODEC_WORKERS_H_

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "codec/context.h"
#include "container/thread_start.h"

namespace lzw {

template <typename Work>
std::vector<std::thread> StartCodecWorkers(unsigned count, Work work) {
  // What each thread tells of its context; shared, as a thread still holds
  // it after telling.
  struct Told {
    std::mutex mutex;
    std::condition_variable changed;
    bool go = false;  // every thread that will start has started
    std::vector<char> made;
    unsigned count = 0;
  };
  const auto told = std::make_shared<Told>();
  told->made.resize(count);
  std::vector<std::thread> workers;
  workers.reserve(count);
  for (unsigned t = 0; t < count; ++t) {
    try {
      workers.push_back(StartThread([work, told, t] {
        {
          std::unique_lock lock(told->mutex);
          told->changed.wait(lock, [&] { return told->go; });
        }
        std::unique_ptr<CodecContext> codec;
        try {
          codec = std::make_unique<CodecContext>();
        } catch (const std::bad_alloc&) {
        }
        {
          const std::lock_guard lock(told->mutex);
          told->made[t] = codec != nullptr;
          ++told->count;
        }
        told->changed.notify_all();
        if (codec) work(*codec);
      }));
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  {
    std::unique_lock lock(told->mutex);
    told->go = true;
    told->changed.notify_all();
    told->changed.wait(lock, [&] { return told->count == workers.size(); });
  }
  for (std::size_t t = 0; t < workers.size(); ++t) {
    if (!told->made[t]) workers[t].join();
  }
  std::erase_if(workers, [](const std::thread& worker) { return !worker.joinable(); });
  return workers;
}

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_CODEC_WORKERS_H_
