// The plain operations that the reference codec (codec/reference/reference.h)
// is written over, and that the tests build chunks with: entry operations on
// the table's strings, and the code stream's packing of codes into bytes on
// the record of DefaultCodecContext(). The fast chunk loops use none of them.
#ifndef LZWCONV_CODEC_REFERENCE_OPERATIONS_H
#define LZWCONV_CODEC_REFERENCE_OPERATIONS_H

#include <cstdint>

#include "codec/dictionary.h"

namespace lzw {

// Entry operations. Target and source are always different entries.
void AppendEntry(DictEntry& target, const DictEntry& source, std::uint8_t byte);
void CopyEntry(DictEntry& target, const DictEntry& source);
void SetEntryByte(DictEntry& target, std::uint8_t byte);

// Code stream operations on the CodecState of DefaultCodecContext().
// Appends `code` in CodeWidth bits, storing whole bytes at BytePos onward.
// Exactly 8 pending bits stay pending until the next code.
void WriteCode(std::int32_t code, std::uint8_t* buffer);
// WriteCode, then stores the 1 to 8 pending bits in the top of a final byte.
void WriteLastCode(std::int32_t code, std::uint8_t* buffer);
// The next CodeWidth-bit code of the chunk `bytes[0, length)`, or EndCode,
// with nothing changed, when a byte is needed and none is left.
std::int32_t ReadCode(const std::uint8_t* bytes, std::int32_t length);

}  // namespace lzw

#endif  // LZWCONV_CODEC_REFERENCE_OPERATIONS_H
