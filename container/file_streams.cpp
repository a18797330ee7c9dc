#include "container/file_streams.h"

namespace lzw {

bool FileSource::Underflow() {
  const std::size_t got = file_.Read(buffer_.data(), buffer_.size());
  SetWindow(buffer_.data(), buffer_.data() + got);
  return got > 0;
}

void FileSink::Write(const std::uint8_t* data, std::size_t size) {
  if (failed_) return;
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

}  // namespace lzw
