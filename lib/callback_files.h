// The files of the library's callback and buffer forms: an input read
// through lzwconv_input, an output written through lzwconv_output, and
// memory for both.
#ifndef LZWCONV_LIB_CALLBACK_FILES_H
#define LZWCONV_LIB_CALLBACK_FILES_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "container/file_system.h"
#include "container/operations.h"
#include "lzwconv/lzwconv.h"

namespace lzw::api {

// The input, read through its callback at the offsets the operation asks
// for, never past its size.
std::unique_ptr<File> CallbackInput(const lzwconv_input& input);

// The output, written through its callback; a null `output` cannot be
// created. A null `write` takes every write and keeps nothing.
class CallbackOutput final : public OutputTarget {
 public:
  explicit CallbackOutput(const lzwconv_output* output) : output_(output) {}
  std::unique_ptr<File> Create(OpenMode mode, std::error_code& reason) override;

 private:
  const lzwconv_output* output_;
};

// An output into one growing block of memory from malloc, handed over whole
// at the end. Writes that would take it past `limit` bytes (0: no limit but
// the address space), or that cannot get the memory, fail.
class MemoryOutput {
 public:
  explicit MemoryOutput(std::uint64_t limit) : limit_(limit) {}
  ~MemoryOutput();
  MemoryOutput(const MemoryOutput&) = delete;
  MemoryOutput& operator=(const MemoryOutput&) = delete;

  lzwconv_output Callbacks() { return lzwconv_output{this, &MemoryOutput::WriteAt}; }
  // Gives up the bytes written: the caller frees them with std::free.
  void* Release(std::size_t& size);

 private:
  static int WriteAt(void* context, std::uint64_t offset, const void* data, std::size_t size);
  bool Write(std::uint64_t offset, const void* data, std::size_t size);

  std::uint64_t limit_;
  unsigned char* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// An input over `size` bytes at `data`.
lzwconv_input MemoryInput(const void* data, std::size_t size);

}  // namespace lzw::api

#endif  // LZWCONV_LIB_CALLBACK_FILES_H
