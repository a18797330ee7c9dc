// The chunk encoder: compresses the next stretch of a source into one chunk.
#ifndef LZWCONV_CODEC_ENCODER_H
#define LZWCONV_CODEC_ENCODER_H

#include <cstdint>

#include "codec/context.h"
#include "codec/dictionary.h"
#include "codec/stream.h"

namespace lzw {

// Encodes source bytes from the source's current position into `buffer`,
// which must hold at least BlockLength (929) bytes, with a dictionary started
// afresh. The chunk ends at the end of the source, with EndCode, or as soon as
// code 1024 has been added, with FillerCode; then the byte that no longer fit
// is pushed back into the source and opens the next chunk. Stores the chunk's
// length in `length` (its value on entry is not read) and returns ByteTotal:
// the source bytes taken in since ResetByteTotal, over all chunks of the file.
//
// Strings are found through an index of (prefix code, byte) kept beside
// the table, so each source byte costs one lookup. The chunks are those of
// the plain search over the table's strings (ReferenceEncodeChunk in
// codec/reference/reference.h), to the bit; the encoder keeps its strings as
// those links and does not copy them into the table's entries.
//
// It works on `context`'s record and index, and leaves its table as it is.
std::uint32_t EncodeChunk(CodecContext& context, std::uint8_t* buffer, std::int32_t& length,
                          ByteSource& source);

// EncodeChunk on DefaultCodecContext().
std::uint32_t EncodeChunk(std::uint8_t* buffer, std::int32_t& length, ByteSource& source);

}  // namespace lzw

#endif  // LZWCONV_CODEC_ENCODER_H
