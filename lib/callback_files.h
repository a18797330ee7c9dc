// The file system that the library's callback and buffer forms hand to the
// file operations: one input, read through lzwconv_input, and one output,
// written through lzwconv_output, each under a name of its own.
#ifndef LZWCONV_LIB_CALLBACK_FILES_H
#define LZWCONV_LIB_CALLBACK_FILES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "container/file_system.h"
#include "lzwconv/lzwconv.h"

namespace lzw::api {

class CallbackFileSystem final : public FileSystem {
 public:
  // `reads`, when given, opens the input in place of `input` (the file
  // forms of the checks read a real file and write nothing). A null `input`
  // or `output` cannot be opened.
  CallbackFileSystem(std::string inputName, const lzwconv_input* input, std::string outputName,
                     const lzwconv_output* output, FileSystem* reads = nullptr)
      : inputName_(std::move(inputName)), outputName_(std::move(outputName)),
        input_(input), output_(output), reads_(reads) {}

  // The output is never written to the disk, so it cannot be the input:
  // SameFile stays false.
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override;

 private:
  std::string inputName_;
  std::string outputName_;
  const lzwconv_input* input_;
  const lzwconv_output* output_;
  FileSystem* reads_;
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
