// Where a chunk ends, found from its code stream alone: for readers that
// meet chunks back to back without their table (a restore from a stream, a
// salvage of a damaged container).
#ifndef LZWCONV_CONTAINER_RESTORE_CHUNK_END_H
#define LZWCONV_CONTAINER_RESTORE_CHUNK_END_H

#include <cstdint>

#include "codec/dictionary.h"

namespace lzw::restore {

struct ChunkEnd {
  // The chunk's bytes: up to the byte that holds the last bit of its last
  // code, from 1 to the bytes the decoder was given.
  std::uint32_t length = 0;
  // The bit, from the chunk's first, just past its last code.
  std::uint64_t endBit = 0;
  // Its last code is EndCode: the chunk ended where its writer ended it.
  bool endCode = false;
};

// The end of the chunk whose bytes `bytes[0, length)` begin with, once
// DecodeChunkWithin has stopped in them and left `state` (the bytes may go
// on past the chunk: the next chunk begins on the byte after its end).
//
// A chunk ends where the decoder stopped, but for one case: a chunk that
// the encoder ended when its next code was 512 holds a 9-bit end code,
// which the decoder reads at 10 bits (with a bit of the next chunk, or,
// cut short, not at all). No valid 10-bit code at that point begins with
// the 9 bits of 257.
ChunkEnd FindChunkEnd(const std::uint8_t* bytes, std::uint32_t length, const CodecState& state);

// The `count` bits (at most 32) from bit `bit` of `bytes` on, most
// significant first, as the codes are packed. The bits must lie within the
// bytes.
std::uint32_t CodeBits(const std::uint8_t* bytes, std::uint64_t bit, std::uint32_t count);

}  // namespace lzw::restore

#endif  // LZWCONV_CONTAINER_RESTORE_CHUNK_END_H
