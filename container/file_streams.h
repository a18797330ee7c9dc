// Buffered codec streams over a File: the encoder's source and the
// decoder's (or the container writer's) sink.
#ifndef LZWCONV_CONTAINER_FILE_STREAMS_H
#define LZWCONV_CONTAINER_FILE_STREAMS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <system_error>
#include <vector>

#include "codec/stream.h"
#include "container/file_system.h"

namespace lzw {

inline constexpr std::size_t kStreamBufferSize = 256 * 1024;

// Reads the file front to back in large blocks. A failed read ends the source
// as its end does. The blocks start on a page: the system copies a read into
// such a buffer several times faster than into one that starts elsewhere.
class FileSource final : public ByteSource {
 public:
  // May throw std::bad_alloc.
  explicit FileSource(File& file, std::size_t bufferSize = kStreamBufferSize)
      : file_(file), storage_(bufferSize + kPageAlignment - 1), size_(bufferSize) {
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
    start_ = storage_.data() + ((kPageAlignment - address % kPageAlignment) % kPageAlignment);
  }

 private:
  static constexpr std::size_t kPageAlignment = 4096;
  bool Underflow() override;
  File& file_;
  std::vector<std::uint8_t> storage_;  // the buffer, with room to start on a page
  std::uint8_t* start_ = nullptr;
  std::size_t size_;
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

// A restored file's writer. The file gets its bytes in blocks of
// `blockSize` that begin at multiples of it, and then the rest, whoever
// hands them over and in whatever pieces: one thread writing each write of
// the decoder, or several threads' output handed over a run of chunks at a
// time, make the same calls on the file, and so meet any failure at the same
// byte and leave the same bytes. A block is written as soon as it is whole;
// whole blocks within one Write go straight from the caller's bytes. The
// first failed write is remembered and everything after it is dropped.
class BlockSink final : public ByteSink {
 public:
  // Where the first failed write was made, as it stood when taken: a copy
  // that a thread can ask after another has gone on writing.
  class Failure {
   public:
    Failure() = default;
    Failure(bool failed, std::uint64_t at, std::error_code reason)
        : failed_(failed), at_(at), reason_(reason) {}
    // True when the write that failed was made by the time the first
    // `handedOver` bytes had been handed over (it was that early a block,
    // or the flush of all of them).
    bool By(std::uint64_t handedOver) const { return failed_ && at_ <= handedOver; }
    // Why that write failed, as the file gave it.
    std::error_code Reason() const { return reason_; }

   private:
    bool failed_ = false;
    std::uint64_t at_ = 0;
    std::error_code reason_;
  };

  explicit BlockSink(File& file, std::size_t blockSize = kStreamBufferSize);
  void Write(const std::uint8_t* data, std::size_t size) override;
  // Writes out the rest; false if this or any earlier write failed.
  bool Flush();
  bool Failed() const { return failed_; }
  Failure FailureSoFar() const { return Failure(failed_, failedAt_, reason_); }
  bool FailedBy(std::uint64_t handedOver) const { return FailureSoFar().By(handedOver); }

 private:
  void WriteOut(const std::uint8_t* data, std::size_t size, std::uint64_t end);

  File& file_;
  const std::size_t blockSize_;
  std::vector<std::uint8_t> buffer_;  // the block being gathered
  std::uint64_t handedOver_ = 0;
  std::uint64_t failedAt_ = 0;
  std::error_code reason_;
  bool failed_ = false;
};

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_FILE_STREAMS_H
