// A file of the system's through the C library's streams, opened with the
// modes "rb", "wb" and "w+b", and the ways of opening one. The streams are
// unbuffered: the operations buffer for themselves, in large blocks, and so
// see every failed write when it happens.
#ifndef LZWCONV_PLATFORM_POSIX_NATIVE_FILE_H
#define LZWCONV_PLATFORM_POSIX_NATIVE_FILE_H

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

#include "container/file_system.h"

namespace lzw::posix {

class NativeFile final : public File {
 public:
  explicit NativeFile(std::FILE* stream);
  ~NativeFile() override { Close(); }

  std::size_t Read(void* data, std::size_t size) override;
  bool Write(const void* data, std::size_t size) override;
  bool Seek(std::int64_t offset, SeekFrom from) override;
  // pread leaves the descriptor's offset alone, which the stream's own reads
  // and seeks go by (the stream is unbuffered: it holds no bytes of its own
  // that could go stale).
  std::size_t ReadAt(void* data, std::size_t size, std::int64_t offset,
                     std::error_code& error) override;
  bool ReadsAtOffsetsConcurrently() const override { return stream_ != nullptr; }
  bool WritesOnAnyThread() const override { return true; }
  std::int64_t Tell() override;
  bool Close() override;
  std::error_code LastError() const override { return error_; }

  int Descriptor() const { return stream_ ? ::fileno(stream_) : -1; }

 private:
  void Fail(int error);

  std::FILE* stream_;
  std::error_code error_;
};

// The errno value `error` (EIO for 0) as a reason.
std::error_code ReasonOf(int error);

// A stream over a descriptor that it owns; null (the descriptor closed) if
// none can be had.
std::unique_ptr<NativeFile> FileOver(int fd, const char* mode, std::error_code& reason);

// Opens an existing regular file for reading, and fills `info` in.
std::unique_ptr<NativeFile> OpenRegularForReading(const std::string& path, std::error_code& reason,
                                                  struct stat& info);

// Creates a new file exclusively, for reading and writing, with `permissions`:
// fails on an existing name, a link included, rather than open it. A
// descriptor, or -1 with errno set.
int CreateExclusively(const std::string& path, mode_t permissions = 0600);

// Creates or truncates a file for writing ("wb") or for reading and writing
// ("w+b", `update`).
std::unique_ptr<NativeFile> OpenForWriting(const std::string& path, bool update,
                                           std::error_code& reason);

}  // namespace lzw::posix

#endif  // LZWCONV_PLATFORM_POSIX_NATIVE_FILE_H
