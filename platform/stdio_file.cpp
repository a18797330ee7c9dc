/*
 * Reads, writes and closes through a C stream, keeping the errno of a failure for LastError; once
 * Close has cleared stream_, reads and writes do nothing.
 */
#include "platform/stdio_file.h"

#include <cerrno>

namespace lzw::platform {

std::error_code ReasonOf(int error) {
  return {error != 0 ? error : EIO, std::generic_category()};
}

StdioFile::StdioFile(std::FILE* stream) : stream_(stream) {
  std::setvbuf(stream_, nullptr, _IONBF, 0);
}

std::size_t StdioFile::Read(void* data, std::size_t size) {
  if (!stream_) return 0;
  const std::size_t got = std::fread(data, 1, size, stream_);
  // A short read at the end of the file is no error, so the stream's error indicator decides.
  if (got < size && std::ferror(stream_)) {
    Fail(errno);
    std::clearerr(stream_);
  }
  return got;
}

bool StdioFile::Write(const void* data, std::size_t size) {
  if (!stream_) return false;
  if (std::fwrite(data, 1, size, stream_) == size) return true;
  Fail(errno);
  return false;
}

bool StdioFile::Close() {
  if (!stream_) return true;
  const bool ok = std::fclose(stream_) == 0;
  if (!ok) Fail(errno);
  // fclose gives up the stream even when it fails, so the pointer is dropped either way and the
  // destructor's Close does nothing.
  stream_ = nullptr;
  return ok;
}

}  // namespace lzw::platform
