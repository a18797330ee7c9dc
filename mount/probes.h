// What the view knows of the containers in the source folders: whether each
// is usable, and the size of the file it holds, kept for as long as the
// file stays the same, for a bounded number of files.
#ifndef LZWCONV_MOUNT_PROBES_H
#define LZWCONV_MOUNT_PROBES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "container/file_system.h"

namespace lzw::mount {

// A file as it stands: the same identity means the same bytes, for the
// purposes of the view (a change of content moves the change time).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifySeconds = 0;
  std::int64_t modifyNanoseconds = 0;
  std::int64_t changeSeconds = 0;
  std::int64_t changeNanoseconds = 0;

  bool operator==(const FileIdentity&) const = default;
};

struct ContainerVerdict {
  // Its header and table pass the checks that a restore makes before it
  // writes anything.
  bool usable = false;
  std::uint64_t size = 0;  // of the file it holds, when usable
};

// The verdict on the container open as `file`: usable when a reader of it
// can be opened (container/random_access.h), with that reader's size. Reads
// the header and the table, a window at a time; decodes nothing.
ContainerVerdict ProbeContainer(File& file);

// Verdicts by file identity, the most recently used `capacity` of them.
// Thread-safe.
class ContainerProbes {
 public:
  explicit ContainerProbes(std::size_t capacity) : capacity_(capacity) {}

  // The verdict on the file `identity`: the one kept, or else what `probe`
  // finds, kept when it has one. `probe` runs without the lock held, so
  // that probes of different files go on at once; none when the file could
  // not be probed (it could not be opened), which is not kept.
  std::optional<ContainerVerdict> Get(
      const FileIdentity& identity,
      const std::function<std::optional<ContainerVerdict>()>& probe);

 private:
  struct Hash {
    std::size_t operator()(const FileIdentity& id) const;
  };
  struct Kept {
    FileIdentity identity;
    ContainerVerdict verdict;
  };

  const std::size_t capacity_;
  std::mutex mutex_;
  std::list<Kept> kept_;  // the most recently used first
  std::unordered_map<FileIdentity, std::list<Kept>::iterator, Hash> where_;
};

}  // namespace lzw::mount

#endif  // LZWCONV_MOUNT_PROBES_H
