// The parts of StdioFile that differ by system: 64-bit positions. Reads by
// position seek and read, on the calling thread only.
#include <cerrno>
#include <cstdio>

#include "platform/stdio_file.h"

namespace lzw::platform {

bool StdioFile::Seek(std::int64_t offset, SeekFrom from) {
  if (!stream_) return false;
  const int origin = from == SeekFrom::Start ? SEEK_SET : SEEK_END;
  const bool ok = _fseeki64(stream_, offset, origin) == 0;
  if (!ok) Fail(errno);
  return ok;
}

std::int64_t StdioFile::Tell() {
  if (!stream_) return -1;
  const std::int64_t at = _ftelli64(stream_);
  if (at < 0) Fail(errno);
  return at;
}

std::size_t StdioFile::ReadAt(void* data, std::size_t size, std::int64_t offset,
                              std::error_code& error) {
  return File::ReadAt(data, size, offset, error);
}

bool StdioFile::ReadsAtOffsetsConcurrently() const { return false; }

int StdioFile::Descriptor() const { return stream_ ? _fileno(stream_) : -1; }

}  // namespace lzw::platform
