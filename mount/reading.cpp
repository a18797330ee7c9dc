/*
 * Serves reads at any offset of a container's content, copying from segments decoded ahead where
 * they exist and going through a pooled reader otherwise. A read notes how far orderly reading has
 * got, drops segments left behind and queues new ones; workers take those jobs, decode through the
 * same pool and wake the reads that wait. The pool, the job queue and the segment count have a
 * mutex each, and so has each file. A file's mutex may be held while the queue's or the segment
 * count's is taken, not the other way round.
 */
#include "mount/reading.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "container/random_access.h"

namespace lzw::mount {
namespace {

// A file of its own position over a file that reads at offsets on any
// thread, so that each reader moves its own position while others read the
// same open file.
class PositionedFile final : public File {
 public:
  PositionedFile(File& file, std::int64_t length) : file_(file), length_(length) {}

  std::size_t Read(void* data, std::size_t size) override {
    std::error_code error;
    const std::size_t got = file_.ReadAt(data, size, at_, error);
    if (got < size) error_ = error;
    at_ += static_cast<std::int64_t>(got);
    return got;
  }
  bool Write(const void*, std::size_t) override { return false; }
  bool Seek(std::int64_t offset, SeekFrom from) override {
    // The end is the length found when the container was opened: with 1000 bytes, an offset of -22
    // from the end leads to 978.
    const std::int64_t to = (from == SeekFrom::Start ? 0 : length_) + offset;
    if (to < 0) return false;
    at_ = to;
    return true;
  }
  std::int64_t Tell() override { return at_; }
  bool Close() override { return true; }
  std::error_code LastError() const override { return error_; }

 private:
  File& file_;
  const std::int64_t length_;
  std::int64_t at_ = 0;
  std::error_code error_;
};

}  // namespace

struct Reader {
  const ContainerFile* owner = nullptr;
  // Declared before `access`, which reads through it and so has to be destroyed first.
  std::unique_ptr<PositionedFile> file;
  std::unique_ptr<RandomAccess> access;
  std::uint64_t next = 0;  // where its last read ended
};

// A stretch of the file decoded ahead on a worker: its bytes once `done`,
// `got` of them good (all of them, but on a failure).
struct ContainerFile::Segment {
  explicit Segment(Reading& owner) : reading(owner) {}
  // The place taken by ReserveSegment goes back when the last holder lets go, be it the map, a job
  // or a read that is still copying.
  ~Segment() { reading.ReleaseSegment(); }
  Reading& reading;
  bool done = false;
  Outcome outcome;
  std::vector<std::uint8_t> bytes;
  std::size_t got = 0;
};

// --- Reading ------------------------------------------------------------------

Reading::Reading(const ReadingLimits& limits) : limits_(limits) {
  // The threads start using the mutexes and the queue at once, which works because `workers_` is
  // the last member and all the others are constructed by now.
  for (unsigned k = 0; k < limits_.workers; ++k) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // fewer workers: reads decode what the others do not
    } catch (const std::bad_alloc&) {
      break;
    }
  }
}

Reading::~Reading() {
  {
    const std::lock_guard<std::mutex> lock(jobMutex_);
    // Set under the lock, so that a worker between testing its condition and falling asleep cannot
    // miss it. Jobs still queued are not run; they are destroyed with the members, while the
    // segment mutex, declared earlier, still exists.
    stopping_ = true;
  }
  jobQueued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

Outcome Reading::Open(std::unique_ptr<File> file, std::shared_ptr<ContainerFile>& opened) {
  if (!file->Seek(0, SeekFrom::End)) return {Failure::ReadContainer, file->LastError()};
  const std::int64_t length = file->Tell();
  if (length < 0) return {Failure::ReadContainer, file->LastError()};
  std::shared_ptr<ContainerFile> made;
  try {
    made.reset(new ContainerFile(*this, std::move(file), length));
  } catch (const std::bad_alloc&) {
    return Failure::OutOfMemory;
  }
  // A weak reference, copied into each job, so that queued work does not keep a file alive.
  made->self_ = made;
  // The first reader checks the container and tells its size.
  Outcome failure;
  std::unique_ptr<Reader> reader = Take(*made, 0, failure);
  if (!reader) {
    made->Close();
    return failure;
  }
  // Set before the file is handed out and not changed afterwards, so reads and workers use it
  // without a lock.
  made->size_ = reader->access->Size();
  Give(std::move(reader));
  opened = std::move(made);
  return {};
}

std::unique_ptr<Reader> Reading::Take(ContainerFile& owner, std::uint64_t offset, Outcome& failure) {
  std::unique_ptr<Reader> evicted;
  {
    std::unique_lock<std::mutex> lock(poolMutex_);
    for (;;) {
      auto best = idle_.end();
      for (auto it = idle_.begin(); it != idle_.end(); ++it) {
        if ((*it)->owner != &owner) continue;
        // The first reader of this file found is the fallback, the most recently used one; an
        // exact match replaces it and ends the search. With idle readers that stopped at 4096 and
        // 8192, a read at 8192 gets the second.
        if (best == idle_.end() || (*it)->next == offset) best = it;
        if ((*it)->next == offset) break;
      }
      if (best != idle_.end()) {
        std::unique_ptr<Reader> reader = std::move(*best);
        idle_.erase(best);
        return reader;
      }
      // A limit of 0 counts as 1, since otherwise no reader could ever be opened and this would
      // wait for good.
      if (live_ < std::max<std::size_t>(limits_.readers, 1)) {
        // Counted before the reader is opened, while the lock is held, so that two threads cannot
        // both claim the last place. An evicted reader's place passes on instead, and the count
        // stays as it is.
        ++live_;
        break;
      }
      if (!idle_.empty()) {
        // The least recently used idle reader of another file gives up its
        // place.
        evicted = std::move(idle_.back());
        idle_.pop_back();
        break;
      }
      // All readers are in use. The wait can end because a thread holds one reader at a time and
      // gives it back before it asks for another.
      poolFreed_.wait(lock);
    }
  }
  // Closed outside the lock, and before the new one is opened, so that the two do not take up
  // memory together.
  evicted.reset();
  std::unique_ptr<Reader> made;
  try {
    made = std::make_unique<Reader>();
    made->owner = &owner;
    made->file = std::make_unique<PositionedFile>(*owner.file_, owner.length_);
    RandomAccessOptions options;
    options.CacheBytes = limits_.cacheBytes;
    failure = RandomAccess::Open(*made->file, made->access, options);
  } catch (const std::bad_alloc&) {
    failure = Failure::OutOfMemory;
  }
  if (!failure.Ok()) {
    made.reset();
    {
      const std::lock_guard<std::mutex> lock(poolMutex_);
      --live_;
    }
    poolFreed_.notify_one();
  }
  return made;
}

void Reading::Give(std::unique_ptr<Reader> reader) {
  {
    const std::lock_guard<std::mutex> lock(poolMutex_);
    try {
      // The list allocates its node before it moves anything, so on a failure `reader` still owns
      // the reader and the reset below closes it.
      idle_.push_front(std::move(reader));
    } catch (const std::bad_alloc&) {
      --live_;  // not kept: closed below
    }
  }
  poolFreed_.notify_one();
  reader.reset();
}

void Reading::Forget(ContainerFile& owner) {
  std::vector<std::unique_ptr<Reader>> closing;
  {
    const std::lock_guard<std::mutex> lock(poolMutex_);
    for (auto it = idle_.begin(); it != idle_.end();) {
      if ((*it)->owner == &owner) {
        // Only collected here; they are closed on return, when the lock is no longer held.
        closing.push_back(std::move(*it));
        it = idle_.erase(it);
        --live_;
      } else {
        ++it;
      }
    }
  }
  poolFreed_.notify_all();
}

bool Reading::ReserveSegment() {
  const std::lock_guard<std::mutex> lock(segmentMutex_);
  if (segmentsHeld_ >= limits_.segments) return false;
  ++segmentsHeld_;
  return true;
}

void Reading::ReleaseSegment() {
  const std::lock_guard<std::mutex> lock(segmentMutex_);
  --segmentsHeld_;
}

void Reading::Queue(Job job) {
  {
    const std::lock_guard<std::mutex> lock(jobMutex_);
    jobs_.push_back(std::move(job));
  }
  jobQueued_.notify_one();
}

void Reading::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(jobMutex_);
      jobQueued_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // The shared pointer keeps the file, with its mutex and condition, alive until Fill has sent
    // its last notification, even if Close returns meanwhile.
    if (const std::shared_ptr<ContainerFile> file = job.file.lock()) file->Fill(job.index, *job.segment);
  }
}

// --- ContainerFile ------------------------------------------------------------

ContainerFile::ContainerFile(Reading& reading, std::unique_ptr<File> file, std::int64_t length)
    : reading_(reading), file_(std::move(file)), length_(length) {}

ContainerFile::~ContainerFile() = default;

void ContainerFile::Close() {
  std::map<std::uint64_t, std::shared_ptr<Segment>> dropped;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    closing_ = true;
    // Emptying the map makes Fill turn away the jobs still queued, so only decodings already begun
    // have to be waited for. Those have returned their readers before they lower the count, so
    // Forget finds them idle.
    dropped.swap(ahead_);
    changed_.wait(lock, [this] { return decoding_ == 0; });
  }
  dropped.clear();
  reading_.Forget(*this);
}

Outcome ContainerFile::Read(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) {
  got = 0;
  if (offset >= size_ || size == 0) return {};
  // Capping `size` at the file's size first keeps a huge request from overflowing the sum.
  const std::uint64_t stop = std::min<std::uint64_t>(size_, offset + std::min<std::uint64_t>(size, size_));
  const std::uint64_t segment = reading_.limits_.segmentBytes;
  auto* to = static_cast<std::uint8_t*>(data);
  const bool ahead = reading_.limits_.workers > 0 && reading_.limits_.aheadSegments > 0 && segment > 0;
  if (!ahead) return ReadThrough(offset, to, static_cast<std::size_t>(stop - offset), got);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // In order: near where the reads so far got to. The kernel's own
    // read-ahead asks for neighbouring stretches on several threads at
    // once, which may come in any order, so "near" allows a few reads of
    // this size either way.
    const std::uint64_t slack = std::max<std::uint64_t>(2 * segment, 2 * (stop - offset));
    // With segments of 256 KiB and a read of 128 KiB, the slack is 512 KiB; if the frontier is at
    // 2 MiB, offsets from 1 MiB to 2.25 MiB count as in order. Any other offset moves the frontier
    // to the end of this read, so that reading on from there is in order again.
    const bool inOrder = offset <= frontier_ + segment && offset + 2 * slack >= frontier_;
    frontier_ = inOrder ? std::max(frontier_, stop) : stop;
    // What lies further behind this read than that is done with.
    while (!ahead_.empty() && (ahead_.begin()->first + 1) * segment + slack <= offset) {
      ahead_.erase(ahead_.begin());
    }
    if (inOrder) ReadAhead(offset);
  }
  for (std::uint64_t at = offset; at < stop;) {
    const std::uint64_t index = at / segment;
    const std::uint64_t start = index * segment;
    const std::uint64_t until = std::min(stop, start + segment);
    std::shared_ptr<Segment> decoded;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (const auto found = ahead_.find(index); found != ahead_.end()) {
        // A shared hold: another read may drop the segment from the map during the wait or the
        // copy. Once `done` is set its bytes no longer change, so they are copied without the
        // lock.
        decoded = found->second;
        changed_.wait(lock, [&] { return decoded->done; });
      }
    }
    // A read of 256 KiB at 300 KiB takes 212 KiB from segment 1, starting 44 KiB into it, and then
    // 44 KiB from segment 2.
    if (decoded && until <= start + decoded->got) {
      std::memcpy(to + got, decoded->bytes.data() + (at - start), static_cast<std::size_t>(until - at));
      got += static_cast<std::size_t>(until - at);
    } else {
      // Not decoded ahead, or it failed before this stretch: read it here,
      // for the failure of the very chunk where the read fails.
      std::size_t part = 0;
      const Outcome read = ReadThrough(at, to + got, static_cast<std::size_t>(until - at), part);
      got += part;
      if (!read.Ok()) return read;
    }
    at = until;
  }
  return {};
}

void ContainerFile::ReadAhead(std::uint64_t offset) {
  const ReadingLimits& limits = reading_.limits_;
  // The segment holding `offset` is left to the read itself. At 300 KiB in a file of 1 MiB, with
  // segments of 256 KiB, segments 2 and 3 are queued and 4 is past the end.
  const std::uint64_t first = offset / limits.segmentBytes + 1;
  for (std::uint64_t index = first; index < first + limits.aheadSegments; ++index) {
    if (index * limits.segmentBytes >= size_) break;
    if (ahead_.count(index) != 0) continue;
    if (!reading_.ReserveSegment()) break;
    try {
      auto made = std::make_shared<Segment>(reading_);
      ahead_.emplace(index, made);
      reading_.Queue({self_, made, index});
    } catch (const std::bad_alloc&) {
      // Without a job nothing would ever mark the segment done, and a read that found it in the
      // map would wait forever.
      ahead_.erase(index);  // read when it is asked for
      break;
    }
  }
}

void ContainerFile::Fill(std::uint64_t index, Segment& segment) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = ahead_.find(index);
    // The pointer is compared too, because the index may have been dropped and queued again as a
    // new segment. `got` is still 0 here, which sends a waiting read to a reader of its own.
    if (closing_ || found == ahead_.end() || found->second.get() != &segment) {
      // No longer wanted: a read that still waits for it reads for itself.
      segment.done = true;
      changed_.notify_all();
      return;
    }
    ++decoding_;
  }
  const std::uint64_t start = index * reading_.limits_.segmentBytes;
  std::vector<std::uint8_t> bytes;
  std::size_t got = 0;
  Outcome outcome;
  try {
    bytes.resize(static_cast<std::size_t>(
        std::min<std::uint64_t>(reading_.limits_.segmentBytes, size_ - start)));
    // Runs without the file's mutex, so that reads of other segments go on during the decoding.
    outcome = ReadThrough(start, bytes.data(), bytes.size(), got);
  } catch (const std::bad_alloc&) {
    outcome = Failure::OutOfMemory;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    segment.bytes = std::move(bytes);
    segment.got = got;
    segment.outcome = outcome;
    segment.done = true;
    --decoding_;
  }
  // Wakes both the reads waiting for this segment and a Close waiting for the count to reach 0.
  changed_.notify_all();
}

Outcome ContainerFile::ReadThrough(std::uint64_t offset, std::uint8_t* to, std::size_t size,
                                   std::size_t& got) {
  got = 0;
  Outcome outcome;
  std::unique_ptr<Reader> reader = reading_.Take(*this, offset, outcome);
  if (!reader) return outcome;
  outcome = reader->access->ReadAt(offset, to, size, got);
  // Lets Take match this reader with a read that carries on from here. The reader goes back to the
  // pool after a failed read as well.
  reader->next = offset + got;
  reading_.Give(std::move(reader));
  return outcome;
}

}  // namespace lzw::mount
