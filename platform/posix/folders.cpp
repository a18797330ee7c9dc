// Folders held by descriptor.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folders.h"
#include "platform/system.h"

namespace lzw {
namespace {

Folder::Kind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return Folder::Kind::File;
  if (S_ISDIR(mode)) return Folder::Kind::Folder;
  if (S_ISLNK(mode)) return Folder::Kind::Link;
  return Folder::Kind::Other;
}

// A folder is held for the *at calls alone, which need no right to read
// it: an output may go to a folder that may be written but not listed.
#ifdef O_PATH
constexpr int kHold = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kHold = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

std::string WithSeparator(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

}  // namespace

std::shared_ptr<const Folder> Folder::Open(const std::string& path, std::error_code& reason) {
  const int fd = ::open(path.empty() ? "." : path.c_str(), kHold);
  if (fd < 0) {
    reason = platform::ReasonOf(errno);
    return nullptr;
  }
  return std::shared_ptr<const Folder>(new Folder(WithSeparator(path), fd));
}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<const Folder> Folder::OpenChild(const std::string& name,
                                                std::error_code& reason) const {
  const int fd = ::openat(fd_, name.c_str(), kHold | O_NOFOLLOW);
  if (fd < 0) {
    int error = errno;
    // A link to a folder fails as not a folder on some systems.
    struct stat info {};
    if (error == ENOTDIR && ::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode)) {
      error = ELOOP;
    }
    reason = platform::ReasonOf(error);
    return nullptr;
  }
  return std::shared_ptr<const Folder>(new Folder(path_ + name + '/', fd));
}

std::vector<Folder::Entry> Folder::List(std::error_code& reason) const {
  std::vector<Entry> entries;
  // The listing reads through a descriptor of its own, which closedir
  // closes; the folder's stays open and at its start.
  const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (listing == nullptr) {
    reason = platform::ReasonOf(errno);
    if (fd >= 0) ::close(fd);
    return entries;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) reason = platform::ReasonOf(errno);
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    Kind kind = Kind::Other;
    switch (entry->d_type) {
      case DT_REG: kind = Kind::File; break;
      case DT_DIR: kind = Kind::Folder; break;
      case DT_LNK: kind = Kind::Link; break;
      case DT_UNKNOWN: {
        struct stat info {};
        if (::fstatat(fd_, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        kind = KindOf(info.st_mode);
        break;
      }
      default: break;
    }
    entries.push_back({name, kind});
  }
  ::closedir(listing);
  return entries;
}

}  // namespace lzw
