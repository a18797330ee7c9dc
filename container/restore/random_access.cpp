#include "container/random_access.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <new>
#include <unordered_map>
#include <vector>

#include "codec/context.h"
#include "codec/decoder.h"
#include "container/restore/container_reader.h"

namespace lzw {
namespace {

using restore::ChunkReader;
using restore::ChunkRef;
using restore::TableCursor;

constexpr std::size_t kDefaultCacheBytes = std::size_t{16} << 20;
// Chunks per entry of the index kept in memory (the start of every this
// many chunks in the restored file), and of the table's windows: a read
// that lands anywhere reads one window of 8 KiB of the table and scans at
// most this many entries. A table of more than 2^30 chunks gets a longer
// stride, so that the index stays within 2^20 entries (8 MiB).
constexpr std::uint32_t kIndexStride = 1024;
constexpr std::uint32_t kMostIndexEntries = 1u << 20;
// Container bytes read at a time: about 70 full chunks, so that a read
// that lands anywhere reads little more than its chunk, and reads in order
// a window at a time.
constexpr std::size_t kChunkWindowBytes = std::size_t{64} << 10;
// The most that a full block of run codes decodes to (767 x 768 / 2): room
// made for a chunk's bytes before it is decoded is no more than this.
constexpr std::uint64_t kFullBlockBytes = 294528;

// Takes the decoder's writes of one chunk. Restart forgets them, for a
// chunk that is decoded again, in order.
class ChunkSink : public ByteSink {
 public:
  virtual void Restart() = 0;
};

// Appends the decoder's writes to a chunk's bytes.
class AppendingSink final : public ChunkSink {
 public:
  explicit AppendingSink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    bytes_.insert(bytes_.end(), data, data + size);
  }
  void Restart() override { bytes_.clear(); }

 private:
  std::vector<std::uint8_t>& bytes_;
};

// Copies the chunk's bytes from `from` to `until` (counted from the chunk's
// start) to `to`, and lets the others go: a chunk too large to keep is read
// this way, holding nothing of its output.
class WindowSink final : public ChunkSink {
 public:
  WindowSink(std::uint64_t from, std::uint64_t until, std::uint8_t* to)
      : from_(from), until_(until), to_(to) {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    const std::uint64_t begin = std::max(at_, from_);
    const std::uint64_t end = std::min(at_ + size, until_);
    if (begin < end) {
      std::memcpy(to_ + (begin - from_), data + (begin - at_), static_cast<std::size_t>(end - begin));
    }
    at_ += size;
  }
  void Restart() override { at_ = 0; }

 private:
  const std::uint64_t from_;
  const std::uint64_t until_;
  std::uint8_t* const to_;
  std::uint64_t at_ = 0;
};

// Where a chunk's bytes lie in the restored file.
struct Span {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool totalRises = true;  // the table's total is `end`, not below `start`
};

class Reader final : public RandomAccess {
 public:
  Reader(File& file, const RandomAccessOptions& options)
      : cacheBytes_(options.CacheBytes != 0 ? options.CacheBytes : kDefaultCacheBytes) {
    container_.file = &file;
  }

  Outcome Open() {
    Outcome opened = restore::OpenContainer(*container_.file, container_);
    if (opened.Ok()) opened = restore::CheckTable(container_);
    if (!opened.Ok()) return opened;
    try {
      alone_ = std::make_unique<CodecContext>();
      inOrder_ = std::make_unique<CodecContext>();
      const std::uint32_t count = container_.header.ChunkCount;
      stride_ = std::max(kIndexStride, count / kMostIndexEntries + 1);
      table_ = std::make_unique<TableCursor>(container_, kIndexStride);
      chunks_ = std::make_unique<ChunkReader>(container_, kChunkWindowBytes);
      // The start of every stride_-th chunk, and the file's size.
      std::uint64_t end = 0;
      for (std::uint32_t i = 0; i < count; ++i) {
        if (i % stride_ == 0) index_.push_back(end);
        ChunkEntry entry;
        if (!table_->Get(i, entry)) return {Failure::ReadContainer, container_.file->LastError()};
        end = std::max<std::uint64_t>(end, entry.RunningTotal);
      }
      size_ = end;
    } catch (const std::bad_alloc&) {
      return Failure::OutOfMemory;
    }
    return {};
  }

  std::uint64_t Size() const override { return size_; }

  Outcome ReadAt(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) override {
    got = 0;
    if (offset >= size_) return {};
    const std::uint64_t stop = std::min<std::uint64_t>(size_, offset + std::min<std::uint64_t>(size, size_));
    auto* to = static_cast<std::uint8_t*>(data);
    try {
      for (std::uint64_t at = offset; at < stop;) {
        std::uint32_t i = 0;
        Span span;
        if (Outcome found = Locate(at, i, span); !found.Ok()) return found;
        const std::uint64_t until = std::min(stop, span.end);
        if (span.end - span.start > cacheBytes_) {
          // Decoded anew for each read, straight into the caller's bytes.
          WindowSink window(at - span.start, until - span.start, to + got);
          if (Outcome decoded = Decode(i, span, window); !decoded.Ok()) return decoded;
        } else {
          const Cached* chunk = nullptr;
          if (Outcome decoded = Chunk(i, span, chunk); !decoded.Ok()) return decoded;
          std::memcpy(to + got, chunk->bytes.data() + (at - span.start),
                      static_cast<std::size_t>(until - at));
        }
        got += static_cast<std::size_t>(until - at);
        at = until;
      }
    } catch (const std::bad_alloc&) {
      return Failure::OutOfMemory;
    }
    return {};
  }

 private:
  struct Cached {
    std::uint32_t chunk = 0;
    Outcome failure;
    std::vector<std::uint8_t> bytes;
  };

  // The chunk whose bytes hold `offset` (below the size): the first whose
  // end is past it, which claims at least that byte. Searched from the
  // last chunk found when `offset` lies at or after that chunk's start and
  // that chunk is not in an earlier group of the index than `offset`, so
  // that reads in order step from chunk to chunk; from the start of the
  // group of the index that holds `offset` otherwise.
  Outcome Locate(std::uint64_t offset, std::uint32_t& chunk, Span& span) {
    const auto group = static_cast<std::uint32_t>(
        std::upper_bound(index_.begin(), index_.end(), offset) - index_.begin() - 1);
    std::uint32_t j = group * stride_;
    std::uint64_t start = index_[group];
    if (located_ && offset >= last_.start && last_.chunk >= j) {
      if (offset < last_.end) {
        chunk = last_.chunk;
        span = Span{last_.start, last_.end, last_.totalRises};
        return {};
      }
      j = last_.chunk + 1;
      start = last_.end;
    }
    ChunkEntry entry;
    for (; j < container_.header.ChunkCount; ++j) {
      if (!table_->Get(j, entry)) return {Failure::ReadContainer, container_.file->LastError()};
      const std::uint64_t end = std::max<std::uint64_t>(start, entry.RunningTotal);
      if (end > offset) {
        chunk = j;
        span = Span{start, end, entry.RunningTotal >= start};
        last_ = {j, start, end, span.totalRises};
        located_ = true;
        return {};
      }
      start = end;
    }
    return Failure::ReadContainer;  // not reached: the size is the last chunk's end
  }

  // Chunk `i`'s bytes, from the cache or decoded now.
  Outcome Chunk(std::uint32_t i, const Span& span, const Cached*& chunk) {
    if (const auto found = where_.find(i); found != where_.end()) {
      cache_.splice(cache_.begin(), cache_, found->second);
      chunk = &*found->second;
      return chunk->failure;
    }
    Cached decoded;
    decoded.chunk = i;
    // What a chunk claims is only a bound on its bytes: room is made for
    // no more than a full block decodes to, and grows with what it does.
    decoded.bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(span.end - span.start, kFullBlockBytes)));
    AppendingSink sink(decoded.bytes);
    decoded.failure = Decode(i, span, sink);
    if (!decoded.failure.Ok()) decoded.bytes.clear();
    Keep(std::move(decoded));
    chunk = &cache_.front();
    return chunk->failure;
  }

  void Keep(Cached&& chunk) {
    held_ += chunk.bytes.size();
    cache_.push_front(std::move(chunk));
    where_[cache_.front().chunk] = cache_.begin();
    while (held_ > cacheBytes_ && cache_.size() > 1) {
      held_ -= cache_.back().bytes.size();
      where_.erase(cache_.back().chunk);
      cache_.pop_back();
    }
  }

  // Decodes chunk `i` into `sink` and checks it as a restore does.
  Outcome Decode(std::uint32_t i, const Span& span, ChunkSink& sink) {
    ChunkRef ref;
    if (!restore::GetChunk(*table_, i, ref)) {
      return {Failure::ReadContainer, container_.file->LastError()};
    }
    const std::uint64_t claim = span.end - span.start;
    ChunkDecode decoded;
    // On its own, unless a block of it names an earlier chunk's string.
    // The context is not emptied between chunks: decoding stops at the
    // first code of a block that names an earlier block's string, before
    // anything of it is written, and every other code it acts on names a
    // byte or a string of its own block, so nothing that earlier chunks
    // left is read (emptying all 4096 entries for each chunk cost more than
    // decoding it).
    ResetByteTotal(*alone_);
    Outcome read = chunks_->Decode(*alone_, ref, sink, claim, decoded, true);
    if (read.Ok() && decoded.namesEarlierStrings) {
      sink.Restart();
      read = DecodeInOrder(i, ref, claim, sink, decoded);
    }
    if (!read.Ok()) return read;
    if (decoded.passedLimit || decoded.written != claim || !span.totalRises) {
      return Failure::Decompress;
    }
    return {};
  }

  // Decodes chunk `i` with the codec state that decoding every chunk before
  // it in order leaves, going on from where the last such decoding stopped.
  Outcome DecodeInOrder(std::uint32_t i, const ChunkRef& ref, std::uint64_t claim, ByteSink& sink,
                        ChunkDecode& decoded) {
    if (inOrderNext_ > i) {
      FreeDictionary(*inOrder_);
      ResetByteTotal(*inOrder_);
      inOrderNext_ = 0;
      inOrderEnd_ = 0;
    }
    NullSink discard;
    const auto fail = [&](Outcome failure) {
      inOrderNext_ = container_.header.ChunkCount;  // start again next time
      return failure;
    };
    for (; inOrderNext_ < i; ++inOrderNext_) {
      ChunkRef earlier;
      if (!restore::GetChunk(*table_, inOrderNext_, earlier)) {
        return fail({Failure::ReadContainer, container_.file->LastError()});
      }
      const std::uint64_t end = std::max<std::uint64_t>(inOrderEnd_, earlier.total);
      ChunkDecode skipped;
      if (Outcome read = chunks_->Decode(*inOrder_, earlier, discard, end - inOrderEnd_, skipped);
          !read.Ok()) {
        return fail(read);
      }
      inOrderEnd_ = end;
    }
    const Outcome read = chunks_->Decode(*inOrder_, ref, sink, claim, decoded);
    if (!read.Ok()) return fail(read);
    inOrderNext_ = i + 1;
    inOrderEnd_ += claim;
    return read;
  }

  restore::OpenedContainer container_;
  const std::size_t cacheBytes_;
  std::unique_ptr<CodecContext> alone_;    // for a chunk on its own
  std::unique_ptr<CodecContext> inOrder_;  // after chunks 0 to inOrderNext_ - 1
  std::uint32_t inOrderNext_ = 0;
  std::uint64_t inOrderEnd_ = 0;  // where chunk inOrderNext_ starts
  std::unique_ptr<TableCursor> table_;
  std::unique_ptr<ChunkReader> chunks_;
  std::uint32_t stride_ = kIndexStride;
  std::vector<std::uint64_t> index_;
  struct Located {
    std::uint32_t chunk = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool totalRises = true;
  };
  Located last_;  // the chunk that Locate found last
  bool located_ = false;
  std::uint64_t size_ = 0;
  std::list<Cached> cache_;  // the most recently used first
  std::unordered_map<std::uint32_t, std::list<Cached>::iterator> where_;
  std::size_t held_ = 0;
};

}  // namespace

Outcome RandomAccess::Open(File& container, std::unique_ptr<RandomAccess>& reader,
                           const RandomAccessOptions& options) {
  std::unique_ptr<Reader> opened;
  try {
    opened = std::make_unique<Reader>(container, options);
  } catch (const std::bad_alloc&) {
    return Failure::OutOfMemory;
  }
  if (Outcome outcome = opened->Open(); !outcome.Ok()) return outcome;
  reader = std::move(opened);
  return {};
}

}  // namespace lzw
