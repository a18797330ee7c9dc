/*
 * Turns callbacks that work at explicit offsets into File objects that carry a position, and
 * supplies such callbacks for plain memory. InputFile and OutputFile each keep a position, pass it
 * to the callback on a transfer, and advance it only by what was transferred; both seek through
 * MoveTo. For buffers, MemoryInput pairs a pointer with ReadMemory, while WriteAt leads back into
 * a MemoryOutput, whose block grows until Release hands it over.
 */
#include "lib/callback_files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace lzw::api {
namespace {

constexpr std::uint64_t kLargestPosition =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// Positions as the file operations see them: signed, and never past what an
// int64 holds.
bool MoveTo(std::uint64_t& position, std::int64_t offset, std::uint64_t base) {
  // Negating in unsigned arithmetic keeps the most negative int64 valid: its magnitude, 2^63, has
  // no signed counterpart.
  const std::uint64_t magnitude =
      offset < 0 ? 0 - static_cast<std::uint64_t>(offset) : static_cast<std::uint64_t>(offset);
  if (offset < 0) {
    // A refused move leaves the position as it was. From base 100, an offset of -8 gives 92, and
    // -101 is refused.
    if (magnitude > base) return false;
    position = base - magnitude;
  } else {
    if (base > kLargestPosition || magnitude > kLargestPosition - base) return false;
    position = base + magnitude;
  }
  return true;
}

class InputFile final : public File {
 public:
  explicit InputFile(const lzwconv_input& input) : input_(input) {
    input_.size = std::min(input_.size, kLargestPosition);
  }

  std::size_t Read(void* data, std::size_t size) override {
    // Seeking past the end is allowed, so this test must come before the subtraction below, which
    // would otherwise wrap.
    if (size == 0 || position_ >= input_.size) return 0;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, input_.size - position_));
    // A callback that claims more than it was asked for is taken at its word
    // for no more than that.
    const std::size_t got = std::min(want, input_.read(input_.context, position_, data, want));
    position_ += got;
    return got;
  }
  bool Write(const void*, std::size_t) override { return false; }
  bool Seek(std::int64_t offset, SeekFrom from) override {
    return MoveTo(position_, offset, from == SeekFrom::Start ? 0 : input_.size);
  }
  std::int64_t Tell() override { return static_cast<std::int64_t>(std::min(position_, kLargestPosition)); }
  bool Close() override { return true; }

 private:
  lzwconv_input input_;
  std::uint64_t position_ = 0;
};

class OutputFile final : public File {
 public:
  explicit OutputFile(const lzwconv_output& output) : output_(output) {}

  std::size_t Read(void*, std::size_t) override { return 0; }
  bool Write(const void* data, std::size_t size) override {
    if (position_ > kLargestPosition - size) return false;
    // With no callback the position and end still advance, so Tell and Seek answer as they would
    // for a real output.
    if (output_.write != nullptr && size > 0 &&
        output_.write(output_.context, position_, data, size) == 0) {
      return false;
    }
    position_ += size;
    // Rewriting earlier bytes must not pull the end back: 14 bytes written at offset 0 of a
    // 1000-byte output leave it at 1000.
    end_ = std::max(end_, position_);
    return true;
  }
  bool Seek(std::int64_t offset, SeekFrom from) override {
    return MoveTo(position_, offset, from == SeekFrom::Start ? 0 : end_);
  }
  std::int64_t Tell() override { return static_cast<std::int64_t>(position_); }
  bool Close() override { return true; }

 private:
  lzwconv_output output_;
  std::uint64_t position_ = 0;
  std::uint64_t end_ = 0;
};

std::size_t ReadMemory(void* context, std::uint64_t offset, void* data, std::size_t size) {
  // The caller (InputFile) keeps offset + size within the input.
  std::memcpy(data, static_cast<const unsigned char*>(context) + offset, size);
  return size;
}

}  // namespace

std::unique_ptr<File> CallbackInput(const lzwconv_input& input) {
  return std::make_unique<InputFile>(input);
}

std::unique_ptr<File> CallbackOutput::Create(OpenMode, std::error_code&) {
  if (output_ == nullptr) return nullptr;
  return std::make_unique<OutputFile>(*output_);
}

MemoryOutput::~MemoryOutput() { std::free(bytes_); }

// Clearing the fields passes ownership to the caller, so the destructor then frees nothing.
void* MemoryOutput::Release(std::size_t& size) {
  void* const bytes = bytes_;
  size = size_;
  bytes_ = nullptr;
  size_ = capacity_ = 0;
  return bytes;
}

int MemoryOutput::WriteAt(void* context, std::uint64_t offset, const void* data,
                          std::size_t size) {
  return static_cast<MemoryOutput*>(context)->Write(offset, data, size) ? 1 : 0;
}

bool MemoryOutput::Write(std::uint64_t offset, const void* data, std::size_t size) {
  const std::uint64_t end = offset + size;
  // The first test catches a wrapped sum, the second an end that size_t cannot hold where it is
  // narrower than 64 bits.
  if (end < offset || end > std::numeric_limits<std::size_t>::max()) return false;
  if (limit_ != 0 && end > limit_) return false;
  if (size == 0) return true;
  if (end > capacity_) {
    // Doubling, so that a front-to-back writer costs linear time.
    std::size_t capacity = std::max<std::size_t>(capacity_, 64 * 1024);
    while (capacity < end) {
      capacity = capacity > std::numeric_limits<std::size_t>::max() / 2
                     ? static_cast<std::size_t>(end)
                     : capacity * 2;
    }
    // Capping cannot cut below `end`, already checked against the limit. An end of 200000 doubles
    // 65536 to 262144; a limit of 210000 trims that to 210000.
    if (limit_ != 0) capacity = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, limit_));
    void* const grown = std::realloc(bytes_, capacity);
    // A failed realloc leaves the old block intact and still owned here.
    if (grown == nullptr) return false;
    bytes_ = static_cast<unsigned char*>(grown);
    capacity_ = capacity;
  }
  // Fills a gap left by a write beyond the current size, since realloc does not initialise new
  // memory: size 10 and offset 14 zero bytes 10 to 13.
  if (offset > size_) std::memset(bytes_ + size_, 0, static_cast<std::size_t>(offset) - size_);
  std::memcpy(bytes_ + offset, data, size);
  size_ = std::max(size_, static_cast<std::size_t>(end));
  return true;
}

lzwconv_input MemoryInput(const void* data, std::size_t size) {
  // The cast only fits the pointer into `context`; ReadMemory reads through it as const.
  return lzwconv_input{const_cast<void*>(data), &ReadMemory, size};
}

}  // namespace lzw::api
