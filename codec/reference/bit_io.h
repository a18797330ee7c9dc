// The code stream operations on a CodecState given to them: the bodies of
// WriteCode, WriteLastCode and ReadCode (codec/reference/operations.h), with
// which the reference codec and the tests write and read codes one at a
// time. The fast chunk loops do not use them: the encoder packs its codes
// from its log (CodeWriter in codec/encoder.cpp), and the decoder reads
// them by bit position (PeekBits in codec/decoder.cpp).
#ifndef LZWCONV_CODEC_REFERENCE_BIT_IO_H
#define LZWCONV_CODEC_REFERENCE_BIT_IO_H

#include <cstdint>

#include "codec/dictionary.h"

namespace lzw::detail {

inline void PutCode(CodecState& s, std::int32_t code, std::uint8_t* buffer) {
  s.BitBuffer = (s.BitBuffer << s.CodeWidth) | static_cast<std::uint32_t>(code);
  s.BitCount += s.CodeWidth;
  while (s.BitCount > 8) {
    s.BitCount -= 8;
    buffer[s.BytePos++] = static_cast<std::uint8_t>(s.BitBuffer >> s.BitCount);
  }
}

inline void PutLastCode(CodecState& s, std::int32_t code, std::uint8_t* buffer) {
  PutCode(s, code, buffer);
  if (s.BitCount > 0) {
    buffer[s.BytePos++] =
        static_cast<std::uint8_t>((s.BitBuffer & 0xFFu) << (8 - s.BitCount));
  }
}

inline std::int32_t GetCode(CodecState& s, const std::uint8_t* bytes,
                            std::int32_t length) {
  while (s.BitCount < s.CodeWidth) {
    if (s.BytePos >= length) return EndCode;
    s.BitBuffer = (s.BitBuffer << 8) | bytes[s.BytePos++];
    s.BitCount += 8;
  }
  s.BitCount -= s.CodeWidth;
  return static_cast<std::int32_t>((s.BitBuffer >> s.BitCount) &
                                   ((1u << s.CodeWidth) - 1u));
}

}  // namespace lzw::detail

#endif  // LZWCONV_CODEC_REFERENCE_BIT_IO_H
