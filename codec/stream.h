// The byte streams that the codec reads from and writes to.
//
// ByteSource is what EncodeChunk reads: one byte at a time, with the one byte
// just read able to be pushed back. ByteSink is what DecodeChunk writes runs of
// bytes to. Both keep their per-byte paths inline and out of virtual calls; a
// subclass only supplies the next buffer of input or takes a run of output.
#ifndef LZWCONV_CODEC_STREAM_H
#define LZWCONV_CODEC_STREAM_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lzw {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // The next byte (0 to 255), or -1 once the source is at its end. A read
  // error counts as the end.
  int ReadByte() {
    if (next_ == end_ && !Refill()) return -1;
    return *next_++;
  }

  // Makes the byte just returned by ReadByte the next one read again. Only
  // that one byte can be pushed back.
  void PushBack() {
    assert(next_ != nullptr && next_ > begin_);
    --next_;
  }

  // True once a read has found the end of the source (or failed).
  bool AtEnd() const { return at_end_; }

  // For loops that read many bytes: the bytes that can be read now without
  // another call, [Next(), End()). Advance(p) makes p, within them, the next
  // byte to be read; ReadByte and PushBack go on from there. Fill() makes
  // bytes available when none are, false at the end of the source.
  const std::uint8_t* Next() const { return next_; }
  const std::uint8_t* End() const { return end_; }
  void Advance(const std::uint8_t* p) {
    assert(p >= next_ && p <= end_);
    next_ = p;
  }
  bool Fill() { return next_ != end_ || Refill(); }

 protected:
  // Makes more bytes available in [next_, end_), keeping begin_ at the start
  // of the buffer; returns false, with next_ == end_, when there are none.
  virtual bool Underflow() = 0;

  void SetWindow(const std::uint8_t* begin, const std::uint8_t* end) {
    begin_ = next_ = begin;
    end_ = end;
  }

 private:
  bool Refill() {
    if (at_end_) return false;
    if (Underflow() && next_ != end_) return true;
    at_end_ = true;
    return false;
  }

  const std::uint8_t* begin_ = nullptr;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  bool at_end_ = false;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes `size` bytes. A sink that cannot store them remembers the failure
  // in its own way; the codec does not look.
  virtual void Write(const std::uint8_t* data, std::size_t size) = 0;
};

// A source over bytes held in memory (not owned).
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

 private:
  bool Underflow() override {
    if (served_) return false;
    served_ = true;
    SetWindow(bytes_.data(), bytes_.data() + bytes_.size());
    return true;
  }
  std::span<const std::uint8_t> bytes_;
  bool served_ = false;
};

// A sink that appends to a vector.
class VectorSink final : public ByteSink {
 public:
  void Write(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
  }
  std::vector<std::uint8_t> bytes;
};

// A sink that only counts.
class NullSink final : public ByteSink {
 public:
  void Write(const std::uint8_t*, std::size_t size) override { written += size; }
  std::uint64_t written = 0;
};

}  // namespace lzw

#endif  // LZWCONV_CODEC_STREAM_H
