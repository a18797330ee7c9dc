// The encoder's index of the chunk's strings, kept beside the table.
#ifndef LZWCONV_CODEC_DETAIL_STRING_INDEX_H
#define LZWCONV_CODEC_DETAIL_STRING_INDEX_H

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "codec/dictionary.h"

namespace lzw::detail {

// The encoder adds codes 258 to 1024 in a chunk; the last add ends it.
constexpr std::int32_t kLastEncodedCode = 1024;
// The strings a chunk adds when it ends at a full dictionary.
constexpr std::uint32_t kFullChunkStrings = kLastEncodedCode - FirstStringCode + 1;

// The strings of the chunk, indexed directly by (prefix code, byte): a
// lookup is one load, with no hash and no probing. A slot holds the string's
// code less its last byte, and 0 when the string is absent, so that the load
// gives the next string's code (the slot plus the byte) whether the string
// is there or not, and the loop that looks it up need not branch on it.
//
// Prefixes stay below 1024, so the table is 512 KiB. It is laid out by byte,
// then prefix, so that the key is the prefix with the byte above it: the byte
// is known before the lookup that gives the prefix, and the row of the next
// lookup is known from the bytes alone. The strings of one byte sit side by
// side, and a source of few byte values keeps its lookups in a few rows,
// which stay in the first-level cache. The table starts as zero pages, of
// which only those that a source's bytes reach become resident. Starting a
// chunk clears only the slots that the last chunk filled.
class StringIndex {
 public:
  static constexpr std::uint32_t kKeys = std::uint32_t{kLastEncodedCode} << 8;

  // The byte above the prefix.
  static std::uint32_t Key(std::uint32_t prefix, std::uint32_t byte) {
    return (byte << 10) | prefix;
  }

  // May throw std::bad_alloc.
  void NewChunk() {
    if (!slots_) {
      // calloc takes a block this large as fresh zero pages from the
      // system, without writing them.
      slots_.reset(static_cast<std::int16_t*>(std::calloc(kKeys, sizeof(std::int16_t))));
      if (!slots_) throw std::bad_alloc();
    }
    for (std::uint32_t k = 0; k < filled_; ++k) slots_[log_[k] >> 12] = 0;
    filled_ = 0;
  }

  // The code of the string (prefix, byte), or -1 when it is absent.
  std::int32_t Find(std::uint32_t prefix, std::uint32_t byte) const {
    const std::int32_t slot = slots_[Key(prefix, byte)];
    return slot != 0 ? slot + static_cast<std::int32_t>(byte) : -1;
  }

  // The chunk loop reaches the table through these plain pointers, which it
  // keeps in registers: its stores could otherwise alias the index's own
  // fields and make it reload them for every source byte. It stores a
  // string's code less its byte at Slots()[key] and, at
  // Log()[code - FirstStringCode], the key (bits 12 up) over the code
  // written just before the add (the low 12 bits); and it reports the
  // strings it added. Log() has room for one entry more than a chunk adds,
  // which the loop may write and never reads.
  std::int16_t* Slots() { return slots_.get(); }
  std::uint32_t* Log() { return log_.data(); }
  void Added(std::uint32_t strings) { filled_ = strings; }

  // Whether the next chunk should be coded by the loop that bets on each
  // lookup missing (see EncodeChunk); the encoder's own record, kept from
  // chunk to chunk of a file.
  bool& MissesMostly() { return missesMostly_; }

 private:
  struct Free {
    void operator()(std::int16_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::int16_t[], Free> slots_;
  // Per string added in this chunk: its key over the code written just
  // before it was added; and the loop's spare entry.
  std::array<std::uint32_t, kFullChunkStrings + 1> log_{};
  std::uint32_t filled_ = 0;
  bool missesMostly_ = false;
};

}  // namespace lzw::detail

#endif  // LZWCONV_CODEC_DETAIL_STRING_INDEX_H
