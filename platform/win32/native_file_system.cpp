// The system's files by path: NativeFileSystem, OpenForReading, IsSameFile.
#include <sys/stat.h>

#include <filesystem>

#include "platform/native_files.h"
#include "platform/win32/native_file.h"

namespace lzw {
namespace {

class Win32FileSystem final : public FileSystem {
 public:
  // The reason for a failure is dropped here: the caller gets only a null pointer. OpenForReading
  // below passes it on.
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override {
    std::error_code reason;
    switch (mode) {
      case OpenMode::Read: {
        struct _stat64 info {};
        return win32::OpenRegularForReading(path, reason, info);
      }
      case OpenMode::Write: return win32::OpenForWriting(path, false, reason);
      case OpenMode::Update: return win32::OpenForWriting(path, true, reason);
    }
    return nullptr;
  }

  bool SameFile(const std::string& a, const std::string& b) override { return IsSameFile(a, b); }
};

}  // namespace

// The object is made on the first call, which C++ guards against concurrent callers, and shared by
// reference from then on.
FileSystem& NativeFileSystem() {
  static Win32FileSystem files;
  return files;
}

std::unique_ptr<File> OpenForReading(const std::string& path, std::error_code& reason,
                                     FileMetadata* metadata) {
  struct _stat64 info {};
  std::unique_ptr<win32::NativeFile> file = win32::OpenRegularForReading(path, reason, info);
  // Metadata is filled only on success; the mask strips the file type, so 0100644 leaves 0644.
  if (file && metadata != nullptr) {
    *metadata = FileMetadata{};
    metadata->mode = static_cast<std::uint32_t>(info.st_mode & 0777);
    metadata->accessSeconds = info.st_atime;
    metadata->modifySeconds = info.st_mtime;
  }
  return file;
}

// Compares the files the paths lead to, not their spelling; if the comparison fails, as when
// neither exists, the answer is false.
bool IsSameFile(const std::string& input, const std::string& output) {
  std::error_code error;
  return std::filesystem::equivalent(input, output, error) && !error;
}

}  // namespace lzw
