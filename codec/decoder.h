// The chunk decoder: turns the bytes of one chunk back into source bytes.
#ifndef LZWCONV_CODEC_DECODER_H
#define LZWCONV_CODEC_DECODER_H

#include <cstdint>

#include "codec/dictionary.h"
#include "codec/stream.h"

namespace lzw {

// Decodes the chunk `bytes[0, length)` and writes the bytes it stands for to
// `destination`, in runs of at most one block's output (one write per block,
// not per code). Returns ByteTotal: the bytes written since ResetByteTotal,
// over all chunks of the file, counted whether or not the sink stored them.
//
// A block starts at the start of the chunk, after a ClearCode, and at every
// step that begins at a multiple of BlockLength; the first code of a block is
// written whatever its entry holds, including a string that an earlier block
// of the file left in it. The chunk ends at EndCode, where its bytes run out,
// or at a code whose reading took its last byte (never acted on, unless it is
// a block's first).
//
// Damaged data ends the chunk at the damaged code, with nothing read or
// written outside the chunk and the decoder's own buffers: a code above
// NextCode, a code that needs the first byte of an empty previous string, a
// block that would add code 4095 (whose add would widen codes past 12 bits),
// or a string longer than kMaxStringLength. The caller finds the shortfall by
// comparing totals.
std::uint32_t DecodeChunk(const std::uint8_t* bytes, std::int32_t length,
                          ByteSink& destination);

// DecodeChunk, telling also whether the chunk's output depends on what was
// decoded before it: `namesEarlierStrings` becomes true when the first code of
// one of its blocks is a string code (258 and up), whose string is whatever an
// earlier block of the file last made under that code. Otherwise it becomes
// false, and the output and the total's increase depend on the chunk's bytes
// alone, so that any thread can decode the chunk with its own state.
std::uint32_t DecodeChunk(const std::uint8_t* bytes, std::int32_t length,
                          ByteSink& destination, bool& namesEarlierStrings);

// Longest string the decoder makes. A well-formed block of at most 929 bytes
// makes strings of at most 826 bytes; only a chain of blocks whose first codes
// name earlier blocks' strings grows them further.
inline constexpr std::uint32_t kMaxStringLength = 4096;

}  // namespace lzw

#endif  // LZWCONV_CODEC_DECODER_H
