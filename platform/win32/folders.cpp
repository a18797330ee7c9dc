// Folders held by path: Windows opens files by name, and a folder replaced
// by a link (a reparse point) after it was looked at is caught only by the
// look that comes just before its use.
#include <cerrno>
#include <filesystem>

#include "platform/folders.h"
#include "platform/system.h"

namespace lzw {
namespace {

namespace fs = std::filesystem;

Folder::Kind KindOf(const fs::file_status& status) {
  if (fs::is_symlink(status)) return Folder::Kind::Link;
  if (fs::is_regular_file(status)) return Folder::Kind::File;
  if (fs::is_directory(status)) return Folder::Kind::Folder;
  return Folder::Kind::Other;
}

// An empty path stays empty, so that adding a name to it gives a name in the current folder;
// "C:\in" becomes "C:\in\" and "in/" is left alone.
std::string WithSeparator(std::string path) {
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '\\';
  return path;
}

}  // namespace

// Follows a link at the path, as fs::status does, while OpenChild refuses one.
std::shared_ptr<const Folder> Folder::Open(const std::string& path, std::error_code& reason) {
  std::error_code error;
  if (!fs::is_directory(fs::status(path.empty() ? "." : path, error))) {
    reason = error ? error : std::make_error_code(std::errc::not_a_directory);
    return nullptr;
  }
  return std::shared_ptr<const Folder>(new Folder(WithSeparator(path), -1));
}

Folder::~Folder() = default;

std::shared_ptr<const Folder> Folder::OpenChild(const std::string& name,
                                                std::error_code& reason) const {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path_ + name, error);
  // A failed look is reported as ENOENT, whatever its cause.
  if (error || !fs::exists(status)) {
    reason = platform::ReasonOf(ENOENT);
    return nullptr;
  }
  // symlink_status looks at the link itself, so a link to a folder is caught here and not entered.
  if (fs::is_symlink(status)) {
    reason = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return nullptr;
  }
  if (!fs::is_directory(status)) {
    reason = std::make_error_code(std::errc::not_a_directory);
    return nullptr;
  }
  return std::shared_ptr<const Folder>(new Folder(path_ + name + '\\', -1));
}

std::vector<Folder::Entry> Folder::List(std::error_code& reason) const {
  std::vector<Entry> entries;
  std::error_code error;
  fs::directory_iterator it(path_.empty() ? fs::path(".") : fs::path(path_), error);
  // A failed step ends the loop, and the entries found so far are still returned; reason is set
  // then and left untouched otherwise, so a caller must clear it beforehand to tell the two apart.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code statusError;
    const fs::file_status status = it->symlink_status(statusError);
    // An entry whose status cannot be read is left out without setting reason.
    if (statusError) continue;
    entries.push_back({it->path().filename().string(), KindOf(status)});
  }
  if (error) reason = error;
  return entries;
}

}  // namespace lzw
