// The system's files by path: NativeFileSystem, OpenForReading, IsSameFile.
#include <sys/stat.h>

#include "platform/native_files.h"
#include "platform/posix/native_file.h"

namespace lzw {
namespace {

FileMetadata MetadataOf(const struct stat& info) {
  FileMetadata metadata;
  // The mask keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the
  // file type: a regular file's 0100644 becomes 0644.
  metadata.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
  metadata.owner = info.st_uid;
  metadata.group = info.st_gid;
  metadata.accessSeconds = info.st_atim.tv_sec;
  metadata.accessNanoseconds = info.st_atim.tv_nsec;
  metadata.modifySeconds = info.st_mtim.tv_sec;
  metadata.modifyNanoseconds = info.st_mtim.tv_nsec;
  return metadata;
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override {
    // The reason for a failure stays in this local, so callers of this interface learn only that
    // the result is null.
    std::error_code reason;
    switch (mode) {
      case OpenMode::Read: {
        struct stat info {};
        return posix::OpenRegularForReading(path, reason, info);
      }
      case OpenMode::Write: return posix::OpenForWriting(path, false, reason);
      case OpenMode::Update: return posix::OpenForWriting(path, true, reason);
    }
    return nullptr;
  }

  bool SameFile(const std::string& a, const std::string& b) override {
    struct stat first {};
    struct stat second {};
    // Device and inode together identify a file. stat follows links, so two names that reach one
    // file match; a name that cannot be looked up makes the answer false.
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
};

}  // namespace

FileSystem& NativeFileSystem() {
  static PosixFileSystem files;
  return files;
}

std::unique_ptr<File> OpenForReading(const std::string& path, std::error_code& reason,
                                     FileMetadata* metadata) {
  struct stat info {};
  std::unique_ptr<posix::NativeFile> file = posix::OpenRegularForReading(path, reason, info);
  // Only a successful open writes to the caller's metadata; after a failure it keeps its old
  // values.
  if (file && metadata != nullptr) *metadata = MetadataOf(info);
  return file;
}

bool IsSameFile(const std::string& input, const std::string& output) {
  struct stat first {};
  struct stat second {};
  // lstat does not follow a link at the output, so a symbolic link to the input counts as a
  // different file here, unlike in SameFile.
  return ::stat(input.c_str(), &first) == 0 && ::lstat(output.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace lzw
