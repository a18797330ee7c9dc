// Files through the C library's streams, opened with the modes "rb", "wb"
// and "w+b". The streams are unbuffered: the file operations buffer for
// themselves, in large blocks, and so see every failed write when it happens.
#include <sys/stat.h>

#include <cstdio>
#ifdef _WIN32
#include <filesystem>
#endif

#include "container/file_system.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace lzw {
namespace {

class NativeFile final : public File {
 public:
  explicit NativeFile(std::FILE* stream) : stream_(stream) {
    std::setvbuf(stream_, nullptr, _IONBF, 0);
  }
  ~NativeFile() override { Close(); }

  std::size_t Read(void* data, std::size_t size) override {
    return stream_ ? std::fread(data, 1, size, stream_) : 0;
  }
  bool Write(const void* data, std::size_t size) override {
    return stream_ && std::fwrite(data, 1, size, stream_) == size;
  }
  bool Seek(std::int64_t offset, SeekFrom from) override {
    if (!stream_) return false;
    const int origin = from == SeekFrom::Start ? SEEK_SET : SEEK_END;
#ifdef _WIN32
    return _fseeki64(stream_, offset, origin) == 0;
#else
    return fseeko(stream_, static_cast<off_t>(offset), origin) == 0;
#endif
  }
  std::int64_t Tell() override {
    if (!stream_) return -1;
#ifdef _WIN32
    return _ftelli64(stream_);
#else
    return static_cast<std::int64_t>(ftello(stream_));
#endif
  }
  bool Close() override {
    if (!stream_) return true;
    const bool ok = std::fclose(stream_) == 0;
    stream_ = nullptr;
    return ok;
  }

 private:
  std::FILE* stream_;
};

// Opens an existing regular file for reading. Opening without blocking and
// checking the kind before any read keeps a FIFO from hanging the call.
std::FILE* OpenRegularForReading(const std::string& path) {
#ifdef _WIN32
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) return nullptr;
  struct _stat64 info {};
  if (_fstat64(_fileno(stream), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* stream = ::fdopen(fd, "rb");
  if (!stream) ::close(fd);
  return stream;
#endif
}

// Creates or truncates a file for writing ("wb") or for reading and writing
// ("w+b"). Opening without blocking keeps a FIFO with no reader from hanging
// the call (it fails instead); a FIFO or socket is refused for "w+b", which
// the container needs to seek in, since writing to one that nobody reads
// would wait for ever.
std::FILE* OpenForWriting(const std::string& path, bool update) {
#ifdef _WIN32
  return std::fopen(path.c_str(), update ? "w+b" : "wb");
#else
  const int fd = ::open(path.c_str(),
                        (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC,
                        0666);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 ||
      (update && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)))) {
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* stream = ::fdopen(fd, update ? "w+b" : "wb");
  if (!stream) ::close(fd);
  return stream;
#endif
}

class StdioFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override {
    std::FILE* stream = nullptr;
    switch (mode) {
      case OpenMode::Read: stream = OpenRegularForReading(path); break;
      case OpenMode::Write: stream = OpenForWriting(path, false); break;
      case OpenMode::Update: stream = OpenForWriting(path, true); break;
    }
    if (!stream) return nullptr;
    return std::make_unique<NativeFile>(stream);
  }

  bool SameFile(const std::string& a, const std::string& b) override {
#ifdef _WIN32
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
#else
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
  }
};

}  // namespace

FileSystem& NativeFileSystem() {
  static StdioFileSystem fileSystem;
  return fileSystem;
}

}  // namespace lzw
