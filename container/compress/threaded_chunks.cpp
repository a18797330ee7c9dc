#include "container/compress/threaded_chunks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <vector>

#include "codec/context.h"
#include "codec/dictionary.h"
#include "container/codec_workers.h"
#include "codec/encoder.h"
#include "container/file_streams.h"

namespace lzw {

namespace {

// How the threaded encoder works.
//
// Where a chunk ends depends only on where it begins, so the chunk boundaries
// form one chain through the source, and two encodings begun at different
// places are the same from the first boundary they share onward. The source
// is cut into segments; a worker encodes each from its start as if a chunk
// began there, records its chunks and their boundaries, and goes on past the
// segment's end until one of its boundaries is one of the next segment's (or
// until it has gone a segment's length further). The calling thread takes
// the chunks in order: those of the first segment, which does begin a chunk,
// then, at the last boundary of a segment, those of a segment that has that
// boundary too. Every chunk it hands on is therefore the one that encoding
// from the start would make there.
//
// A chain whose chunks the calling thread takes, or which met such a chain,
// is trusted: it is the true chain from some boundary on, so its worker does
// not give up where a guess would, but goes on until it meets a chain ahead
// (random bytes: perhaps never), and after a few segments' length goes on as
// a new segment from its last boundary, to bound what one segment holds. The
// calling thread thus waits for chunks, and reads and writes meanwhile,
// instead of encoding; only where a chain ended unmet and no worker is idle
// does it encode on by itself, checking each boundary it reaches against the
// segments ahead, and going back to taking theirs at the first one it shares.
//
// A worker that reaches the end of its segment before any worker has started
// the next one takes that one over (or the region where the next would be),
// so its chain needs no meeting there.
//
// The calling thread alone reads the source, in blocks kept until no chain
// needs them, no further than a window ahead of the chunks it has handed on.

constexpr std::uint32_t kDefaultSegment = 2u << 20;
// The most source bytes one chunk takes in, with the byte after it that ends
// it: a run of one byte value, coded in strings of 1 to 767 bytes.
constexpr std::uint64_t kLongestChunkSpan = std::uint64_t{767} * 768 / 2 + 1;
// The fewest source bytes of a chunk, but the last: one per code.
constexpr std::uint64_t kShortestChunk = 767;

// A block of the source as one read gave it; never empty. Its bytes start on
// a page: the system copies a read into such a buffer several times faster.
struct Block {
  static constexpr std::size_t kAlignment = 4096;
  struct Free {
    void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{kAlignment}); }
  };
  // May throw std::bad_alloc.
  Block()
      : data(static_cast<std::uint8_t*>(
            ::operator new[](kStreamBufferSize, std::align_val_t{kAlignment}))) {}
  std::uint64_t start = 0;
  std::unique_ptr<std::uint8_t[], Free> data;
  std::size_t size = 0;  // of the read
};
using BlockRef = std::shared_ptr<const Block>;

// The pages that segments keep their chunk records and encoded chunks in,
// handed back when a segment is done with and handed out again: a page the
// system gave once costs no page faults and no clearing the next time. Pages
// come from slabs of several at a time, kept until the pool goes, so that
// workers do not grow the allocator's heaps a page at a time (each growth
// holds up the page faults of every thread). Pages in the pool hold the link
// to the next one. Any thread's.
class PagePool {
 public:
  static constexpr std::uint32_t kPageSize = 64 * 1024;
  static constexpr std::size_t kSlabPages = 16;

  PagePool() = default;
  PagePool(const PagePool&) = delete;
  PagePool& operator=(const PagePool&) = delete;

  // May throw std::bad_alloc.
  std::uint8_t* Take() {
    std::lock_guard lock(mutex_);
    if (free_ == nullptr) {
      // Left uncleared, as make_unique_for_overwrite would (which the web
      // build's library lacks): a page is written before it is read.
      slabs_.reserve(slabs_.size() + 1);
      slabs_.emplace_back(new std::uint8_t[kSlabPages * kPageSize]);
      for (std::size_t k = kSlabPages; k-- > 0;) {
        free_ = new (slabs_.back().get() + k * kPageSize) Free{free_};
      }
    }
    Free* const page = free_;
    free_ = page->next;
    return reinterpret_cast<std::uint8_t*>(page);
  }
  void Give(std::uint8_t* page) noexcept {
    std::lock_guard lock(mutex_);
    free_ = new (page) Free{free_};
  }

 private:
  struct Free {
    Free* next;
  };
  std::mutex mutex_;
  std::vector<std::unique_ptr<std::uint8_t[]>> slabs_;
  Free* free_ = nullptr;
};

// One chunk of a segment's chain.
struct ChunkRecord {
  std::uint64_t end = 0;  // where it ends in the source
  const std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  bool sourceEnded = false;
};

// The chunks of a segment, in order, readable by other threads while its
// worker adds to them: records live in pages that never move, and the count
// is published after the record.
class ChunkList {
 public:
  ChunkList(std::size_t most, PagePool& pool) : pool_(pool), pages_(most / kPage + 1) {}
  ChunkList(const ChunkList&) = delete;
  ChunkList& operator=(const ChunkList&) = delete;
  ~ChunkList() {
    for (ChunkRecord* page : pages_) {
      if (page != nullptr) pool_.Give(reinterpret_cast<std::uint8_t*>(page));
    }
  }

  bool Full() const { return count_.load(std::memory_order_relaxed) == pages_.size() * kPage; }
  // The worker's only. May throw std::bad_alloc.
  void Push(const ChunkRecord& record) {
    const std::size_t n = count_.load(std::memory_order_relaxed);
    if (n % kPage == 0) {
      pages_[n / kPage] = new (pool_.Take()) ChunkRecord[kPage];
    }
    pages_[n / kPage][n % kPage] = record;
    count_.store(n + 1, std::memory_order_release);
  }
  std::size_t Published() const { return count_.load(std::memory_order_acquire); }
  const ChunkRecord& Record(std::size_t i) const { return pages_[i / kPage][i % kPage]; }
  // Where chunk i ends.
  std::uint64_t operator[](std::size_t i) const { return Record(i).end; }

  // The index of the chunk that ends at `end` among the first `count`;
  // `count` if there is none.
  std::size_t Find(std::uint64_t end, std::size_t count) const {
    std::size_t low = 0;
    std::size_t high = count;
    while (low < high) {
      const std::size_t mid = low + (high - low) / 2;
      if ((*this)[mid] < end) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return low < count && (*this)[low] == end ? low : count;
  }

 private:
  static constexpr std::size_t kPage = PagePool::kPageSize / sizeof(ChunkRecord);
  static_assert(std::is_trivially_destructible_v<ChunkRecord>);
  PagePool& pool_;
  std::vector<ChunkRecord*> pages_;
  std::atomic<std::size_t> count_{0};
};

// Room for the encoded chunks of a segment, in pages that each hold whole
// chunks and never move, so that nothing is copied as they grow and no more
// is held than they take. Its worker's alone.
class ChunkPages {
 public:
  explicit ChunkPages(PagePool& pool) : pool_(pool) {}
  ChunkPages(const ChunkPages&) = delete;
  ChunkPages& operator=(const ChunkPages&) = delete;
  ~ChunkPages() {
    for (std::uint8_t* page : pages_) pool_.Give(page);
  }

  // Room for one more chunk. May throw std::bad_alloc.
  std::uint8_t* Room() {
    if (pages_.empty() || used_ + BlockLength > PagePool::kPageSize) {
      pages_.reserve(pages_.size() + 1);
      pages_.push_back(pool_.Take());
      used_ = 0;
    }
    return pages_.back() + used_;
  }
  // Keeps the first `length` bytes at Room().
  void Keep(std::uint32_t length) { used_ += length; }

 private:
  PagePool& pool_;
  std::vector<std::uint8_t*> pages_;
  std::uint32_t used_ = 0;
};

struct Segment {
  enum class Stage { Queued, Running, Finished, Absorbed, Cancelled };

  Segment(std::uint64_t begin, std::uint64_t length, std::size_t mostChunks, PagePool& pages)
      : start(begin), nextStart(begin + length), ends(mostChunks, pages), bytes(pages) {}

  // A chunk begins here in the segment's own chain.
  const std::uint64_t start;
  // Changed under the pipeline's mutex; read without it.
  std::atomic<Stage> stage{Stage::Queued};
  // Where the segment after it begins; its worker's alone.
  std::uint64_t nextStart;
  std::atomic<bool> cancelled{false};
  // Set once the worker is done with it: no more chunks come, and `met` is
  // final.
  std::atomic<bool> done{false};
  // Chunk i covers the source from (i == 0 ? start : ends[i - 1]) to ends[i].
  ChunkList ends;
  ChunkPages bytes;
  std::shared_ptr<Segment> met;  // the segment whose chain it joined
  // Set, after `met`, once `met` is final, and before `done`.
  std::atomic<bool> metSet{false};
  // Its chain is the true one from some boundary on, so its worker goes on
  // past where a guess would give up. Set by the calling thread when it
  // takes the segment's chunks, or by the worker of a trusted chain that
  // meets this one.
  std::atomic<bool> trusted{false};
  // Made by a trusted chain to go on in (see Continuation); its worker's.
  bool continuation = false;
  // Begun while guessing is backed off, to see whether chains meet again:
  // it does not take over the stretches after its own.
  bool probe = false;
  std::size_t passed = 0;  // the calling thread's: boundaries below its position
  // Why the read that ended the chain's source failed, set before `done`.
  std::error_code readError;
};
using SegmentRef = std::shared_ptr<Segment>;

class ThreadedChunks;

// The encoder's source for a chain: the source from a position on. Where
// the file reads at offsets on several threads at once, the chain reads its
// own bytes, by position, into a block of its own; otherwise it takes the
// blocks of the source that the calling thread reads in order: on a worker it
// waits for blocks not yet read, on the calling thread it reads them.
class WindowSource final : public ByteSource {
 public:
  WindowSource(ThreadedChunks& owner, std::uint64_t start, const Segment* segment)
      : owner_(owner), next_(start), segment_(segment) {}
  ~WindowSource() override;
  WindowSource(const WindowSource&) = delete;
  WindowSource& operator=(const WindowSource&) = delete;
  // True when the source ended because its blocks were no longer kept (the
  // chain fell behind and was given up), not because the source did.
  bool Lost() const { return lost_; }
  // Why a read by position that ended the source failed; empty when it
  // found the end, or when the chain read no such way.
  std::error_code ReadError() const { return readError_; }

 private:
  bool Underflow() override;

  ThreadedChunks& owner_;
  std::uint64_t next_;  // the position just past the window
  const Segment* segment_;
  BlockRef block_;  // keeps the window's bytes
  std::unique_ptr<Block> own_;  // the chain's own block, reading by position
  std::error_code readError_;
  bool lost_ = false;
};

class ThreadedChunks final : public ChunkProducer {
 public:
  ThreadedChunks(CodecContext& codec, File& file, std::uint64_t measured, unsigned threads,
                 std::uint32_t segmentLength)
      : codec_(codec),
        file_(file),
        positioned_(file.ReadsAtOffsetsConcurrently()),
        measured_(measured),
        threads_(threads),
        segmentLength_(segmentLength != 0 ? segmentLength : kDefaultSegment),
        window_((std::uint64_t{threads} + 3) * segmentLength_ + kLongestChunkSpan),
        mostChunks_(static_cast<std::size_t>(window_ / kShortestChunk) + 4) {
    workers_ = StartEncoderWorkers(threads, [this](CodecContext& worker) { Work(worker); });
  }
  ThreadedChunks(const ThreadedChunks&) = delete;
  ThreadedChunks& operator=(const ThreadedChunks&) = delete;

  ~ThreadedChunks() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      for (const SegmentRef& segment : segments_) segment->cancelled = true;
    }
    work_.notify_all();
    blockRead_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    lead_.reset();
    frontier_.reset();
    segments_.clear();
    blocks_.clear();
  }

  bool HasWorkers() const { return !workers_.empty(); }

  std::uint64_t EncodedBytes() const override { return encoded_.load(); }

  ProducedChunk Next() override {
    if (!started_) {
      started_ = true;
      Launch();
      frontier_ = segments_.front();  // from the start of the source: a true chain
      Trust(*frontier_);
    }
    for (;;) {
      if (frontier_) {
        // The chunks of a chain from a true boundary on are all true: they
        // are taken as soon as they are published.
        Segment& segment = *frontier_;
        const bool done = segment.done.load(std::memory_order_acquire);
        const std::size_t count = segment.ends.Published();
        if (chunk_ < count) return TakeChunk(segment, chunk_++);
        if (!done) {
          WaitForChunks(segment, count);
          continue;
        }
        // The segment's chain ends here: go on in one that has this boundary
        // too, or alone.
        // A chain that goes on as its continuation is no sign that chains meet.
        const bool continued = segment.metSet.load() && segment.met->continuation;
        if (FollowHint(segment.met) || FindAny()) {
          if (!continued) Joined();
          continue;
        }
        if (StartTrusted()) continue;
        StartLead();
      }
      return LeadChunk();
    }
  }

  enum class Fetch { Got, End, Lost };

  // The block that holds `position`: waits for it on a worker (`segment`
  // set), reads it on the calling thread.
  Fetch BlockAt(std::uint64_t position, const Segment* segment, BlockRef& block) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (position < readEnd_) {
        if (blocks_.empty() || position < blocks_.front()->start) return Fetch::Lost;
        const auto after = std::upper_bound(
            blocks_.begin(), blocks_.end(), position,
            [](std::uint64_t at, const BlockRef& b) { return at < b->start; });
        block = *(after - 1);
        return Fetch::Got;
      }
      if (ended_) return Fetch::End;
      if (segment == nullptr) {
        lock.unlock();
        ReadBlock();
        lock.lock();
        continue;
      }
      if (stopping_ || segment->cancelled) return Fetch::Lost;
      blockRead_.wait(lock);
    }
  }

  bool Positioned() const { return positioned_; }

  // Reads a chain's next bytes by position into `block`; 0 at the end of
  // the source or where a read fails, with its reason in `error`.
  std::size_t ReadAt(Block& block, std::uint64_t position, std::error_code& error) {
    return file_.ReadAt(block.data.get(), kStreamBufferSize, static_cast<std::int64_t>(position),
                        error);
  }

  std::unique_ptr<Block> TakeSpare() {
    std::unique_ptr<Block> block;
    {
      std::lock_guard lock(spareMutex_);
      if (!spare_.empty()) {
        block = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    if (!block) block = std::make_unique<Block>();
    return block;
  }

  void Recycle(std::unique_ptr<Block> block) {
    std::lock_guard lock(spareMutex_);
    spare_.push_back(std::move(block));
  }

 private:
  // --- Workers ---

  void Work(CodecContext& codec) {
    for (;;) {
      SegmentRef segment;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] { return stopping_ || (segment = FirstQueued()) != nullptr; });
        if (stopping_) break;
        segment->stage = Segment::Stage::Running;
      }
      // A trusted chain that has gone far goes on as a new segment from its
      // last boundary, which is true, so that no segment holds more than a
      // few segments' length of chunks.
      while (segment) {
        SegmentRef more;
        try {
          more = Encode(*segment, codec);
        } catch (const std::bad_alloc&) {
          // What it published stands; the calling thread goes on from there.
        }
        {
          std::lock_guard lock(mutex_);
          segment->stage = Segment::Stage::Finished;
          segment->done.store(true, std::memory_order_release);
          --active_;
        }
        changed_.notify_all();
        segment = std::move(more);
      }
    }
  }

  SegmentRef FirstQueued() const {
    for (const SegmentRef& segment : segments_) {
      if (segment->stage == Segment::Stage::Queued) return segment;
    }
    return nullptr;
  }

  enum class Meeting {
    Met,     // a boundary of the segment's is one of next's
    Behind,  // next has not yet published as far as the segment's last
    Beyond,  // the segment's chain went past the end of next's
    Going,   // none met so far
  };

  // Compares the segment's boundaries from `checked` on with those of `next`
  // published so far; `nextAt` remembers where in next's the last one fell.
  static Meeting Compare(const Segment& segment, const Segment& next, std::size_t& checked,
                         std::size_t& nextAt) {
    const std::size_t mine = segment.ends.Published();
    for (; checked < mine; ++checked) {
      const std::uint64_t boundary = segment.ends[checked];
      if (boundary < next.start) continue;
      if (boundary == next.start) return Meeting::Met;
      const bool nextDone = next.done.load(std::memory_order_acquire);
      const std::size_t theirs = next.ends.Published();
      while (nextAt < theirs && next.ends[nextAt] < boundary) ++nextAt;
      if (nextAt == theirs) return nextDone ? Meeting::Beyond : Meeting::Behind;
      if (next.ends[nextAt] == boundary) return Meeting::Met;
    }
    return Meeting::Going;
  }

  // Encodes the segment's chain until it meets the next one's, gives up, or,
  // trusted, has gone far enough to go on as the segment returned.
  SegmentRef Encode(Segment& segment, CodecContext& codec) {
    WindowSource source(*this, segment.start, &segment);
    std::uint64_t position = segment.start;
    SegmentRef next;
    std::size_t checked = 0;
    std::size_t nextAt = 0;
    for (;;) {
      if (segment.cancelled || segment.ends.Full()) return nullptr;
      std::uint8_t* const room = segment.bytes.Room();
      std::int32_t length = BlockLength;
      const std::uint32_t before = codec.State().ByteTotal;
      const std::uint32_t after = EncodeChunk(codec, room, length, source);
      if (source.Lost()) return nullptr;  // that chunk stopped short: not one of the chain's
      position += after - before;
      encoded_.fetch_add(after - before, std::memory_order_relaxed);
      segment.bytes.Keep(static_cast<std::uint32_t>(length));
      if (source.AtEnd()) {
        segment.readError = source.ReadError();
        NoteEnd(position);
      }
      segment.ends.Push(
          ChunkRecord{position, room, static_cast<std::uint32_t>(length), source.AtEnd()});
      if (source.AtEnd()) return nullptr;
      const bool trusted = segment.trusted.load();
      if (trusted && position >= segment.start + kTrustedReach * segmentLength_) {
        return Continuation(segment, position);
      }
      if (position < segment.nextStart) continue;
      if (!next) {
        next = Successor(segment, position);
        if (position < segment.nextStart) continue;  // it took the next segment over
        if (!next) {
          if (!trusted) return nullptr;
          segment.nextStart = position + kShortestChunk;  // looks again later
          continue;
        }
      }
      // A guessed chain goes at most a segment's length past its own
      // segment; there, it waits for the next one's boundaries to catch up
      // before it gives up on meeting them. A trusted one goes on: the
      // calling thread waits for its chunks.
      bool last = !trusted && position >= segment.nextStart + segmentLength_;
      Meeting meeting = Compare(segment, *next, checked, nextAt);
      for (;;) {
        if (meeting == Meeting::Beyond && next->met) {
          // Past the end of next's chain, which goes on as the one it met.
          next = next->met;
          nextAt = 0;
        } else if (meeting == Meeting::Behind && last && !segment.cancelled) {
          if (segment.trusted.load()) {  // trusted meanwhile: it goes on
            last = false;
            break;
          }
          std::this_thread::sleep_for(std::chrono::microseconds(50));
        } else {
          break;
        }
        meeting = Compare(segment, *next, checked, nextAt);
      }
      if (meeting == Meeting::Met) {
        SetMet(segment, next);
        return nullptr;
      }
      if (meeting == Meeting::Beyond && (trusted || segment.trusted.load())) {
        // Past the end of a chain that met none: on to the ones after it.
        next.reset();
        nextAt = 0;
        segment.nextStart = position;
        continue;
      }
      if (meeting == Meeting::Beyond || last) return nullptr;
    }
  }

  // Records that `segment`'s chain joined `next`'s; a trusted chain makes
  // the one it joined trusted too.
  static void SetMet(Segment& segment, const SegmentRef& next) {
    segment.met = next;
    segment.metSet.store(true);
    if (segment.trusted.load()) next->trusted.store(true);
  }

  // Makes the segment `segment`'s chain goes on as, from `position` (one of
  // its boundaries), placed right after it so that it meets the segments
  // that `segment` would have met. Null if `segment` was given up.
  SegmentRef Continuation(Segment& segment, std::uint64_t position) {
    SegmentRef more;
    {
      std::lock_guard lock(mutex_);
      const auto at = std::find_if(segments_.begin(), segments_.end(),
                                   [&](const SegmentRef& s) { return s.get() == &segment; });
      if (at == segments_.end() || segment.cancelled) return nullptr;
      more = std::make_shared<Segment>(position, 0, mostChunks_, pages_);
      more->trusted = true;
      more->continuation = true;
      more->stage = Segment::Stage::Running;
      segments_.insert(at + 1, more);
      ++active_;
    }
    SetMet(segment, more);
    return more;
  }

  // At the end of `segment`'s own stretch: takes over the segments after it
  // that no worker has started (and the stretch where the next would be
  // launched, as far as the window allows), whose chains would only repeat
  // its own. Returns the segment whose chain it must meet, or null with
  // `segment.nextStart` past `position` when it goes on alone, or null when
  // there is nothing to meet and it stops.
  SegmentRef Successor(Segment& segment, std::uint64_t position) {
    std::lock_guard lock(mutex_);
    while (position >= segment.nextStart) {
      SegmentRef following;
      bool after = false;
      for (const SegmentRef& s : segments_) {
        if (s.get() == &segment) {
          after = true;
          continue;
        }
        const Segment::Stage stage = s->stage;
        if (!after || stage == Segment::Stage::Absorbed || stage == Segment::Stage::Cancelled) {
          continue;
        }
        // A chain that ended before `position` can no longer be met.
        const std::size_t count = s->ends.Published();
        if (s->done.load(std::memory_order_acquire) && s->start < position &&
            (count == 0 || s->ends[count - 1] < position)) {
          continue;
        }
        following = s;
        break;
      }
      if (!after) return nullptr;  // given up
      if (following && following->start > position) {
        segment.nextStart = following->start;
      } else if (following && following->stage == Segment::Stage::Queued) {
        following->stage = Segment::Stage::Absorbed;
        --active_;
        segment.nextStart = following->nextStart;
      } else if (following) {
        return following;
      } else if (segment.probe && !segment.trusted.load()) {
        return nullptr;  // a probe that met none tells enough: the chains still do not meet
      } else if (nextLaunch_ > position) {
        segment.nextStart = nextLaunch_;  // on to where the next would begin
      } else if (Fits(nextLaunch_)) {
        segment.nextStart = nextLaunch_ + segmentLength_;
        nextLaunch_ += segmentLength_;
      } else {
        return nullptr;
      }
    }
    return nullptr;
  }

  // --- The calling thread ---

  // Whether a segment from `start` fits, with everything its chain may read,
  // within the window. Under the mutex.
  bool Fits(std::uint64_t start) const {
    if (ended_ && start >= readEnd_) return false;
    if (positioned_ && start >= measured_ && start > 0) return false;
    return start + 2 * std::uint64_t{segmentLength_} + kLongestChunkSpan <=
           sharedFrontier_ + sharedWindow_;
  }

  // One read of the source, as FileSource makes it.
  void ReadBlock() {
    std::unique_ptr<Block> block = TakeSpare();
    const std::size_t got = file_.Read(block->data.get(), kStreamBufferSize);
    {
      std::lock_guard lock(mutex_);
      if (got == 0) {
        ended_ = true;
      } else {
        block->start = readEnd_;
        block->size = got;
        readEnd_ += got;
        blocks_.push_back(BlockRef(block.release(), [this](const Block* b) {
          Recycle(std::unique_ptr<Block>(const_cast<Block*>(b)));
        }));
      }
    }
    if (block) Recycle(std::move(block));
    blockRead_.notify_all();
  }

  // Where chains read by position, a chain that found the end of the source
  // at `position` says so, so that no segment is begun past it.
  void NoteEnd(std::uint64_t position) {
    if (!positioned_) return;
    std::lock_guard lock(mutex_);
    readEnd_ = ended_ ? std::min(readEnd_, position) : position;
    ended_ = true;
  }

  // Reads on towards the window's end, a few blocks at a time, so that the
  // chunks already there are handed on without waiting for the whole window.
  void ReadAhead() {
    if (positioned_) return;
    const std::uint64_t window = WindowFor(LaunchLimit());
    for (int k = 0; k < kBlocksAtATime && !ended_ && readEnd_ < position_ + window; ++k) {
      ReadBlock();
    }
  }

  // The segments that may be queued or running at once (see limit_); while
  // the calling thread encodes, it takes one of the threads. The window is
  // sized for them.
  unsigned LaunchLimit() const {
    // The frontier's own segment counts: at one, nothing is guessed but the
    // probes.
    if (!lead_) return limit_ > 1 ? limit_ : (position_ >= nextProbe_ ? 2 : 1);
    if (limit_ == 0) return position_ >= nextProbe_ ? 1 : 0;
    return std::min(limit_, threads_ - 1);
  }
  std::uint64_t WindowFor(unsigned segments) const {
    return (std::uint64_t{segments} + 3) * segmentLength_ + kLongestChunkSpan;
  }

  void Launch() {
    const unsigned limit = LaunchLimit();
    bool queued = false;
    {
      std::lock_guard lock(mutex_);
      sharedWindow_ = WindowFor(limit);
      // No chain is begun behind the chunks handed on; ahead of the calling
      // thread's own encoding, by some way, so that it finds the chain's
      // boundaries there when it gets there.
      nextLaunch_ = std::max(nextLaunch_, position_ + (lead_ ? segmentLength_ / 2 : 0));
      // Nor behind the chain that the chunks come from, which may be ahead.
      if (frontier_) nextLaunch_ = std::max(nextLaunch_, Reach(*frontier_));
      const bool probing = limit_ <= (lead_ ? 0u : 1u);
      while (active_ < limit && Fits(nextLaunch_)) {
        segments_.push_back(std::make_shared<Segment>(nextLaunch_, segmentLength_, mostChunks_, pages_));
        segments_.back()->probe = probing;
        nextLaunch_ += segmentLength_;
        ++active_;
        queued = true;
      }
      if (queued && probing) {
        nextProbe_ = position_ + kProbeEvery * segmentLength_;
      }
    }
    if (queued) work_.notify_all();
  }

  // Gives up the segments that no chain to come can use, and the blocks that
  // no chain needs any more.
  void Prune() {
    std::uint64_t low = position_;
    {
      std::lock_guard lock(mutex_);
      sharedFrontier_ = position_;
      bool beforeFrontier = frontier_ != nullptr;
      std::deque<SegmentRef> kept;
      for (const SegmentRef& segment : segments_) {
        if (segment == frontier_) beforeFrontier = false;
        const Segment::Stage stage = segment->stage;
        const std::uint64_t reach = Reach(*segment);
        // The chunks handed on went past the chain without meeting it.
        const bool passed = segment != frontier_ && !beforeFrontier && reach < position_ &&
                            segment->start < position_;
        if (stage == Segment::Stage::Absorbed || stage == Segment::Stage::Cancelled) continue;
        if (beforeFrontier || passed) {
          if (passed && stage != Segment::Stage::Queued && !segment->metSet.load()) limit_ /= 2;
          if (stage == Segment::Stage::Queued) {
            segment->stage = Segment::Stage::Cancelled;
            --active_;
          }
          segment->cancelled = true;
          continue;
        }
        if (stage != Segment::Stage::Finished) low = std::min(low, reach);
        kept.push_back(segment);  // copied: a failed push leaves segments_ whole
      }
      segments_.swap(kept);
      while (!blocks_.empty() &&
             blocks_.front()->start + blocks_.front()->size <= low) {
        blocks_.pop_front();
      }
    }
    blockRead_.notify_all();  // wakes the chains given up
  }

  void Housekeep() {
    Prune();
    ReadAhead();
    Launch();
  }

  // Waits until `segment` has more than `count` chunks, or is done.
  void WaitForChunks(const Segment& segment, std::size_t count) {
    Housekeep();
    std::unique_lock lock(mutex_);
    // Its worker does not signal each chunk; a short wait sees the next ones.
    changed_.wait_for(lock, std::chrono::microseconds(100), [&] {
      return segment.done.load() || segment.ends.Published() != count;
    });
  }

  ProducedChunk TakeChunk(const Segment& segment, std::size_t i) {
    const ChunkRecord& record = segment.ends.Record(i);
    position_ = record.end;
    const ProducedChunk chunk{record.data, record.length, static_cast<std::uint32_t>(position_),
                              record.sourceEnded,
                              record.sourceEnded ? segment.readError : std::error_code{}};
    if (++sinceHousekeeping_ >= kHousekeepingEvery) {
      sinceHousekeeping_ = 0;
      Housekeep();
    }
    return chunk;
  }

  // Goes on at `position_` in `hint`, the segment that the frontier's chain
  // met, waiting for its worker to get that far; false if it does not have
  // a chunk beginning there.
  bool FollowHint(const SegmentRef& hint) {
    if (!hint) return false;
    const Segment::Stage stage = hint->stage;
    if (stage != Segment::Stage::Running && stage != Segment::Stage::Finished) return false;
    if (hint->start == position_) return Enter(hint, 0);
    for (;;) {
      const bool done = hint->done.load(std::memory_order_acquire);
      const std::size_t count = hint->ends.Published();
      if (count > 0 && hint->ends[count - 1] >= position_) {
        const std::size_t i = hint->ends.Find(position_, count);
        return i < count && Enter(hint, i + 1);
      }
      if (done) return false;
      Housekeep();
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, std::chrono::microseconds(200));
    }
  }

  // Goes on at `position_` in any segment whose published chunks have a
  // boundary there; false if none has.
  bool FindAny() {
    // The latest first: its chain reaches furthest.
    for (auto it = segments_.rbegin(); it != segments_.rend(); ++it) {
      const SegmentRef& segment = *it;
      if (segment == frontier_ || segment->start > position_) continue;
      const Segment::Stage stage = segment->stage;
      if (stage != Segment::Stage::Running && stage != Segment::Stage::Finished) continue;
      if (segment->start == position_) {
        if (Enter(segment, 0)) return true;
        continue;
      }
      // The calling thread's position only grows, so each segment's
      // boundaries are walked once.
      const std::size_t count = segment->ends.Published();
      std::size_t& i = segment->passed;
      while (i < count && segment->ends[i] < position_) ++i;
      if (i < count && segment->ends[i] == position_ && Enter(segment, i + 1)) return true;
    }
    return false;
  }

  // False, and nothing changed, for a chain that ends there: its worker is
  // done and has no chunk from there on (two chains that end at the same
  // boundary would otherwise hand the calling thread back and forth).
  bool Enter(const SegmentRef& segment, std::size_t chunk) {
    if (segment->done.load(std::memory_order_acquire) && chunk >= segment->ends.Published()) {
      return false;
    }
    frontier_ = segment;
    chunk_ = chunk;
    lead_.reset();
    Trust(*segment);
    return true;
  }

  // Where the segment's chain has got to.
  static std::uint64_t Reach(const Segment& segment) {
    const std::size_t count = segment.ends.Published();
    return count > 0 ? segment.ends[count - 1] : segment.start;
  }

  // Trusts the segment, and the chains that it met, as far as they are known.
  static void Trust(Segment& segment) {
    Segment* s = &segment;
    for (;;) {
      s->trusted.store(true);
      if (!s->metSet.load()) return;
      s = s->met.get();
    }
  }

  // Hands the encoding on from `position_` to a worker, when one is idle, as
  // a trusted segment: the calling thread waits for its chunks instead of
  // encoding them. False if none is idle.
  bool StartTrusted() {
    SegmentRef segment;
    {
      std::lock_guard lock(mutex_);
      if (active_ >= workers_.size() || (ended_ && position_ >= readEnd_)) return false;
      segment = std::make_shared<Segment>(position_, 0, mostChunks_, pages_);
      segment->trusted = true;
      segments_.push_front(segment);
      ++active_;
    }
    work_.notify_all();
    frontier_ = segment;
    chunk_ = 0;
    lead_.reset();
    return true;
  }

  void StartLead() {
    frontier_.reset();
    lead_ = std::make_unique<WindowSource>(*this, position_, nullptr);
    Housekeep();
  }

  ProducedChunk LeadChunk() {
    std::int32_t length = BlockLength;
    const std::uint32_t before = codec_.State().ByteTotal;
    const std::uint32_t after = EncodeChunk(codec_, leadBuffer_.data(), length, *lead_);
    position_ += after - before;
    encoded_.fetch_add(after - before, std::memory_order_relaxed);
    const ProducedChunk chunk{leadBuffer_.data(), static_cast<std::uint32_t>(length),
                              static_cast<std::uint32_t>(position_), lead_->AtEnd(),
                              lead_->ReadError()};
    if (!chunk.sourceEnded) {
      if (FindAny()) Joined();
      if (++sinceHousekeeping_ >= kHousekeepingEvery || !lead_) {
        sinceHousekeeping_ = 0;
        Housekeep();
      }
    }
    return chunk;
  }

  static constexpr unsigned kHousekeepingEvery = 16;
  static constexpr int kBlocksAtATime = 4;
  static constexpr unsigned kFirstLimit = 4;
  static constexpr std::uint64_t kProbeEvery = 8;  // segments' lengths
  // How far a trusted chain goes, in segments' lengths, before it goes on as
  // a new segment.
  static constexpr std::uint64_t kTrustedReach = 2;

  void Joined() { limit_ = std::min(threads_, std::max(limit_ * 2, 2u)); }

  CodecContext& codec_;  // the calling thread's
  File& file_;
  // Chains read their own bytes by position (File::ReadsAtOffsetsConcurrently):
  // no block is read in order nor kept.
  const bool positioned_;
  // The source's measured size: no segment is begun past it where chains
  // read by position (a source that holds more is encoded on by the chain
  // that reaches it).
  const std::uint64_t measured_;
  const unsigned threads_;
  const std::uint32_t segmentLength_;
  const std::uint64_t window_;
  const std::size_t mostChunks_;
  // Before everything that holds segments, so that it outlives them.
  PagePool pages_;
  std::vector<std::thread> workers_;

  std::mutex mutex_;
  std::condition_variable work_;       // a segment was queued, or stopping_
  std::condition_variable blockRead_;  // a block was read, the source ended, or chains were given up
  std::condition_variable changed_;    // a segment was finished
  // Under mutex_ (and written by the calling thread alone).
  std::deque<SegmentRef> segments_;  // in order of their starts
  std::deque<BlockRef> blocks_;
  std::uint64_t readEnd_ = 0;
  bool ended_ = false;
  std::uint64_t sharedFrontier_ = 0;
  std::uint64_t sharedWindow_ = 0;  // Fits's window, set with the launch limit
  std::uint64_t nextLaunch_ = 0;
  unsigned active_ = 0;  // segments queued or running
  bool stopping_ = false;
  std::atomic<std::uint64_t> encoded_{0};

  std::mutex spareMutex_;
  std::vector<std::unique_ptr<Block>> spare_;

  // The calling thread's alone.
  std::uint64_t position_ = 0;  // the end of the chunks handed on
  SegmentRef frontier_;         // the segment whose chunks come next, or
  std::size_t chunk_ = 0;       // ... which of them;
  std::unique_ptr<WindowSource> lead_;  // or the source it encodes itself
  std::array<std::uint8_t, BlockLength> leadBuffer_{};
  unsigned sinceHousekeeping_ = 0;
  // Chains begun at once: a few at first, twice as many (at least two)
  // each time the chunks go on in a chain that met the one before (not in
  // a trusted chain's continuation), half as many each time the chunks
  // handed on pass one that met none. At one (the true chain's own) or none,
  // one chain is begun every few segments' length, to find where the source
  // turns joinable again. Sources whose chains do not meet (random bytes)
  // thus keep the other threads mostly idle, and their memory small.
  unsigned limit_ = std::min(threads_, kFirstLimit);
  std::uint64_t nextProbe_ = 0;
  bool started_ = false;
};

WindowSource::~WindowSource() {
  if (own_) owner_.Recycle(std::move(own_));
}

bool WindowSource::Underflow() {
  if (owner_.Positioned()) {
    if (!own_) own_ = owner_.TakeSpare();
    const std::size_t got = owner_.ReadAt(*own_, next_, readError_);
    if (got == 0) return false;
    const std::uint8_t* const data = own_->data.get();
    SetWindow(data, data + got);
    next_ += got;
    return true;
  }
  BlockRef block;
  switch (owner_.BlockAt(next_, segment_, block)) {
    case ThreadedChunks::Fetch::Got: break;
    case ThreadedChunks::Fetch::Lost: lost_ = true; return false;
    case ThreadedChunks::Fetch::End: return false;
  }
  const auto offset = static_cast<std::size_t>(next_ - block->start);
  const std::uint8_t* const data = block->data.get();
  SetWindow(data + offset, data + block->size);
  next_ = block->start + block->size;
  block_ = std::move(block);
  return true;
}

}  // namespace

std::unique_ptr<ChunkProducer> StartThreadedChunks(CodecContext& codec, File& file,
                                                   std::uint64_t measured, unsigned threads,
                                                   std::uint32_t segmentLength) {
  auto producer = std::make_unique<ThreadedChunks>(codec, file, measured, threads, segmentLength);
  if (!producer->HasWorkers()) return nullptr;
  return producer;
}

}  // namespace lzw
