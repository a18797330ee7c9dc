/*
 * Pieces pass through a ring of slots under one mutex, with counters of pieces handed over,
 * written and waited for. Write fills the next slot and wakes the writer's thread, which writes
 * slots in order and wakes WaitFor. Without a thread, Write does the writing itself, so WaitFor
 * finds its piece done.
 */
#include "container/restore/destination_writer.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <system_error>
#include <utility>

#include "container/thread_start.h"

namespace lzw::restore {

DestinationWriter::DestinationWriter(BlockSink& out, bool ownThread) : out_(out) {
  if (!ownThread) return;
  try {
    thread_ = StartThread([this] { Work(); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

DestinationWriter::~DestinationWriter() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  handed_.notify_one();
  thread_.join();
}

void DestinationWriter::Write(const std::uint8_t* data, std::size_t size) {
  std::unique_lock lock(mutex_);
  // Piece 8 takes slot 0 again, so piece 0 must have been waited for by then, or its data and
  // result would be overwritten.
  assert(handedCount_ - waitedCount_ < Ahead());
  Piece& piece = pieces_[handedCount_ % kPieces];
  piece = Piece{};
  piece.data = data;
  piece.size = size;
  ++handedCount_;
  if (!thread_.joinable()) {
    WriteOut(piece, lock);
    return;
  }
  lock.unlock();
  handed_.notify_one();
}

BlockSink::Failure DestinationWriter::WaitFor(std::uint64_t number) {
  std::unique_lock lock(mutex_);
  written_.wait(lock, [&] { return writtenCount_ > number; });
  waitedCount_ = std::max(waitedCount_, number + 1);
  Piece& piece = pieces_[number % kPieces];
  if (piece.thrown) std::rethrow_exception(std::exchange(piece.thrown, nullptr));
  return piece.after;
}

void DestinationWriter::WriteOut(Piece& piece, std::unique_lock<std::mutex>& lock) {
  const bool threwBefore = threw_;
  lock.unlock();
  std::exception_ptr thrown;
  // After a throw, later pieces are skipped but still counted as written, so that waiting for them
  // returns.
  if (!threwBefore) {
    try {
      out_.Write(piece.data, piece.size);
    } catch (...) {
      thrown = std::current_exception();
    }
  }
  const BlockSink::Failure after = out_.FailureSoFar();
  lock.lock();
  piece.after = after;
  piece.thrown = thrown;
  threw_ = threw_ || thrown != nullptr;
  ++writtenCount_;
}

void DestinationWriter::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    handed_.wait(lock, [&] { return stopping_ || writtenCount_ < handedCount_; });
    // Stopping wins over pieces still queued: one that nobody waited for may never be written.
    if (stopping_) return;
    WriteOut(pieces_[writtenCount_ % kPieces], lock);
    written_.notify_one();
  }
}

}  // namespace lzw::restore
