/*
 * Buffers the bytes that pass between the codec and a File. Reading refills one aligned buffer and
 * exposes what arrived as the base class's window. Writing gathers small pieces and passes large
 * ones straight on, and both sinks latch the first failure. Flush must end the writing, or the
 * last gathered bytes stay in memory.
 */
#include "container/file_streams.h"

#include <algorithm>
#include <cassert>

namespace lzw {

bool FileSource::Underflow() {
  const std::size_t got = file_.Read(start_, size_);
  SetWindow(start_, start_ + got);
  return got > 0;
}

void FileSink::Write(const std::uint8_t* data, std::size_t size) {
  if (failed_) return;
  // Gathered bytes never outgrow the reserved capacity, so the insert below does not reallocate
  // and the threshold stays put.
  if (buffer_.size() + size > buffer_.capacity()) {
    if (!Flush()) return;
    if (size >= buffer_.capacity()) {  // too large to gain from the buffer
      failed_ = !file_.Write(data, size);
      return;
    }
  }
  buffer_.insert(buffer_.end(), data, data + size);
}

bool FileSink::Flush() {
  if (!failed_ && !buffer_.empty()) failed_ = !file_.Write(buffer_.data(), buffer_.size());
  buffer_.clear();
  return !failed_;
}

BlockSink::BlockSink(File& file, std::size_t blockSize)
    : file_(file), blockSize_(blockSize) {
  assert(blockSize_ > 0);
  buffer_.reserve(blockSize_);
}

void BlockSink::WriteOut(const std::uint8_t* data, std::size_t size, std::uint64_t end) {
  if (failed_ || file_.Write(data, size)) return;
  failed_ = true;
  failedAt_ = end;
  // Taken at once, before another call on the file can replace it.
  reason_ = file_.LastError();
}

void BlockSink::Write(const std::uint8_t* data, std::size_t size) {
  if (failed_) return;
  const std::uint8_t* const stop = data + size;
  if (!buffer_.empty()) {
    // Tops up the open block first, keeping file writes on block boundaries. With blocks of 4 and
    // 3 bytes gathered, a Write of 6 completes one block, sends the next 4 directly and keeps 1.
    const std::size_t take = std::min(size, blockSize_ - buffer_.size());
    buffer_.insert(buffer_.end(), data, data + take);
    data += take;
    handedOver_ += take;
    if (buffer_.size() < blockSize_) return;
    WriteOut(buffer_.data(), buffer_.size(), handedOver_);
    buffer_.clear();
  }
  while (static_cast<std::size_t>(stop - data) >= blockSize_) {
    handedOver_ += blockSize_;
    WriteOut(data, blockSize_, handedOver_);
    data += blockSize_;
  }
  buffer_.insert(buffer_.end(), data, stop);
  handedOver_ += static_cast<std::size_t>(stop - data);
}

bool BlockSink::Flush() {
  if (!buffer_.empty()) WriteOut(buffer_.data(), buffer_.size(), handedOver_);
  buffer_.clear();
  return !failed_;
}

}  // namespace lzw
