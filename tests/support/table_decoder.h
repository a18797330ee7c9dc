// The chunk decoder written out step by step over the table operations
// (ReadCode, WriteEntry, IsKnownCode, AddDecodedEntry), with the same rules
// for damaged data as DecodeChunk. Slow and plain: the decoder tests and the
// fuzzers compare the fast decoder against it.
#ifndef LZWCONV_TESTS_TABLE_DECODER_H
#define LZWCONV_TESTS_TABLE_DECODER_H

#include <cstddef>
#include <cstdint>

#include "codec/decoder.h"
#include "codec/dictionary.h"
#include "codec/stream.h"

namespace lzw::testing {

inline std::uint32_t TableDecodeChunk(const std::uint8_t* bytes, std::int32_t length,
                                      ByteSink& sink) {
  CodecState& s = State();
  CodeDictionary& table = Dictionary();
  s.BytePos = 0;
  std::int32_t hand = ClearCode;
  std::int32_t previous = 0;
  const auto entry = [&](std::int32_t code) -> const DictEntry& {
    return table[static_cast<std::size_t>(code)];
  };
  const auto tooLong = [&](std::int32_t code) {
    return static_cast<std::uint32_t>(entry(code).Length) + 1 > kMaxStringLength;
  };
  for (;;) {
    if (hand == ClearCode || s.BytePos % BlockLength == 0) {
      ResetDictionary();
      const std::int32_t first = ReadCode(bytes, length);
      if (first == EndCode) break;
      WriteEntry(sink, first);
      previous = first;
    } else if (s.NextCode >= kCodeCount - 1) {
      break;
    } else if (IsKnownCode(hand)) {
      if (tooLong(previous)) break;
      WriteEntry(sink, hand);
      AddDecodedEntry(previous, entry(hand).Data[0]);
      previous = hand;
    } else if (hand == s.NextCode && entry(previous).Length > 0) {
      if (tooLong(previous)) break;
      AddDecodedEntry(previous, entry(previous).Data[0]);
      WriteEntry(sink, s.NextCode - 1);
      previous = hand;
    } else {
      break;
    }
    hand = ReadCode(bytes, length);
    if (hand == EndCode || s.BytePos >= length) break;
  }
  return s.ByteTotal;
}

}  // namespace lzw::testing

#endif  // LZWCONV_TESTS_TABLE_DECODER_H
