// A chunk table kept compact in memory: the one that compression builds until
// it writes it at the end of the container, and the one that a restore from a
// stream builds until the container's own comes at its end.
#ifndef LZWCONV_CONTAINER_FORMAT_CHUNK_TABLE_H
#define LZWCONV_CONTAINER_FORMAT_CHUNK_TABLE_H

#include <cstddef>
#include <cstdint>
#include <deque>

#include "codec/dictionary.h"
#include "container/format/format.h"

namespace lzw {

// The chunk table, kept compact until it is written at the end: per chunk,
// the growth of the running total (a varint, with a mark for a chunk whose
// length is not BlockLength, whose length follows as another varint). Every
// chunk but the last is a full one, so a chunk takes 2 bytes for data that
// does not compress (the most chunks a source can have) and at most 3 for
// any other, instead of 8: a source of 4 GiB needs at most about 11 MiB.
// The offsets follow from the lengths.
class ChunkTable {
 public:
  void Append(std::uint32_t length, std::uint32_t runningTotal) {
    const std::uint32_t growth = runningTotal - lastTotal_;
    const bool full = length == static_cast<std::uint32_t>(BlockLength);
    PutVarint((std::uint64_t{growth} << 1) | (full ? 0u : 1u));
    if (!full) PutVarint(length);
    lastTotal_ = runningTotal;
    ++count_;
  }
  std::size_t size() const { return count_; }

  // The chunks in order, one at a time.
  class Cursor {
   public:
    explicit Cursor(const ChunkTable& table) : table_(table) {}
    // The next chunk; false after the last.
    bool Next(std::uint32_t& offset, std::uint32_t& length, std::uint32_t& runningTotal) {
      if (index_ == table_.count_) return false;
      const std::uint64_t word = table_.GetVarint(at_);
      length = (word & 1u) != 0 ? static_cast<std::uint32_t>(table_.GetVarint(at_)) : BlockLength;
      total_ += static_cast<std::uint32_t>(word >> 1);
      offset = offset_;
      runningTotal = total_;
      offset_ += length;
      ++index_;
      return true;
    }

   private:
    const ChunkTable& table_;
    std::size_t at_ = 0;
    std::size_t index_ = 0;
    std::uint32_t offset_ = kFirstChunkOffset;
    std::uint32_t total_ = 0;
  };

  // Hands each entry, in order, to `visit`, as the container stores it: the
  // last with one taken off its running total.
  template <typename Visit>
  void ForEach(Visit visit) const {
    Cursor cursor(*this);
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t total = 0;
    for (std::size_t i = 1; cursor.Next(offset, length, total); ++i) {
      visit(ChunkEntry{offset, i == count_ ? total - 1 : total});
    }
  }

 private:
  void PutVarint(std::uint64_t value) {
    while (value >= 0x80) {
      bytes_.push_back(static_cast<std::uint8_t>(value | 0x80));
      value >>= 7;
    }
    bytes_.push_back(static_cast<std::uint8_t>(value));
  }
  std::uint64_t GetVarint(std::size_t& at) const {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = bytes_[at++];
      value |= std::uint64_t{b & 0x7Fu} << shift;
      if (b < 0x80) return value;
    }
  }

  std::deque<std::uint8_t> bytes_;  // grows by blocks, never by copying
  std::size_t count_ = 0;
  std::uint32_t lastTotal_ = 0;
};

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_FORMAT_CHUNK_TABLE_H
