// Reading the files that open containers hold, for the mounted view: many
// threads at once, in bounded memory, with the chunks ahead of a file read
// in order decoded on worker threads before they are asked for.
//
// Each read goes through a reader (container/random_access.h, one thread
// at a time) of the file, taken from a pool shared by every open file: a
// file has as many readers as it has reads and decodings going on at once,
// and an idle reader is kept for the next read of its file (the one whose
// last read ended where the next begins, so that the chunk across the edge
// is decoded once) until the pool is full and another file needs one.
// Where a file is read from front to back, its next segments are decoded on
// the worker threads into buffers that the reads then copy from.
//
// Memory: at most `readers` readers, each with its cache, a window of its
// container and two codec contexts (about CacheBytes + 1.5 MiB), and
// `segments` segments decoded ahead, whatever the containers hold.
#ifndef LZWCONV_MOUNT_READING_H
#define LZWCONV_MOUNT_READING_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "container/file_system.h"
#include "container/outcome.h"

namespace lzw::mount {

struct ReadingLimits {
  std::size_t readers = 16;              // open at once, over all files; at least 1
  std::size_t cacheBytes = 1u << 20;     // of decoded chunks, in each reader
  unsigned workers = 4;                  // threads that decode ahead; 0 for none
  std::size_t segmentBytes = 256u << 10; // what a worker decodes at a time
  std::size_t aheadSegments = 16;        // decoded ahead of one file's reads
  std::size_t segments = 64;             // decoded ahead, over all files
};

class Reading;
struct Reader;

// One open container. Read may be called from many threads at once; Close
// once, after the last Read has returned.
class ContainerFile {
 public:
  ~ContainerFile();
  ContainerFile(const ContainerFile&) = delete;
  ContainerFile& operator=(const ContainerFile&) = delete;

  // The size of the file it holds.
  std::uint64_t Size() const { return size_; }

  // As RandomAccess::ReadAt: the bytes from `offset` on, `size` of them or
  // as many as there are; on a failure (the failure of the first chunk in
  // the range that fails) `got` is what was copied before that chunk.
  Outcome Read(std::uint64_t offset, void* data, std::size_t size, std::size_t& got);

  // Stops the decoding ahead of this file, waits for what is under way, and
  // gives its readers up.
  void Close();

 private:
  friend class Reading;
  struct Segment;

  ContainerFile(Reading& reading, std::unique_ptr<File> file, std::int64_t length);
  // Decodes `segment`, the one at `index`, on a worker thread, unless it is
  // no longer wanted; then marks it done.
  void Fill(std::uint64_t index, Segment& segment);
  // Reads through a reader of the pool.
  Outcome ReadThrough(std::uint64_t offset, std::uint8_t* to, std::size_t size, std::size_t& got);
  // Queues the segments after the one that holds `offset`; with mutex_ held.
  void ReadAhead(std::uint64_t offset);

  Reading& reading_;
  std::unique_ptr<File> file_;  // reads at offsets on any thread
  const std::int64_t length_;
  std::uint64_t size_ = 0;
  std::weak_ptr<ContainerFile> self_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::uint64_t, std::shared_ptr<Segment>> ahead_;  // by index
  std::uint64_t frontier_ = 0;  // where the reads in order have got to
  int decoding_ = 0;            // segments of this file being decoded
  bool closing_ = false;
};

// The readers' pool and the workers, shared by every open container.
class Reading {
 public:
  explicit Reading(const ReadingLimits& limits);
  // Stops and joins the workers. Every file it opened must be closed first.
  ~Reading();
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;

  // Opens the container `file`, whose ReadAt may be called from several
  // threads at once, with the checks and failures of RandomAccess::Open.
  Outcome Open(std::unique_ptr<File> file, std::shared_ptr<ContainerFile>& opened);

  const ReadingLimits& Limits() const { return limits_; }

 private:
  friend class ContainerFile;
  friend struct ContainerFile::Segment;
  struct Job {
    std::weak_ptr<ContainerFile> file;
    std::shared_ptr<ContainerFile::Segment> segment;
    std::uint64_t index = 0;
  };

  // An idle reader of `owner` (preferring the one whose last read ended at
  // `offset`), or a new one, once the pool has room; null with `failure`
  // set if a new one cannot be opened.
  std::unique_ptr<Reader> Take(ContainerFile& owner, std::uint64_t offset, Outcome& failure);
  void Give(std::unique_ptr<Reader> reader);
  // Closes the idle readers of `owner`; none of its readers may be taken.
  void Forget(ContainerFile& owner);
  // Room for one more segment decoded ahead; false when there is none.
  bool ReserveSegment();
  void ReleaseSegment();
  void Queue(Job job);
  void Work();

  const ReadingLimits limits_;

  std::mutex poolMutex_;
  std::condition_variable poolFreed_;
  std::list<std::unique_ptr<Reader>> idle_;  // the most recently used first
  std::size_t live_ = 0;                     // readers open, idle or taken

  std::mutex segmentMutex_;
  std::size_t segmentsHeld_ = 0;

  std::mutex jobMutex_;
  std::condition_variable jobQueued_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace lzw::mount

#endif  // LZWCONV_MOUNT_READING_H
