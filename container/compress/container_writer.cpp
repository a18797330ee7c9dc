/*
 * Gathers a container's bytes into blocks and writes them in order, on the caller's thread or by
 * handing full blocks to one background thread. Add passes chunk bytes to Put, which calls
 * HandOver when they no longer fit; Drain waits for the block in flight. The caller ends with
 * Finish or, after a failure, Abandon, since the destructor does not write what is still gathered.
 * A failed write sets failed_, after which Put takes nothing more.
 */
#include "container/compress/container_writer.h"

#include <new>
#include <system_error>
#include <utility>

#include "container/thread_start.h"

namespace lzw {

ContainerWriter::ContainerWriter(File& container, std::uint32_t sourceSize, bool background)
    : file_(container) {
  // Put takes this capacity as the block size, so it is reserved before the header goes in.
  gathering_.reserve(kStreamBufferSize);
  if (background && container.WritesOnAnyThread()) {
    writing_.reserve(kStreamBufferSize);
    try {
      writer_ = StartThread([this] { WriteInBackground(); });
    } catch (const std::system_error&) {
      // Written in Add, on the caller's thread.
    } catch (const std::bad_alloc&) {
      // The same.
    }
  }
  header_.SourceSize = sourceSize;
  const HeaderBytes provisional = EncodeHeader(header_);
  Put(provisional.data(), provisional.size());
}

ContainerWriter::~ContainerWriter() {
  if (!writer_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    stopping_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

void ContainerWriter::WriteInBackground() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || stopping_; });
    // A pending block is written even when stopping_ is set; the thread ends only with none left.
    if (!pending_) return;
    lock.unlock();
    // writing_ is this thread's while pending_.
    const bool ok = file_.Write(writing_.data(), writing_.size());
    writing_.clear();
    lock.lock();
    writeFailed_ = !ok;
    pending_ = false;
    changed_.notify_all();
  }
}

Outcome ContainerWriter::Drain() {
  if (inFlight_) {
    bool failed = false;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !pending_; });
      failed = writeFailed_;
    }
    if (failed) {
      // The chunks from the one that handed the block over on stay short of
      // Reportable, as one thread's Add of that chunk would have failed.
      failed_ = true;
      return {Failure::WriteContainer, file_.LastError()};
    }
    inFlight_ = false;
  }
  if (failed_) return {Failure::WriteContainer, file_.LastError()};
  return {};
}

bool ContainerWriter::HandOver() {
  if (failed_) return false;
  if (!writer_.joinable()) {
    failed_ = !file_.Write(gathering_.data(), gathering_.size());
    gathering_.clear();
    return !failed_;
  }
  // The thread owns writing_ until this wait ends. The swap then yields an empty vector that has
  // kept its capacity.
  if (!Drain().Ok()) return false;
  std::swap(gathering_, writing_);
  {
    const std::lock_guard lock(mutex_);
    pending_ = true;
  }
  changed_.notify_all();
  inFlight_ = true;
  // added_ does not yet count the chunk being put: if five are added and the sixth hands over,
  // Reportable stays at 5 until Drain sees the write done.
  inFlightAt_ = added_;
  return true;
}

bool ContainerWriter::Put(const std::uint8_t* data, std::size_t size) {
  if (failed_) return false;
  if (gathering_.size() + size > gathering_.capacity()) {
    if (!gathering_.empty() && !HandOver()) return false;
    if (size >= gathering_.capacity()) {  // too large to gain from the block
      // A block in flight must reach the file before these bytes do.
      if (!Drain().Ok()) return false;
      failed_ = !file_.Write(data, size);
      return !failed_;
    }
  }
  gathering_.insert(gathering_.end(), data, data + size);
  return true;
}

Outcome ContainerWriter::Add(const ProducedChunk& chunk) {
  // The 32-bit subtraction gives the chunk's own span even when runningTotal wraps: from covered_
  // 4294967290 to a total of 4 it is 10, making 4294967300, which is refused.
  const std::uint64_t covered = covered_ + (chunk.runningTotal - static_cast<std::uint32_t>(covered_));
  if (covered > kLargestOffset) return Failure::SourceTooLarge;  // past what the format counts
  const std::uint64_t end =
      std::uint64_t{header_.TableOffset} + chunk.length + kEntrySize * (table_.size() + 1);
  if (end > kLargestOffset) return Failure::ContainerTooLarge;
  if (!Put(chunk.bytes, chunk.length)) return {Failure::WriteContainer, file_.LastError()};
  covered_ = covered;
  table_.Append(chunk.length, chunk.runningTotal);
  header_.TableOffset += chunk.length;
  ++header_.ChunkCount;
  ++added_;
  return {};
}

Outcome ContainerWriter::Finish() {
  header_.SourceSize = static_cast<std::uint32_t>(covered_);
  // Put's result is not checked here: failed_ keeps a failure, and Drain reports it below.
  table_.ForEach([this](const ChunkEntry& entry) {
    const EntryBytes bytes = EncodeEntry(entry);
    Put(bytes.data(), bytes.size());
  });
  if (!Drain().Ok()) return {Failure::WriteContainer, file_.LastError()};
  if (!gathering_.empty()) {
    failed_ = !file_.Write(gathering_.data(), gathering_.size());
    gathering_.clear();
  }
  const HeaderBytes final = EncodeHeader(header_);
  // The final header goes last, so a failure before it leaves the provisional one in place.
  if (failed_ || !file_.Seek(0, SeekFrom::Start) || !file_.Write(final.data(), final.size())) {
    return {Failure::WriteContainer, file_.LastError()};
  }
  return {};
}

void ContainerWriter::Abandon() {
  if (!Drain().Ok()) return;
  if (!gathering_.empty()) {
    failed_ = !file_.Write(gathering_.data(), gathering_.size());
    gathering_.clear();
  }
}

}  // namespace lzw
