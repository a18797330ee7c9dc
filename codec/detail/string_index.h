// The encoder's index of the chunk's strings, kept beside the table.
#ifndef LZWCONV_CODEC_DETAIL_STRING_INDEX_H
#define LZWCONV_CODEC_DETAIL_STRING_INDEX_H

#include <array>
#include <cstdint>
#include <vector>

#include "codec/dictionary.h"

namespace lzw::detail {

// The encoder adds codes 258 to 1024 in a chunk; the last add ends it.
constexpr std::int32_t kLastEncodedCode = 1024;

// The codes of the chunk's strings, indexed directly by (prefix code, byte):
// a lookup is one load, with no hash and no probing, and 0 (never a string
// code) marks a string that is absent. Prefixes stay below 1024, so the table
// is 512 KiB. It is laid out by byte, then prefix, so that the key is the
// prefix with the byte above it: the byte is known before the lookup that
// gives the prefix, and the next key then costs one instruction. The strings
// of one byte sit side by side (consecutive codes of a run share cache
// lines, and text uses few bytes). Starting a chunk clears only the slots
// that the last chunk filled.
class StringIndex {
 public:
  static constexpr std::uint32_t kKeys = std::uint32_t{kLastEncodedCode} << 8;

  // The byte above the prefix.
  static std::uint32_t Key(std::int32_t prefix, std::uint8_t byte) {
    return (std::uint32_t{byte} << 10) | static_cast<std::uint32_t>(prefix);
  }

  void NewChunk() {
    if (codes_.empty()) codes_.assign(kKeys, 0);
    for (std::uint32_t k = 0; k < filled_; ++k) codes_[log_[k] >> 12] = 0;
    filled_ = 0;
  }

  // The code of `key`, or -1 when it is absent.
  std::int32_t Find(std::uint32_t key) const {
    const std::uint16_t code = codes_[key];
    return code != 0 ? code : -1;
  }

  // The chunk loop reaches the table through these plain pointers, which it
  // keeps in registers: its stores could otherwise alias the index's own
  // fields and make it reload them for every source byte. It stores a
  // string's code at Codes()[key] and, at Log()[code - FirstStringCode],
  // the key (bits 12 up) over the code written just before the add (the
  // low 12 bits); and it reports the codes it added.
  std::uint16_t* Codes() { return codes_.data(); }
  std::uint32_t* Log() { return log_.data(); }
  void Added(std::int32_t nextCode) {
    filled_ = static_cast<std::uint32_t>(nextCode - FirstStringCode);
  }

 private:
  std::vector<std::uint16_t> codes_;
  // Per code added in this chunk, 258 to 1024: its key over the code
  // written just before it was added.
  std::array<std::uint32_t, kLastEncodedCode - FirstStringCode + 1> log_{};
  std::uint32_t filled_ = 0;
};

}  // namespace lzw::detail

#endif  // LZWCONV_CODEC_DETAIL_STRING_INDEX_H
