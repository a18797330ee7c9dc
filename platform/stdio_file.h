// A file of the system's through the C library's streams, opened with the
// modes "rb", "wb" and "w+b". The streams are unbuffered: the operations
// buffer for themselves, in large blocks, and so see every failed write
// when it happens. What depends on the system (positions past 2 GiB, reads
// by position, the descriptor) is defined in posix/ and win32/.
#ifndef LZWCONV_PLATFORM_STDIO_FILE_H
#define LZWCONV_PLATFORM_STDIO_FILE_H

#include <cstdio>
#include <system_error>

#include "container/file_system.h"

namespace lzw::platform {

// The errno value `error` as a reason (EIO for 0: a failure with no value
// of its own).
std::error_code ReasonOf(int error);

class StdioFile final : public File {
 public:
  explicit StdioFile(std::FILE* stream);
  ~StdioFile() override { Close(); }
  StdioFile(const StdioFile&) = delete;
  StdioFile& operator=(const StdioFile&) = delete;

  std::size_t Read(void* data, std::size_t size) override;
  bool Write(const void* data, std::size_t size) override;
  bool Seek(std::int64_t offset, SeekFrom from) override;
  std::size_t ReadAt(void* data, std::size_t size, std::int64_t offset,
                     std::error_code& error) override;
  bool ReadsAtOffsetsConcurrently() const override;
  bool WritesOnAnyThread() const override { return true; }
  std::int64_t Tell() override;
  bool Close() override;
  std::error_code LastError() const override { return error_; }

  // The stream's descriptor; -1 once closed.
  int Descriptor() const;

 private:
  void Fail(int error) { error_ = ReasonOf(error); }

  std::FILE* stream_;
  std::error_code error_;
};

}  // namespace lzw::platform

#endif  // LZWCONV_PLATFORM_STDIO_FILE_H
