// Opening, creating, looking up and renaming files, and their metadata.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/utime.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "container/outcome.h"
#include "platform/system.h"
#include "platform/temporary_files.h"

namespace lzw::platform {

std::unique_ptr<StdioFile> FileOver(int fd, const char* mode, std::error_code& reason) {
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
  return std::make_unique<StdioFile>(stream);
}

std::unique_ptr<StdioFile> OpenRegularForReading(const Place& place, std::error_code& reason,
                                                 FileMetadata* metadata) {
  const std::string path = place.Path();
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) {
    reason = ReasonOf(errno);
    return nullptr;
  }
  struct _stat64 info {};
  if (_fstat64(_fileno(stream), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    reason = (info.st_mode & _S_IFMT) == _S_IFDIR ? std::make_error_code(std::errc::is_a_directory)
                                                  : make_error_code(FileError::NotRegularFile);
    std::fclose(stream);
    return nullptr;
  }
  if (metadata != nullptr) {
    *metadata = FileMetadata{};
    metadata->mode = static_cast<std::uint32_t>(info.st_mode & 0777);
    metadata->accessSeconds = info.st_atime;
    metadata->modifySeconds = info.st_mtime;
  }
  return std::make_unique<StdioFile>(stream);
}

std::unique_ptr<StdioFile> OpenForWriting(const std::string& path, bool update,
                                          std::error_code& reason) {
  // A file that is not there yet is created exclusively, which truncates
  // nothing. "wb" asks the system to truncate even a file it has just
  // created, and under Wine on ext4 that is a real truncation to zero, after
  // which closing the file waits while the whole of it is sent to the disk
  // (0.25 s for 256 MiB). Any other outcome goes the way of "wb", which is
  // what a file already there gets.
  const int created = CreateExclusively(Place::AtPath(path));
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
        return std::make_unique<StdioFile>(again);
      }
      std::fclose(again);
    }
  }
  stream = std::fopen(path.c_str(), update ? "w+b" : "wb");
  if (!stream) {
    reason = ReasonOf(errno);
    return nullptr;
  }
  return std::make_unique<StdioFile>(stream);
}

bool SameFileFollowed(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

int CreateExclusively(const Place& place) {
  return _open(place.Path().c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

int DuplicateDescriptor(int fd) { return _dup(fd); }

bool CloseDescriptor(int fd) { return _close(fd) == 0; }

NameHolds WhatIsAt(const Place& place, std::error_code& reason) {
  struct _stat64 info {};
  if (_stat64(place.Path().c_str(), &info) != 0) {
    if (errno != ENOENT) reason = ReasonOf(errno);
    return NameHolds::Nothing;
  }
  if ((info.st_mode & _S_IFMT) == _S_IFREG) return NameHolds::File;
  return (info.st_mode & _S_IFMT) == _S_IFDIR ? NameHolds::Folder : NameHolds::Other;
}

std::size_t FolderEnd(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? 0 : cut + 1;
}

// Windows keeps no owner or permission bits of the kind the input has: the
// times are what the output gets.
void ApplyMetadata(int fd, const std::optional<FileMetadata>& metadata) {
  if (!metadata) return;
  struct __utimbuf64 times {};
  times.actime = metadata->accessSeconds;
  times.modtime = metadata->modifySeconds;
  _futime64(fd, &times);
}

Renamed RenameOver(const Place& fromPlace, const Place& toPlace, bool replace,
                   std::error_code& reason) {
  const std::string from = fromPlace.Path();
  const std::string to = toPlace.Path();
  // rename never replaces on Windows.
  if (replace) std::remove(to.c_str());
  if (std::rename(from.c_str(), to.c_str()) == 0) return Renamed::Done;
  const int error = errno;
  reason = ReasonOf(error);
  struct _stat64 existing {};
  return !replace && _stat64(to.c_str(), &existing) == 0 ? Renamed::Exists : Renamed::Failed;
}

// Folders are held by path here: `folder` is always -1.
int RemoveIn(int, const char* name) noexcept { return std::remove(name); }

}  // namespace lzw::platform

namespace lzw {

// Windows programs meet no symbolic links to tell apart here.
bool IsSameFile(const Place& input, const Place& output) {
  return platform::SameFileFollowed(input.Path(), output.Path());
}

bool Exists(const Place& place) {
  struct _stat64 info {};
  return _stat64(place.Path().c_str(), &info) == 0;
}

bool IsRegularFile(const Place& place) {
  struct _stat64 info {};
  return _stat64(place.Path().c_str(), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
}

bool IsCharacterDevice(const std::string& path) {
  struct _stat64 info {};
  return _stat64(path.c_str(), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFCHR;
}

}  // namespace lzw
