/*
 * Turns POSIX descriptors into File objects over unbuffered stdio streams. The openers check the
 * kind of file on the open descriptor, restore blocking mode and hand the descriptor to FileOver,
 * whose NativeFile then owns it. A failed stream operation keeps its errno for LastError, while
 * ReadAt reports through its own argument. Once closed, a file answers further calls with their
 * failure values and leaves the stored error alone.
 */
#include "platform/posix/native_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "container/outcome.h"

namespace lzw::posix {

std::error_code ReasonOf(int error) {
  // An error_code of value 0 tests as no error, so a failure that left errno at 0 would look like
  // success.
  return {error != 0 ? error : EIO, std::generic_category()};
}

NativeFile::NativeFile(std::FILE* stream) : stream_(stream) {
  // Must come before any other operation on the stream, as setvbuf requires.
  std::setvbuf(stream_, nullptr, _IONBF, 0);
}

void NativeFile::Fail(int error) { error_ = ReasonOf(error); }

std::size_t NativeFile::Read(void* data, std::size_t size) {
  if (!stream_) return 0;
  const std::size_t got = std::fread(data, 1, size, stream_);
  // A short count without the error flag is the end of the file, not a failure. Clearing the flag
  // keeps an old error from being reported again by a later short read.
  if (got < size && std::ferror(stream_)) {
    Fail(errno);
    std::clearerr(stream_);
  }
  return got;
}

bool NativeFile::Write(const void* data, std::size_t size) {
  if (!stream_) return false;
  if (std::fwrite(data, 1, size, stream_) == size) return true;
  Fail(errno);
  return false;
}

bool NativeFile::Seek(std::int64_t offset, SeekFrom from) {
  if (!stream_) return false;
  const int origin = from == SeekFrom::Start ? SEEK_SET : SEEK_END;
  const bool ok = ::fseeko(stream_, static_cast<off_t>(offset), origin) == 0;
  if (!ok) Fail(errno);
  return ok;
}

std::size_t NativeFile::ReadAt(void* data, std::size_t size, std::int64_t offset,
                               std::error_code& error) {
  if (!stream_ || offset < 0) return 0;
  const int fd = ::fileno(stream_);
  auto* to = static_cast<unsigned char*>(data);
  std::size_t got = 0;
  // pread may return less than asked: for 10 bytes at offset 100, a first result of 4 leads to a
  // request for 6 at 104. End of file ends the loop with `error` untouched; a failure sets it, and
  // the bytes already read still count.
  while (got < size) {
    const ssize_t n = ::pread(fd, to + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = ReasonOf(errno);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::int64_t NativeFile::Tell() {
  if (!stream_) return -1;
  const auto at = static_cast<std::int64_t>(::ftello(stream_));
  if (at < 0) Fail(errno);
  return at;
}

bool NativeFile::Close() {
  if (!stream_) return true;
  const bool ok = std::fclose(stream_) == 0;
  if (!ok) Fail(errno);
  // fclose gives up the stream even when it fails, so the pointer is dropped either way and the
  // destructor's Close does nothing more.
  stream_ = nullptr;
  return ok;
}

std::unique_ptr<NativeFile> FileOver(int fd, const char* mode, std::error_code& reason) {
  if (fd < 0) {
    reason = ReasonOf(errno);
    return nullptr;
  }
  std::FILE* stream = ::fdopen(fd, mode);
  if (!stream) {
    // Taken before close, which may change errno. A failed fdopen leaves the descriptor open,
    // hence the close here.
    reason = ReasonOf(errno);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<NativeFile>(stream);
}

// Opening without blocking and checking the kind before any read keeps a
// FIFO from hanging the call.
std::unique_ptr<NativeFile> OpenRegularForReading(const std::string& path, std::error_code& reason,
                                                  struct stat& info) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = ReasonOf(errno);
    return nullptr;
  }
  // The kind test below reads st_mode even if fstat fails; zeroed, it is no folder, and the reason
  // becomes NotRegularFile.
  info = {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    reason = S_ISDIR(info.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                   : make_error_code(FileError::NotRegularFile);
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return FileOver(fd, "rb", reason);
}

// AtomicOutput::Create tries another name on EEXIST, so errno must reach it unchanged.
int CreateExclusively(const std::string& path, mode_t permissions) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
}

// Opening without blocking keeps a FIFO with no reader from hanging the call
// (it fails instead); a FIFO or socket is refused for "w+b", which the
// container needs to seek in, since writing to one that nobody reads would
// wait for ever.
std::unique_ptr<NativeFile> OpenForWriting(const std::string& path, bool update,
                                           std::error_code& reason) {
  const int fd = ::open(path.c_str(),
                        (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC,
                        0666);
  if (fd < 0) {
    reason = ReasonOf(errno);
    return nullptr;
  }
  struct stat info {};
  // On Linux a read-write open of a FIFO succeeds even with no reader, so only this check refuses
  // it.
  if (::fstat(fd, &info) != 0 ||
      (update && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)))) {
    reason = make_error_code(FileError::NotRegularFile);
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return FileOver(fd, update ? "w+b" : "wb", reason);
}

}  // namespace lzw::posix
