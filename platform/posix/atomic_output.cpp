#include "platform/atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "container/outcome.h"
#include "platform/posix/native_file.h"
#include "platform/posix/signal_list.h"
#include "platform/temporary_files.h"

namespace lzw {

namespace platform {
int RemovePath(const char* path) noexcept { return ::unlink(path); }
}  // namespace platform

struct AtomicOutput::Pending {
  std::string temporaryPath;
  int slot = -1;
  int fd = -1;  // a second descriptor of the temporary, for the metadata
};

AtomicOutput::AtomicOutput(std::string path, bool replace, std::optional<FileMetadata> metadata)
    : path_(std::move(path)), replace_(replace), metadata_(metadata) {}

AtomicOutput::~AtomicOutput() { Discard(); }

std::unique_ptr<File> AtomicOutput::Create(OpenMode, std::error_code& reason) {
  Discard();
  // What is at the final name now: a folder, a device or a FIFO is never
  // replaced, and without `replace_` nothing is.
  struct stat existing {};
  const bool exists = ::lstat(path_.c_str(), &existing) == 0;
  const bool replaceable = exists && (S_ISREG(existing.st_mode) || S_ISLNK(existing.st_mode));
  const bool folder = exists && S_ISDIR(existing.st_mode);
  if (!exists && errno != ENOENT) {
    reason = posix::ReasonOf(errno);
    return nullptr;
  }
  if (exists && (folder || !replaceable || !replace_)) {
    reason = folder          ? std::make_error_code(std::errc::is_a_directory)
             : !replaceable ? make_error_code(FileError::NotRegularFile)
                            : std::make_error_code(std::errc::file_exists);
    return nullptr;
  }

  const std::size_t cut = path_.rfind('/');
  const std::string folderPart = cut == std::string::npos ? std::string() : path_.substr(0, cut + 1);
  const std::string name = cut == std::string::npos ? path_ : path_.substr(cut + 1);
  // Short enough to fit beside a final name of the longest length.
  const std::string stem = folderPart + "." + name.substr(0, 100) + ".";
  auto pending = std::make_unique<Pending>();
  int fd = -1;
  int error = 0;
  {
    const posix::SignalBlock block;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      pending->temporaryPath = stem + platform::RandomSuffix();
      fd = posix::CreateExclusively(pending->temporaryPath);
      error = fd < 0 ? errno : 0;
      if (error != EEXIST) break;
    }
    if (fd >= 0) pending->slot = platform::RegisterTemporary(pending->temporaryPath);
  }
  if (fd < 0) {
    reason = posix::ReasonOf(error);
    return nullptr;
  }
  pending->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  const int duplicateError = errno;
  std::unique_ptr<posix::NativeFile> file = posix::FileOver(fd, "w+b", reason);
  pending_ = std::move(pending);
  if (!file || pending_->fd < 0) {
    if (pending_->fd < 0) reason = posix::ReasonOf(duplicateError);
    Discard();
    return nullptr;
  }
  return file;
}

void AtomicOutput::Discard() {
  if (!pending_) return;
  if (pending_->fd >= 0) ::close(pending_->fd);
  {
    const posix::SignalBlock block;
    platform::RemovePath(pending_->temporaryPath.c_str());
    platform::ForgetTemporary(pending_->slot);
  }
  pending_.reset();
}

AtomicOutput::CommitResult AtomicOutput::Commit(std::error_code& reason) {
  if (!pending_) {
    reason = std::make_error_code(std::errc::no_such_file_or_directory);
    return CommitResult::Failed;
  }
  Pending& out = *pending_;
  // The metadata, as gzip gives it: owner and group first (changing them
  // clears set-id bits, which are not copied anyway), then the permission
  // bits, then the times, last, after every write. What the process may not
  // set is left as it is.
  if (metadata_) {
    const FileMetadata& info = *metadata_;
    auto mode = static_cast<mode_t>(info.mode & 0777);
    if (::fchown(out.fd, static_cast<uid_t>(info.owner), static_cast<gid_t>(info.group)) != 0 &&
        ::fchown(out.fd, static_cast<uid_t>(-1), static_cast<gid_t>(info.group)) != 0) {
      // Another group than the source's: its members get no more than
      // everyone else.
      mode &= ~static_cast<mode_t>(S_IRWXG);
    }
    ::fchmod(out.fd, mode);
    struct timespec times[2] = {};
    times[0].tv_sec = static_cast<time_t>(info.accessSeconds);
    times[0].tv_nsec = static_cast<long>(info.accessNanoseconds);
    times[1].tv_sec = static_cast<time_t>(info.modifySeconds);
    times[1].tv_nsec = static_cast<long>(info.modifyNanoseconds);
    ::futimens(out.fd, times);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(out.fd, 0666 & ~mask);
  }
  const bool closed = ::close(out.fd) == 0;
  out.fd = -1;
  if (!closed) {
    reason = posix::ReasonOf(errno);
    Discard();
    return CommitResult::Failed;
  }

  CommitResult result = CommitResult::Done;
  {
    const posix::SignalBlock block;
    const char* from = out.temporaryPath.c_str();
    const char* to = path_.c_str();
    int renamed = replace_ ? ::rename(from, to)
                           : ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    if (renamed != 0 && !replace_ && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without that rename: a new link fails on a taken name
      // just as well.
      renamed = ::link(from, to);
      if (renamed == 0) ::unlink(from);
    }
    if (renamed != 0) {
      result = errno == EEXIST && !replace_ ? CommitResult::Exists : CommitResult::Failed;
      reason = posix::ReasonOf(errno);
    }
    if (result == CommitResult::Done) {
      platform::ForgetTemporary(out.slot);
      pending_.reset();
    }
  }
  if (result != CommitResult::Done) Discard();
  return result;
}

}  // namespace lzw
