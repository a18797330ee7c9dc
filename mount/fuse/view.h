// The mounted view as FUSE sees it: the file system operations over the
// source folder, opened once before mounting so that the view works even
// where it is mounted over its own source.
#ifndef LZWCONV_MOUNT_FUSE_VIEW_H
#define LZWCONV_MOUNT_FUSE_VIEW_H

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <memory>
#include <optional>
#include <string>

#include "mount/names.h"
#include "mount/probes.h"
#include "mount/reading.h"

namespace lzw::mount {

class View {
 public:
  // Serves the folder open as `sourceFd` (kept open, and closed with the
  // view), reading with `limits` once FUSE has started (Start).
  View(int sourceFd, const ReadingLimits& limits);
  ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // The operations, which find their view in FUSE's private data.
  static const fuse_operations& Operations();

 private:
  struct Handle;
  struct Found {
    std::string real;       // path under the source folder, relative ("." for itself)
    bool restored = false;  // the file that the container `real` holds
  };

  // Starts the worker threads: in FUSE's init, once it has left the
  // terminal (a fork would not take them along).
  void Start();
  void Stop();

  // What the view shows at `path` ("/..."); -errno on failure.
  int Find(const char* path, Found& found);
  // What a name holds in the folder `folder` (relative).
  NameHolds Holds(const std::string& folder, const std::string& name);
  // The verdict on the container at `real`, which `info` describes; none
  // when it cannot be opened as the file `info` describes.
  std::optional<ContainerVerdict> Verdict(const std::string& real, const struct stat& info);

  int GetAttr(const char* path, struct stat* info, fuse_file_info* file);
  int ReadLink(const char* path, char* buffer, std::size_t size);
  int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill);
  int Open(const char* path, fuse_file_info* file);
  int Read(char* buffer, std::size_t size, off_t offset, fuse_file_info* file);
  int Release(fuse_file_info* file);
  int StatFs(struct statvfs* info);

  static View& Current();

  const int sourceFd_;
  const ReadingLimits limits_;
  ContainerProbes probes_;
  std::unique_ptr<Reading> reading_;
};

}  // namespace lzw::mount

#endif  // LZWCONV_MOUNT_FUSE_VIEW_H
