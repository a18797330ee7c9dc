/*
 * Writes an output under a temporary name beside its final one and renames it at the end. Create
 * checks the final name, makes the temporary and hands back a File over it; Commit stamps the
 * times, closes the held duplicate descriptor and renames; Discard drops a temporary that was not
 * committed, and the destructor and Create call it too. They share pending_, which is null when
 * there is no temporary.
 */
#include "platform/atomic_output.h"

#include <io.h>
#include <sys/stat.h>
#include <sys/utime.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "container/outcome.h"
#include "platform/temporary_files.h"
#include "platform/win32/native_file.h"

namespace lzw {

namespace platform {
int RemovePath(const char* path) noexcept { return std::remove(path); }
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
  struct _stat64 existing {};
  const bool exists = _stat64(path_.c_str(), &existing) == 0;
  const bool replaceable = exists && (existing.st_mode & _S_IFMT) == _S_IFREG;
  const bool folder = exists && (existing.st_mode & _S_IFMT) == _S_IFDIR;
  // ENOENT means the name is free; after any other failure it is unknown what stands there, so
  // nothing is created.
  if (!exists && errno != ENOENT) {
    reason = win32::ReasonOf(errno);
    return nullptr;
  }
  if (exists && (folder || !replaceable || !replace_)) {
    // A folder also fails the regular-file test, so it is asked for first to get its own reason.
    reason = folder          ? std::make_error_code(std::errc::is_a_directory)
             : !replaceable ? make_error_code(FileError::NotRegularFile)
                            : std::make_error_code(std::errc::file_exists);
    return nullptr;
  }

  // The separator stays with the folder: "C:\out\a.txt" splits into "C:\out\" and "a.txt", and the
  // stem becomes "C:\out\.a.txt.". Sharing the folder keeps the later rename within one volume.
  const std::size_t cut = path_.find_last_of("/\\:");
  const std::string folderPart = cut == std::string::npos ? std::string() : path_.substr(0, cut + 1);
  const std::string name = cut == std::string::npos ? path_ : path_.substr(cut + 1);
  // Short enough to fit beside a final name of the longest length.
  const std::string stem = folderPart + "." + name.substr(0, 100) + ".";
  auto pending = std::make_unique<Pending>();
  int fd = -1;
  int error = 0;
  // Only a taken name is worth another random suffix; success, with error 0, and other failures
  // leave at the break.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    pending->temporaryPath = stem + platform::RandomSuffix();
    fd = win32::CreateExclusively(pending->temporaryPath);
    error = fd < 0 ? errno : 0;
    if (error != EEXIST) break;
  }
  if (fd < 0) {
    reason = win32::ReasonOf(error);
    return nullptr;
  }
  pending->slot = platform::RegisterTemporary(pending->temporaryPath);
  pending->fd = _dup(fd);
  // Kept now because FileOver makes further calls that can change errno.
  const int duplicateError = errno;
  std::unique_ptr<win32::NativeFile> file = win32::FileOver(fd, "w+b", reason);
  pending_ = std::move(pending);
  if (!file || pending_->fd < 0) {
    if (pending_->fd < 0) reason = win32::ReasonOf(duplicateError);
    Discard();
    return nullptr;
  }
  return file;
}

void AtomicOutput::Discard() {
  if (!pending_) return;
  if (pending_->fd >= 0) _close(pending_->fd);
  platform::RemovePath(pending_->temporaryPath.c_str());
  // The slot is given up last, so the temporary stays registered until its removal has been tried.
  platform::ForgetTemporary(pending_->slot);
  pending_.reset();
}

AtomicOutput::CommitResult AtomicOutput::Commit(std::error_code& reason) {
  if (!pending_) {
    reason = std::make_error_code(std::errc::no_such_file_or_directory);
    return CommitResult::Failed;
  }
  Pending& out = *pending_;
  if (metadata_) {
    struct __utimbuf64 times {};
    times.actime = metadata_->accessSeconds;
    times.modtime = metadata_->modifySeconds;
    _futime64(out.fd, &times);
  }
  const bool closed = _close(out.fd) == 0;
  // Discard closes a descriptor that is not -1, so this keeps a failed Commit from closing it
  // twice.
  out.fd = -1;
  if (!closed) {
    reason = win32::ReasonOf(errno);
    Discard();
    return CommitResult::Failed;
  }

  CommitResult result = CommitResult::Done;
  const char* from = out.temporaryPath.c_str();
  const char* to = path_.c_str();
  // rename never replaces on Windows.
  if (replace_) std::remove(to);
  if (std::rename(from, to) != 0) {
    // Saved before _stat64, which can overwrite errno.
    const int error = errno;
    struct _stat64 existing {};
    result = !replace_ && _stat64(to, &existing) == 0 ? CommitResult::Exists : CommitResult::Failed;
    reason = win32::ReasonOf(error);
  }
  if (result == CommitResult::Done) {
    platform::ForgetTemporary(out.slot);
    pending_.reset();
  } else {
    Discard();
  }
  return result;
}

}  // namespace lzw
