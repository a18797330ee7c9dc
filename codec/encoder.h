// The chunk encoder: compresses the next stretch of a source into one chunk.
#ifndef LZWCONV_CODEC_ENCODER_H
#define LZWCONV_CODEC_ENCODER_H

#include <cstdint>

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
// the table, so each source byte costs one lookup. The chunks are those of a
// search over the table's strings, to the bit; the encoder keeps its strings
// as those links and does not copy them into the table's string entries.
std::uint32_t EncodeChunk(std::uint8_t* buffer, std::int32_t& length,
                          ByteSource& source);

// The table operations of the encoder, over Dictionary() and State(): the
// plain definitions that EncodeChunk's index answers the same as.
//
// The code of the string `s` among codes 0 to NextCode - 1 (256 and 257
// skipped), the lowest first; -1 when it is absent.
std::int32_t FindString(const DictEntry& s);
bool IsInDictionary(const DictEntry& s);
// Stores `s` as NextCode, advances NextCode, and widens CodeWidth when
// NextCode passes a power of two (at 513 and at 1025).
void AddEncodedEntry(const DictEntry& s);

}  // namespace lzw

#endif  // LZWCONV_CODEC_ENCODER_H
