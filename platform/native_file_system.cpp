// The system's files by path: NativeFileSystem and OpenForReading.
#include "platform/native_files.h"
#include "platform/system.h"

namespace lzw {
namespace {

class SystemFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override {
    // The reason stays in this call: whoever calls Open learns of a failure only from the null
    // pointer.
    std::error_code reason;
    switch (mode) {
      case OpenMode::Read: return platform::OpenRegularForReading(Place::AtPath(path), reason, nullptr);
      case OpenMode::Write: return platform::OpenForWriting(path, false, reason);
      case OpenMode::Update: return platform::OpenForWriting(path, true, reason);
    }
    return nullptr;
  }

  // Follows links on both sides, unlike IsSameFile below.
  bool SameFile(const std::string& a, const std::string& b) override {
    return platform::SameFileFollowed(a, b);
  }
};

}  // namespace

FileSystem& NativeFileSystem() {
  // Built on the first call and shared by later ones; C++ makes that construction thread-safe.
  static SystemFileSystem files;
  return files;
}

std::unique_ptr<File> OpenForReading(const std::string& path, std::error_code& reason,
                                     FileMetadata* metadata) {
  return platform::OpenRegularForReading(Place::AtPath(path), reason, metadata);
}

std::unique_ptr<File> OpenForReading(const Place& place, std::error_code& reason,
                                     FileMetadata* metadata) {
  return platform::OpenRegularForReading(place, reason, metadata);
}

// Only the input's link is followed: with b a link to the file a, IsSameFile(a, b) is false, while
// SameFile(a, b) is true.
bool IsSameFile(const std::string& input, const std::string& output) {
  return IsSameFile(Place::AtPath(input), Place::AtPath(output));
}

// Passing false asks for write access alone, without the refusal of FIFOs that the update form
// makes.
std::unique_ptr<File> OpenDeviceForWriting(const std::string& path, std::error_code& reason) {
  return platform::OpenForWriting(path, false, reason);
}

}  // namespace lzw
