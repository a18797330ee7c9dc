// Opening, creating, looking up and renaming files, and their metadata.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "container/outcome.h"
#include "platform/system.h"
#include "platform/temporary_files.h"

namespace lzw::platform {
namespace {

// The descriptor and name that reach a place with the *at calls.
int FolderOf(const Place& place) {
  return place.folder ? place.folder->Descriptor() : AT_FDCWD;
}

// Clears O_NONBLOCK, which the opens below use only so as not to wait on a
// FIFO while opening.
void Block(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

std::unique_ptr<StdioFile> FileOver(int fd, const char* mode, std::error_code& reason) {
  if (fd < 0) {
    reason = ReasonOf(errno);
    return nullptr;
  }
  std::FILE* stream = ::fdopen(fd, mode);
  if (!stream) {
    reason = ReasonOf(errno);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<StdioFile>(stream);
}

std::unique_ptr<StdioFile> OpenRegularForReading(const Place& place, std::error_code& reason,
                                                 FileMetadata* metadata) {
  // In a held folder the name is never followed: what is there is what
  // was listed, or it is refused.
  const int noFollow = place.folder ? O_NOFOLLOW : 0;
  const int fd =
      ::openat(FolderOf(place), place.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | noFollow);
  if (fd < 0) {
    reason = ReasonOf(errno);
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    reason = S_ISDIR(info.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                   : make_error_code(FileError::NotRegularFile);
    ::close(fd);
    return nullptr;
  }
  Block(fd);
  if (metadata != nullptr) {
    *metadata = FileMetadata{};
    metadata->mode = static_cast<std::uint32_t>(info.st_mode & 07777);
    metadata->owner = info.st_uid;
    metadata->group = info.st_gid;
    metadata->accessSeconds = info.st_atim.tv_sec;
    metadata->accessNanoseconds = info.st_atim.tv_nsec;
    metadata->modifySeconds = info.st_mtim.tv_sec;
    metadata->modifyNanoseconds = info.st_mtim.tv_nsec;
  }
  return FileOver(fd, "rb", reason);
}

std::unique_ptr<StdioFile> OpenForWriting(const std::string& path, bool update,
                                          std::error_code& reason) {
  const int fd = ::open(path.c_str(),
                        (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC,
                        0666);
  if (fd < 0) {
    reason = ReasonOf(errno);
    return nullptr;
  }
  // A FIFO or socket cannot seek, and writing to one that nobody reads
  // would wait for ever.
  struct stat info {};
  if (::fstat(fd, &info) != 0 ||
      (update && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)))) {
    reason = make_error_code(FileError::NotRegularFile);
    ::close(fd);
    return nullptr;
  }
  Block(fd);
  return FileOver(fd, update ? "w+b" : "wb", reason);
}

bool SameFileFollowed(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int CreateExclusively(const Place& place) {
  return ::openat(FolderOf(place), place.name.c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int DuplicateDescriptor(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

bool CloseDescriptor(int fd) { return ::close(fd) == 0; }

NameHolds WhatIsAt(const Place& place, std::error_code& reason) {
  struct stat info {};
  if (::fstatat(FolderOf(place), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) reason = ReasonOf(errno);
    return NameHolds::Nothing;
  }
  // A link is replaced, never followed.
  if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) return NameHolds::File;
  return S_ISDIR(info.st_mode) ? NameHolds::Folder : NameHolds::Other;
}

std::size_t FolderEnd(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? 0 : cut + 1;
}

// As gzip gives it: owner and group first (changing them clears set-id
// bits, which are not copied anyway), then the permission bits, then the
// times.
void ApplyMetadata(int fd, const std::optional<FileMetadata>& metadata) {
  if (!metadata) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return;
  }
  auto mode = static_cast<mode_t>(metadata->mode & 0777);
  if (::fchown(fd, static_cast<uid_t>(metadata->owner), static_cast<gid_t>(metadata->group)) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(metadata->group)) != 0) {
    // Another group than the source's: its members get no more than
    // everyone else.
    mode &= ~static_cast<mode_t>(S_IRWXG);
  }
  ::fchmod(fd, mode);
  struct timespec times[2] = {};
  times[0].tv_sec = static_cast<time_t>(metadata->accessSeconds);
  times[0].tv_nsec = static_cast<long>(metadata->accessNanoseconds);
  times[1].tv_sec = static_cast<time_t>(metadata->modifySeconds);
  times[1].tv_nsec = static_cast<long>(metadata->modifyNanoseconds);
  ::futimens(fd, times);
}

Renamed RenameOver(const Place& from, const Place& to, bool replace, std::error_code& reason) {
  const int fromFolder = FolderOf(from);
  const int toFolder = FolderOf(to);
  int renamed = replace ? ::renameat(fromFolder, from.name.c_str(), toFolder, to.name.c_str())
                        : ::renameat2(fromFolder, from.name.c_str(), toFolder, to.name.c_str(),
                                      RENAME_NOREPLACE);
  if (renamed != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without that rename: a new link fails on a taken name
    // just as well.
    renamed = ::linkat(fromFolder, from.name.c_str(), toFolder, to.name.c_str(), 0);
    if (renamed == 0) ::unlinkat(fromFolder, from.name.c_str(), 0);
  }
  if (renamed == 0) return Renamed::Done;
  const int error = errno;
  reason = ReasonOf(error);
  return error == EEXIST && !replace ? Renamed::Exists : Renamed::Failed;
}

int RemoveIn(int folder, const char* name) noexcept {
  return ::unlinkat(folder < 0 ? AT_FDCWD : folder, name, 0);
}

}  // namespace lzw::platform

namespace lzw {

bool IsSameFile(const Place& input, const Place& output) {
  struct stat first {};
  struct stat second {};
  const int inputFollow = input.folder ? AT_SYMLINK_NOFOLLOW : 0;
  return ::fstatat(platform::FolderOf(input), input.name.c_str(), &first, inputFollow) == 0 &&
         ::fstatat(platform::FolderOf(output), output.name.c_str(), &second,
                   AT_SYMLINK_NOFOLLOW) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool Exists(const Place& place) {
  struct stat info {};
  return ::fstatat(platform::FolderOf(place), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool IsRegularFile(const Place& place) {
  struct stat info {};
  return ::fstatat(platform::FolderOf(place), place.name.c_str(), &info,
                   place.folder ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
         S_ISREG(info.st_mode);
}

bool IsCharacterDevice(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

}  // namespace lzw
