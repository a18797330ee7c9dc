// Starting the core's threads so that an allocation failure on them stays
// an exception that can be caught.
//
// Each thread takes its share of the C++ runtime's per-thread state (the
// exceptions in flight) before anything else. Where that runtime was loaded
// after the process started, as under a Python interpreter, the state is
// allocated on the thread's first throw, and a failure to allocate it then
// ends the process. So the thread takes it first, from room that the
// starting thread held while the new thread's stack was made and let go of
// just before: a thread that could be made can also take its state.
#ifndef LZWCONV_CONTAINER_THREAD_START_H_
#define LZWCONV_CONTAINER_THREAD_START_H_

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace lzw {

inline void TakeThreadState() noexcept {
  // The runtime declares the call pure: its result is kept, so that the
  // call is made.
  [[maybe_unused]] volatile int inFlight = std::uncaught_exceptions();
}

// Starts a thread that runs work() once it holds its runtime state, and
// returns when it does. Throws what std::thread throws (std::system_error
// when no thread can be had, std::bad_alloc), and std::bad_alloc when even
// the room for a thread's first steps cannot be had.
template <typename Work>
std::thread StartThread(Work work) {
  struct Start {
    std::mutex mutex;
    std::condition_variable changed;
    bool roomGiven = false;
    bool stateTaken = false;
  };
  constexpr std::size_t kRoom = std::size_t{1} << 20;
  auto start = std::make_shared<Start>();
  std::unique_ptr<char[]> room(new char[kRoom]);  // held, never touched
  std::thread thread([start, work = std::move(work)]() mutable {
    {
      std::unique_lock lock(start->mutex);
      start->changed.wait(lock, [&] { return start->roomGiven; });
    }
    TakeThreadState();
    {
      const std::lock_guard lock(start->mutex);
      start->stateTaken = true;
    }
    start->changed.notify_all();
    work();
  });
  room.reset();
  {
    std::unique_lock lock(start->mutex);
    start->roomGiven = true;
    start->changed.notify_all();
    start->changed.wait(lock, [&] { return start->stateTaken; });
  }
  return thread;
}

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_THREAD_START_H_
