// Buffered codec streams over a File: the encoder's source and the
// decoder's (or the container writer's) sink.
#ifndef LZWCONV_CONTAINER_FILE_STREAMS_H
#define LZWCONV_CONTAINER_FILE_STREAMS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/stream.h"
#include "container/file_system.h"

namespace lzw {

inline constexpr std::size_t kStreamBufferSize = 256 * 1024;

// Reads the file front to back in large blocks. A failed read ends the source
// as its end does.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(File& file, std::size_t bufferSize = kStreamBufferSize)
      : file_(file), buffer_(bufferSize) {}

 private:
  bool Underflow() override;
  File& file_;
  std::vector<std::uint8_t> buffer_;
};

// Collects writes into large blocks. The first failed write is remembered
// (Failed()) and everything after it is dropped.
class FileSink final : public ByteSink {
 public:
  explicit FileSink(File& file, std::size_t bufferSize = kStreamBufferSize)
      : file_(file) {
    buffer_.reserve(bufferSize);
  }
  void Write(const std::uint8_t* data, std::size_t size) override;
  // Writes out what is buffered; false if this or any earlier write failed.
  bool Flush();
  bool Failed() const { return failed_; }

 private:
  File& file_;
  std::vector<std::uint8_t> buffer_;
  bool failed_ = false;
};

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_FILE_STREAMS_H
