/*
 * Answers FUSE's requests by looking up shown paths in the real source folder, relative to one
 * descriptor held for the view's life. Find turns a shown path into a real one with LookUp, asking
 * Holds about single names; Holds and GetAttr take verdicts on containers from Verdict, which goes
 * through probes_ by file identity. Open wraps either a plain descriptor or a container opened
 * through reading_ in a Handle, whose address travels in FUSE's fh through Read and GetAttr until
 * Release deletes it. Start has to run before a container can be opened; real files do not need
 * it.
 */
#include "mount/fuse/view.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "container/format/names.h"
#include "mount/fuse/descriptor_file.h"

namespace lzw::mount {
namespace {

// Verdicts kept: a few hundred bytes each.
constexpr std::size_t kVerdictsKept = 4096;

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOFOLLOW makes a link put
// in a file's place fail to open instead of being followed.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "." ? name : folder + "/" + name;
}

// Size and times join the inode number because a file can be rewritten in place or its number
// reused. The change time also catches an edit after which the modification time was set back.
FileIdentity IdentityOf(const struct stat& info) {
  FileIdentity id;
  id.device = static_cast<std::uint64_t>(info.st_dev);
  id.inode = static_cast<std::uint64_t>(info.st_ino);
  id.size = static_cast<std::int64_t>(info.st_size);
  id.modifySeconds = info.st_mtim.tv_sec;
  id.modifyNanoseconds = info.st_mtim.tv_nsec;
  id.changeSeconds = info.st_ctim.tv_sec;
  id.changeNanoseconds = info.st_ctim.tv_nsec;
  return id;
}

// A container's attributes, with the size of the file it holds.
void ShowRestored(struct stat& info, std::uint64_t size) {
  info.st_size = static_cast<off_t>(size);
  // Counted in units of 512 bytes, rounded up: 1000 bytes give (1000 + 511) / 512 = 2.
  info.st_blocks = static_cast<blkcnt_t>((size + 511) / 512);
}

}  // namespace

// An open file of the view: a real file read as it is, or a container.
struct View::Handle {
  int fd = -1;                              // a real file
  std::shared_ptr<ContainerFile> container;  // or a container
  ~Handle() {
    if (container) container->Close();
    if (fd >= 0) ::close(fd);
  }
};

View::View(int sourceFd, const ReadingLimits& limits)
    : sourceFd_(sourceFd), limits_(limits), probes_(kVerdictsKept) {}

View::~View() {
  Stop();
  ::close(sourceFd_);
}

void View::Start() {
  if (!reading_) reading_ = std::make_unique<Reading>(limits_);
}

void View::Stop() { reading_.reset(); }

// main passes the view to fuse_main as private data and init returns the same pointer, so this
// works inside init as well as after it. Usable only within a FUSE callback.
View& View::Current() { return *static_cast<View*>(fuse_get_context()->private_data); }

std::optional<ContainerVerdict> View::Verdict(const std::string& real, const struct stat& info) {
  const FileIdentity identity = IdentityOf(info);
  return probes_.Get(identity, [&]() -> std::optional<ContainerVerdict> {
    const int fd = ::openat(sourceFd_, real.c_str(), kOpenFlags);
    if (fd < 0) return std::nullopt;
    DescriptorFile file(fd);
    struct stat opened {};
    // Compared once more on the open descriptor: if the name went to another file between the
    // caller's stat and this open, the verdict would belong to a different identity than the one
    // asked about.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !(IdentityOf(opened) == identity)) {
      return std::nullopt;  // not the file that was looked at
    }
    return ProbeContainer(file);
  });
}

NameHolds View::Holds(const std::string& folder, const std::string& name) {
  const std::string real = Join(folder, name);
  struct stat info {};
  if (::fstatat(sourceFd_, real.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    // A name that cannot be looked at for another reason is there all the
    // same: looking at it again reports why.
    return errno == ENOENT || errno == ENOTDIR ? NameHolds::Nothing : NameHolds::Other;
  }
  // The cheap tests come first, so only regular files with a container's name are opened and
  // probed. A link to a container is Other, as the stat does not follow it.
  if (!S_ISREG(info.st_mode) || !IsContainerName(name)) return NameHolds::Other;
  const std::optional<ContainerVerdict> verdict = Verdict(real, info);
  return verdict && verdict->usable ? NameHolds::Container : NameHolds::Other;
}

int View::Find(const char* path, Found& found) {
  const std::string whole(path);
  if (whole.empty() || whole[0] != '/') return -ENOENT;
  if (whole == "/") {
    found = {".", false};
    return 0;
  }
  // "/docs/a.txt" splits into "docs" and "a.txt", "/a.txt" into "." and "a.txt". The folder part
  // is used as it stands, because only regular files are shown under a changed name.
  const std::size_t slash = whole.rfind('/');
  const std::string folder = slash == 0 ? "." : whole.substr(1, slash - 1);
  const std::string name = whole.substr(slash + 1);
  const std::optional<ShownEntry> shown =
      LookUp(name, [&](const std::string& n) { return Holds(folder, n); });
  if (!shown) return -ENOENT;
  found = {Join(folder, shown->real), shown->restored};
  return 0;
}

int View::GetAttr(const char* path, struct stat* info, fuse_file_info* file) {
  try {
    // An open real file is described by its descriptor, even if its name is gone by now. An open
    // container goes by path below, since its attributes need the restored size from the verdict.
    if (file != nullptr && file->fh != 0) {
      const auto* handle = reinterpret_cast<const Handle*>(file->fh);
      const int fd = handle->container ? -1 : handle->fd;
      if (fd >= 0) return ::fstat(fd, info) == 0 ? 0 : -errno;
    }
    Found found;
    if (const int error = Find(path, found); error != 0) return error;
    if (::fstatat(sourceFd_, found.real.c_str(), info, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
    if (found.restored) {
      // Must run before ShowRestored: the identity that Verdict compares includes st_size, which
      // that call overwrites.
      const std::optional<ContainerVerdict> verdict = Verdict(found.real, *info);
      if (!verdict || !verdict->usable) return -ENOENT;  // it changed since it was looked up
      ShowRestored(*info, verdict->size);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return -ENOMEM;
  }
}

int View::ReadLink(const char* path, char* buffer, std::size_t size) {
  if (size == 0) return -EINVAL;
  try {
    Found found;
    if (const int error = Find(path, found); error != 0) return error;
    // One byte is kept for the terminator, which readlinkat does not write; a target that does not
    // fit is cut. With size 0 the subtraction would wrap round, hence the test above.
    const ssize_t n = ::readlinkat(sourceFd_, found.real.c_str(), buffer, size - 1);
    if (n < 0) return -errno;
    buffer[n] = '\0';
    return 0;
  } catch (const std::bad_alloc&) {
    return -ENOMEM;
  }
}

int View::ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill) {
  try {
    Found found;
    if (const int error = Find(path, found); error != 0) return error;
    const int fd = ::openat(sourceFd_, found.real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -errno;
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
      const int error = errno;
      ::close(fd);
      return -error;
    }
    std::vector<FolderEntry> entries;
    std::vector<unsigned char> types;
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      bool container = false;
      // Only these entries cost a stat and perhaps a probe. DT_UNKNOWN, which some file systems
      // report, is let through because Holds finds out the type itself.
      if (IsContainerName(name) && (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN)) {
        container = Holds(found.real, name) == NameHolds::Container;
      }
      entries.push_back({name, container});
      types.push_back(entry->d_type);
    }
    const int error = errno;
    ::closedir(folder);
    if (error != 0) return -error;
    // The type of each entry shown, so that a listing need not look at each.
    std::vector<std::pair<std::string, unsigned char>> typeOf;
    for (std::size_t k = 0; k < entries.size(); ++k) typeOf.emplace_back(entries[k].name, types[k]);
    std::sort(typeOf.begin(), typeOf.end());
    struct stat info {};
    info.st_mode = S_IFDIR;
    // Offset 0 tells FUSE to take the whole listing in one call, so ReadDir never has to resume at
    // an offset.
    fill(buffer, ".", &info, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", &info, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const ShownEntry& shown : ShowFolder(entries)) {
      // Names in a folder differ, so searching with type 0, the lowest, lands on the one entry
      // with that name.
      const auto at = std::lower_bound(typeOf.begin(), typeOf.end(),
                                       std::make_pair(shown.real, static_cast<unsigned char>(0)));
      info = {};
      const unsigned type = at != typeOf.end() ? at->second : static_cast<unsigned>(DT_UNKNOWN);
      info.st_mode = shown.restored ? S_IFREG : static_cast<mode_t>(DTTOIF(type));
      if (fill(buffer, shown.shown.c_str(), &info, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) {
        break;  // FUSE's buffer is full
      }
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return -ENOMEM;
  }
}

int View::Open(const char* path, fuse_file_info* file) {
  if ((file->flags & O_ACCMODE) != O_RDONLY || (file->flags & O_TRUNC) != 0) return -EROFS;
  try {
    Found found;
    if (const int error = Find(path, found); error != 0) return error;
    auto handle = std::make_unique<Handle>();
    const int fd = ::openat(sourceFd_, found.real.c_str(), kOpenFlags);
    if (fd < 0) return -errno;
    if (!found.restored) {
      handle->fd = fd;
      // Reads block as they would on the file itself.
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    } else {
      auto container = std::make_unique<DescriptorFile>(fd);
      struct stat info {};
      // The name may have changed hands since Find, so the type is checked on the descriptor
      // itself. O_NONBLOCK can stay set, having no effect on regular files.
      if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return -EIO;
      if (!reading_) return -EIO;
      if (!reading_->Open(std::move(container), handle->container).Ok()) return -EIO;
    }
    // Ownership passes to fh here, and Release takes it back; on the early returns above, the
    // unique_ptr still deletes the handle.
    file->fh = reinterpret_cast<std::uint64_t>(handle.release());
    file->keep_cache = 0;
    return 0;
  } catch (const std::bad_alloc&) {
    return -ENOMEM;
  }
}

int View::Read(char* buffer, std::size_t size, off_t offset, fuse_file_info* file) {
  auto* handle = reinterpret_cast<Handle*>(file->fh);
  if (offset < 0) return -EINVAL;
  if (handle->container) {
    std::size_t got = 0;
    Outcome read;
    try {
      read = handle->container->Read(static_cast<std::uint64_t>(offset), buffer, size, got);
    } catch (const std::bad_alloc&) {
      return -ENOMEM;
    }
    // A short read would tell the kernel that the file ends there: a read
    // that touches a damaged chunk fails whole.
    if (!read.Ok()) return -EIO;
    return static_cast<int>(got);
  }
  // Repeats short reads, because FUSE takes anything less than size for the end of the file.
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(handle->fd, buffer + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return got > 0 ? static_cast<int>(got) : -errno;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<int>(got);
}

int View::Release(fuse_file_info* file) {
  delete reinterpret_cast<Handle*>(file->fh);
  file->fh = 0;
  return 0;
}

int View::StatFs(struct statvfs* info) { return ::fstatvfs(sourceFd_, info) == 0 ? 0 : -errno; }

const fuse_operations& View::Operations() {
  static const fuse_operations operations = [] {
    fuse_operations ops{};
    ops.init = [](fuse_conn_info*, fuse_config* config) -> void* {
      config->use_ino = 0;
      config->entry_timeout = 1.0;
      config->attr_timeout = 1.0;
      // A name found missing is not remembered, so a new file can show at once, while a changed or
      // removed one may look as before for up to a second.
      config->negative_timeout = 0;
      View& view = Current();
      try {
        view.Start();
      } catch (const std::exception&) {
        // Without the workers' machinery every open of a container fails
        // with EIO; the rest of the view works.
      }
      return &view;
    };
    ops.destroy = [](void* data) { static_cast<View*>(data)->Stop(); };
    ops.getattr = [](const char* path, struct stat* info, fuse_file_info* file) {
      return Current().GetAttr(path, info, file);
    };
    ops.readlink = [](const char* path, char* buffer, std::size_t size) {
      return Current().ReadLink(path, buffer, size);
    };
    ops.readdir = [](const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                     fuse_readdir_flags) { return Current().ReadDir(path, buffer, fill); };
    ops.open = [](const char* path, fuse_file_info* file) { return Current().Open(path, file); };
    ops.read = [](const char*, char* buffer, std::size_t size, off_t offset, fuse_file_info* file) {
      return Current().Read(buffer, size, offset, file);
    };
    ops.release = [](const char*, fuse_file_info* file) { return Current().Release(file); };
    ops.statfs = [](const char*, struct statvfs* info) { return Current().StatFs(info); };
    return ops;
  }();
  return operations;
}

}  // namespace lzw::mount
