// The codec written out plainly over the table operations, step by step as
// the format defines it: the encoder's search of the table and the decoder's
// table entries, and a chunk encoder and a chunk decoder built from them and
// from the plain operations of codec/reference/operations.h.
//
// Slow, and not part of the converter: the tests and the fuzzers compare
// EncodeChunk and DecodeChunk with these, chunk by chunk and bit for bit.
// They work on Dictionary() and State(), those of DefaultCodecContext(),
// never on the fast loops' own index and store, so a file is coded either by
// these or by EncodeChunk and DecodeChunk throughout, with FreeDictionary
// between files.
#ifndef LZWCONV_CODEC_REFERENCE_REFERENCE_H
#define LZWCONV_CODEC_REFERENCE_REFERENCE_H

#include <cstdint>

#include "codec/dictionary.h"
#include "codec/stream.h"

namespace lzw {

// The encoder's table operations.
//
// The code of the string `s` among codes 0 to NextCode - 1 (256 and 257
// skipped), the lowest first; -1 when it is absent.
std::int32_t FindString(const DictEntry& s);
bool IsInDictionary(const DictEntry& s);
// Stores `s` as NextCode, advances NextCode, and widens CodeWidth when
// NextCode passes a power of two (at 513 and at 1025).
void AddEncodedEntry(const DictEntry& s);

// The decoder's table operations.
//
// Writes the entry of `code` in one write and adds its Length to ByteTotal.
void WriteEntry(ByteSink& destination, std::int32_t code);
bool IsKnownCode(std::int32_t code);
// Stores previous's string followed by `byte` as NextCode, advances NextCode,
// and widens CodeWidth when NextCode reaches a power of two.
void AddDecodedEntry(std::int32_t previous, std::uint8_t byte);

// EncodeChunk by the table search: the same chunk, length and total.
std::uint32_t ReferenceEncodeChunk(std::uint8_t* buffer, std::int32_t& length,
                                   ByteSource& source);

// DecodeChunk by the table entries, with the same rules for damaged data:
// the same bytes written and the same total.
std::uint32_t ReferenceDecodeChunk(const std::uint8_t* bytes, std::int32_t length,
                                   ByteSink& destination);

}  // namespace lzw

#endif  // LZWCONV_CODEC_REFERENCE_REFERENCE_H
