// The code dictionary and the codec's state record, shared by the chunk
// encoder and the chunk decoder.
//
// A chunk is one LZW code stream: codes of 9 to 12 bits, packed most
// significant bit first, ending with EndCode or, when the encoder's
// dictionary is full, with FillerCode.
//
// A CodeDictionary and a CodecState live in a CodecContext
// (codec/context.h), one per file being coded, with the fast chunk loops'
// own stores.
#ifndef LZWCONV_CODEC_DICTIONARY_H
#define LZWCONV_CODEC_DICTIONARY_H

#include <array>
#include <cstdint>
#include <vector>

namespace lzw {

inline constexpr std::int32_t kCodeCount = 4096;  // codes 0 to 4095
inline constexpr std::int32_t ClearCode = 256;
inline constexpr std::int32_t EndCode = 257;
inline constexpr std::int32_t FirstStringCode = 258;
inline constexpr std::int32_t FillerCode = 512;
// Length of a full block: the longest chunk that EncodeChunk writes, and the
// spacing at which DecodeChunk starts a new block inside a longer chunk.
inline constexpr std::int32_t BlockLength = 929;

// One byte string. The entry owns its buffer; no two entries share bytes.
// Data.size() always equals Length; an empty entry has no buffer.
struct DictEntry {
  std::vector<std::uint8_t> Data;
  std::int32_t Length = 0;
};

// 4096 entries indexed by code: 0-255 the single bytes (after
// ResetDictionary), 256 ClearCode and 257 EndCode (always empty), 258-4095
// the strings added while a block is coded.
using CodeDictionary = std::array<DictEntry, kCodeCount>;

struct CodecState {
  std::int32_t NextCode = 0;    // code that the next added string receives
  std::int32_t CodeWidth = 0;   // bits of the next code written or read
  std::int32_t BitCount = 0;    // pending bits in BitBuffer
  std::uint32_t BitBuffer = 0;  // pending bits are the lowest BitCount, earliest highest
  std::int32_t BytePos = 0;     // next byte of the chunk to store or read
  std::uint32_t ByteTotal = 0;  // bytes taken in (encoding) or written (decoding)
};

// Empties the entry and releases its buffer.
void ClearEntry(DictEntry& entry);

}  // namespace lzw

#endif  // LZWCONV_CODEC_DICTIONARY_H
