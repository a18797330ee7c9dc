/*
 * Reads a file through its descriptor, repeating short and interrupted system calls until the
 * asked size, the end or an error is reached. Read, Seek and Tell share the descriptor's position
 * and record failures in error_, while ReadAt touches neither and reports through its argument.
 */
#include "mount/fuse/descriptor_file.h"

#include <unistd.h>

#include <cerrno>

namespace lzw::mount {
namespace {

// A zero errno becomes EIO, since an error_code of value 0 would test as no error.
std::error_code Reason(int error) {
  return {error != 0 ? error : EIO, std::generic_category()};
}

}  // namespace

std::size_t DescriptorFile::Read(void* data, std::size_t size) {
  auto* to = static_cast<unsigned char*>(data);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd_, to + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = Reason(errno);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

bool DescriptorFile::Seek(std::int64_t offset, SeekFrom from) {
  if (::lseek(fd_, static_cast<off_t>(offset), from == SeekFrom::Start ? SEEK_SET : SEEK_END) < 0) {
    error_ = Reason(errno);
    return false;
  }
  return true;
}

std::size_t DescriptorFile::ReadAt(void* data, std::size_t size, std::int64_t offset,
                                   std::error_code& error) {
  if (offset < 0) return 0;
  auto* to = static_cast<unsigned char*>(data);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd_, to + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = Reason(errno);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::int64_t DescriptorFile::Tell() {
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) error_ = Reason(errno);
  return at;
}

bool DescriptorFile::Close() {
  if (fd_ < 0) return true;
  const int fd = fd_;
  // Forgotten before the close, so that a second call, such as the destructor's, cannot close a
  // number the system has since given to another file.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    error_ = Reason(errno);
    return false;
  }
  return true;
}

}  // namespace lzw::mount
