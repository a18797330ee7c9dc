// The restored file's writes, on a thread of their own where the file may
// be written there: the threaded restore hands each task's output over in
// chunk order and goes on while it is written.
#ifndef LZWCONV_CONTAINER_RESTORE_DESTINATION_WRITER_H
#define LZWCONV_CONTAINER_RESTORE_DESTINATION_WRITER_H

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "container/file_streams.h"

namespace lzw::restore {

// The destination's writes, on a thread of their own, in the order the
// pieces are handed over: the calling thread goes on while they are written
// (with the checks and progress calls of the tasks before, which may draw a
// window, and may keep it from handing more over for a while), and keeps
// up to kPieces pieces handed over and not yet waited for, so that the
// writing does not wait for it. Without a thread (none could be started, or
// the destination must be written on the caller's), each piece is written as
// it is handed over.
class DestinationWriter {
 public:
  static constexpr std::size_t kPieces = 8;

  DestinationWriter(BlockSink& out, bool ownThread);
  DestinationWriter(const DestinationWriter&) = delete;
  DestinationWriter& operator=(const DestinationWriter&) = delete;
  ~DestinationWriter();

  // How many pieces may be handed over and not yet waited for: kPieces, or
  // one when they are written as they are handed over.
  std::size_t Ahead() const { return thread_.joinable() ? kPieces : 1; }

  // Hands the next piece over (they are numbered from 0 in the order handed
  // over): `size` bytes that must stay as they are until it has been waited
  // for.
  void Write(const std::uint8_t* data, std::size_t size);

  // Returns once piece number `number` is written, with the destination's
  // failure (and its reason) as it stood then; what the write threw is
  // thrown here.
  BlockSink::Failure WaitFor(std::uint64_t number);

 private:
  struct Piece {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // Once written:
    BlockSink::Failure after;
    std::exception_ptr thrown;
  };

  // Writes the piece with the lock released, on the writer's thread or,
  // without one, on the caller's; counts it written.
  void WriteOut(Piece& piece, std::unique_lock<std::mutex>& lock);
  void Work();

  BlockSink& out_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable handed_;   // a piece was handed over, or stopping_
  std::condition_variable written_;  // a piece was written
  std::array<Piece, kPieces> pieces_;
  std::uint64_t handedCount_ = 0;
  std::uint64_t writtenCount_ = 0;
  std::uint64_t waitedCount_ = 0;
  bool threw_ = false;  // once a write threw, nothing more is written
  bool stopping_ = false;
};

}  // namespace lzw::restore

#endif  // LZWCONV_CONTAINER_RESTORE_DESTINATION_WRITER_H
