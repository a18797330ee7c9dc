/*
 * Copies dictionary strings between entries that own their bytes, and hands each code to the
 * bit_io.h routines with the one record State() returns, so calls must follow the order of codes
 * in the chunk.
 */
#include "codec/reference/operations.h"

#include <algorithm>
#include <cstdint>

#include "codec/context.h"
#include "codec/reference/bit_io.h"

namespace lzw {

void AppendEntry(DictEntry& target, const DictEntry& source, std::uint8_t byte) {
  // Room is made by source.Length but the copy runs over all of source.Data, so the two must
  // agree. An empty source gives a one-byte string.
  target.Data.resize(static_cast<std::size_t>(source.Length) + 1);
  std::copy(source.Data.begin(), source.Data.end(), target.Data.begin());
  target.Data.back() = byte;
  target.Length = source.Length + 1;
}

void CopyEntry(DictEntry& target, const DictEntry& source) {
  if (source.Length == 0) {
    ClearEntry(target);
    return;
  }
  target.Data.assign(source.Data.begin(), source.Data.end());
  target.Length = source.Length;
}

void SetEntryByte(DictEntry& target, std::uint8_t byte) {
  target.Data.resize(1);
  target.Data[0] = byte;
  target.Length = 1;
}

void WriteCode(std::int32_t code, std::uint8_t* buffer) {
  detail::PutCode(State(), code, buffer);
}

void WriteLastCode(std::int32_t code, std::uint8_t* buffer) {
  detail::PutLastCode(State(), code, buffer);
}

std::int32_t ReadCode(const std::uint8_t* bytes, std::int32_t length) {
  return detail::GetCode(State(), bytes, length);
}

}  // namespace lzw
