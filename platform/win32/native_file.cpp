#include "platform/win32/native_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "container/outcome.h"

namespace lzw::win32 {

std::error_code ReasonOf(int error) {
  return {error != 0 ? error : EIO, std::generic_category()};
}

NativeFile::NativeFile(std::FILE* stream) : stream_(stream) {
  std::setvbuf(stream_, nullptr, _IONBF, 0);
}

void NativeFile::Fail(int error) { error_ = ReasonOf(error); }

std::size_t NativeFile::Read(void* data, std::size_t size) {
  if (!stream_) return 0;
  const std::size_t got = std::fread(data, 1, size, stream_);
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
  const bool ok = _fseeki64(stream_, offset, origin) == 0;
  if (!ok) Fail(errno);
  return ok;
}

std::int64_t NativeFile::Tell() {
  if (!stream_) return -1;
  const std::int64_t at = _ftelli64(stream_);
  if (at < 0) Fail(errno);
  return at;
}

bool NativeFile::Close() {
  if (!stream_) return true;
  const bool ok = std::fclose(stream_) == 0;
  if (!ok) Fail(errno);
  stream_ = nullptr;
  return ok;
}

std::unique_ptr<NativeFile> FileOver(int fd, const char* mode, std::error_code& reason) {
  if (fd < 0) {
    reason = ReasonOf(errno);
    return nullptr;
  }
  _setmode(fd, _O_BINARY);
  std::FILE* stream = _fdopen(fd, mode);
  if (!stream) {
    reason = ReasonOf(errno);
    _close(fd);
    return nullptr;
  }
  return std::make_unique<NativeFile>(stream);
}

std::unique_ptr<NativeFile> OpenRegularForReading(const std::string& path, std::error_code& reason,
                                                  struct _stat64& info) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) {
    reason = ReasonOf(errno);
    return nullptr;
  }
  info = {};
  if (_fstat64(_fileno(stream), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    reason = (info.st_mode & _S_IFMT) == _S_IFDIR ? std::make_error_code(std::errc::is_a_directory)
                                                  : make_error_code(FileError::NotRegularFile);
    std::fclose(stream);
    return nullptr;
  }
  return std::make_unique<NativeFile>(stream);
}

int CreateExclusively(const std::string& path) {
  return _open(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

std::unique_ptr<NativeFile> OpenForWriting(const std::string& path, bool update,
                                           std::error_code& reason) {
  // A file that is not there yet is created exclusively, which truncates
  // nothing. "wb" asks the system to truncate even a file it has just
  // created, and under Wine on ext4 that is a real truncation to zero, after
  // which closing the file waits while the whole of it is sent to the disk
  // (0.25 s for 256 MiB). Any other outcome goes the way of "wb", which is
  // what a file already there gets.
  const int created = CreateExclusively(path);
  if (created >= 0) return FileOver(created, update ? "w+b" : "wb", reason);
  std::FILE* stream = std::fopen(path.c_str(), update ? "w+b" : "wb");
  if (!stream) {
    reason = ReasonOf(errno);
    return nullptr;
  }
  // The same goes for the file truncated here, when it is closed after
  // everything was written to it. Closed now, with nothing written, it costs
  // nothing, and the empty file is opened again as it is. Should that fail,
  // or the file no longer be empty, it is truncated again and kept open.
  if (std::fclose(stream) == 0) {
    if (std::FILE* again = std::fopen(path.c_str(), "r+b")) {
      if (std::fseek(again, 0, SEEK_END) == 0 && std::ftell(again) == 0) {
        return std::make_unique<NativeFile>(again);
      }
      std::fclose(again);
    }
  }
  stream = std::fopen(path.c_str(), update ? "w+b" : "wb");
  if (!stream) {
    reason = ReasonOf(errno);
    return nullptr;
  }
  return std::make_unique<NativeFile>(stream);
}

}  // namespace lzw::win32
