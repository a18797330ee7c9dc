// Folders held open, for a walk through a tree that may change while it is
// walked, and the places of files: a name in a folder held open, or a path.
// A file opened, created or renamed at a place in a held folder is in that
// very folder, whatever has become of the path that led to it; on a system
// that holds folders by path alone (Windows), the path is used.
#ifndef LZWCONV_PLATFORM_FOLDERS_H
#define LZWCONV_PLATFORM_FOLDERS_H

#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace lzw {

class Folder {
 public:
  enum class Kind { File, Folder, Link, Other };
  struct Entry {
    std::string name;
    Kind kind;  // as the name was when listed; a link is not followed
  };

  // Opens the folder at `path`, following a link there, as a name given by
  // the user is followed. Null with `reason` set on failure.
  static std::shared_ptr<const Folder> Open(const std::string& path, std::error_code& reason);

  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // Opens the folder `name` in this one, never through a link: a link
  // there fails with std::errc::too_many_symbolic_link_levels, anything
  // else but a folder with std::errc::not_a_directory.
  std::shared_ptr<const Folder> OpenChild(const std::string& name, std::error_code& reason) const;

  // What the folder holds, without "." and "..", in no particular order.
  std::vector<Entry> List(std::error_code& reason) const;

  // The path that led to the folder, for messages: ends in a separator,
  // or is empty for the working folder.
  const std::string& Path() const { return path_; }

  // The system's descriptor of the folder; -1 where folders are held by
  // path.
  int Descriptor() const { return fd_; }

 private:
  Folder(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::string path_;
  int fd_;
};

// Where a file is: `name` in `folder`, or, without a folder, the path
// `name` (relative to the working folder, links in it followed).
struct Place {
  std::shared_ptr<const Folder> folder;
  std::string name;

  static Place AtPath(std::string path) { return {nullptr, std::move(path)}; }
  // The path that leads to it, for messages.
  std::string Path() const { return folder ? folder->Path() + name : name; }
};

}  // namespace lzw

#endif  // LZWCONV_PLATFORM_FOLDERS_H
