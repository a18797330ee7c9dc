/*
 * Opens containers to judge them and remembers the verdicts by file identity. A lookup goes
 * through a hash map into a list ordered by use. On a miss the caller's probe runs between two
 * separate holds of the lock, and its verdict then enters both list and map, which must keep
 * describing the same entries.
 */
#include "mount/probes.h"

#include <memory>
#include <new>

#include "container/random_access.h"

namespace lzw::mount {

ContainerVerdict ProbeContainer(File& file) {
  std::unique_ptr<RandomAccess> reader;
  RandomAccessOptions options;
  options.CacheBytes = 1;  // nothing is decoded
  if (!RandomAccess::Open(file, reader, options).Ok()) return {};
  return {true, reader->Size()};
}

// The seconds are left out, but equality still compares them, so this can only cost collisions.
std::size_t ContainerProbes::Hash::operator()(const FileIdentity& id) const {
  std::size_t h = std::hash<std::uint64_t>{}(id.inode);
  for (const std::uint64_t v :
       {id.device, static_cast<std::uint64_t>(id.size), static_cast<std::uint64_t>(id.modifyNanoseconds),
        static_cast<std::uint64_t>(id.changeNanoseconds)}) {
    h = h * 1000003u ^ std::hash<std::uint64_t>{}(v);
  }
  return h;
}

std::optional<ContainerVerdict> ContainerProbes::Get(
    const FileIdentity& identity, const std::function<std::optional<ContainerVerdict>()>& probe) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (const auto found = where_.find(identity); found != where_.end()) {
      // Splicing moves the node itself, so the iterator held in the map stays valid.
      kept_.splice(kept_.begin(), kept_, found->second);
      return found->second->verdict;
    }
  }
  const std::optional<ContainerVerdict> verdict = probe();
  if (!verdict || capacity_ == 0) return verdict;
  const std::lock_guard<std::mutex> lock(mutex_);
  try {
    // Another thread may have probed the same file while the lock was free; its entry then stays.
    if (where_.count(identity) == 0) {
      kept_.push_front({identity, *verdict});
      where_[identity] = kept_.begin();
      while (kept_.size() > capacity_) {
        where_.erase(kept_.back().identity);
        kept_.pop_back();
      }
    }
  } catch (const std::bad_alloc&) {
    // Not kept: the next look at the file probes it again.
    if (!kept_.empty() && where_.count(kept_.front().identity) == 0) kept_.pop_front();
  }
  return verdict;
}

}  // namespace lzw::mount
