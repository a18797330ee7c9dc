// The parts of StdioFile that differ by system: 64-bit positions and reads
// by position (pread).
#include <unistd.h>

#include <cerrno>

#include "platform/stdio_file.h"

namespace lzw::platform {

bool StdioFile::Seek(std::int64_t offset, SeekFrom from) {
  if (!stream_) return false;
  const int origin = from == SeekFrom::Start ? SEEK_SET : SEEK_END;
  const bool ok = ::fseeko(stream_, static_cast<off_t>(offset), origin) == 0;
  if (!ok) Fail(errno);
  return ok;
}

std::int64_t StdioFile::Tell() {
  if (!stream_) return -1;
  const auto at = static_cast<std::int64_t>(::ftello(stream_));
  if (at < 0) Fail(errno);
  return at;
}

// pread leaves the descriptor's offset alone, which the stream's own reads
// and seeks go by (the stream is unbuffered: it holds no bytes of its own
// that could go stale), so several threads may read at once.
std::size_t StdioFile::ReadAt(void* data, std::size_t size, std::int64_t offset,
                              std::error_code& error) {
  if (!stream_ || offset < 0) return 0;
  const int fd = ::fileno(stream_);
  auto* to = static_cast<unsigned char*>(data);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, to + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = ReasonOf(errno);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

bool StdioFile::ReadsAtOffsetsConcurrently() const { return stream_ != nullptr; }

int StdioFile::Descriptor() const { return stream_ ? ::fileno(stream_) : -1; }

}  // namespace lzw::platform
