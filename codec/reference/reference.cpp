/*
 * Encodes and decodes one chunk at a time by keeping whole strings in the shared table and
 * advancing the shared State() record. The encoder grows a string until the table lacks it, writes
 * the code of the part that was found, and stores the longer string. The decoder rebuilds the same
 * entries from each pair of neighbouring codes, one code later than the encoder. Each chunk starts
 * with ResetDictionary, while ByteTotal runs on from chunk to chunk.
 */
#include "codec/reference/reference.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

#include "codec/context.h"
#include "codec/decoder.h"
#include "codec/reference/operations.h"

namespace lzw {

std::int32_t FindString(const DictEntry& s) {
  const CodeDictionary& table = Dictionary();
  const std::int32_t next = State().NextCode;
  for (std::int32_t code = 0; code < next && code < kCodeCount; ++code) {
    if (code == ClearCode || code == EndCode) continue;
    const DictEntry& entry = table[code];
    // Lengths are compared first, so std::equal does not run past the end of s.Data.
    if (entry.Length == s.Length &&
        std::equal(entry.Data.begin(), entry.Data.end(), s.Data.begin())) {
      return code;
    }
  }
  return -1;
}

bool IsInDictionary(const DictEntry& s) { return FindString(s) >= 0; }

void AddEncodedEntry(const DictEntry& s) {
  CodecState& state = State();
  assert(state.NextCode >= FirstStringCode && state.NextCode < kCodeCount);
  CopyEntry(Dictionary()[state.NextCode], s);
  ++state.NextCode;
  if ((1 << state.CodeWidth) < state.NextCode) ++state.CodeWidth;
}

void WriteEntry(ByteSink& destination, std::int32_t code) {
  const DictEntry& entry = Dictionary()[code];
  if (entry.Length > 0) {
    destination.Write(entry.Data.data(), static_cast<std::size_t>(entry.Length));
  }
  State().ByteTotal += static_cast<std::uint32_t>(entry.Length);
}

// ClearCode and EndCode also lie below NextCode and pass; the decode loop deals with both before
// asking.
bool IsKnownCode(std::int32_t code) { return code < State().NextCode; }

void AddDecodedEntry(std::int32_t previous, std::uint8_t byte) {
  CodecState& state = State();
  CodeDictionary& table = Dictionary();
  AppendEntry(table[state.NextCode], table[previous], byte);
  ++state.NextCode;
  // Tests for equality where AddEncodedEntry tests for less, because the decoder is one entry
  // behind: when the encoder's NextCode is 513 and it writes 10 bits, NextCode here is 512.
  if ((1 << state.CodeWidth) == state.NextCode) ++state.CodeWidth;
}

std::uint32_t ReferenceEncodeChunk(std::uint8_t* buffer, std::int32_t& length,
                                   ByteSource& source) {
  CodecState& s = State();
  DictEntry current;
  DictEntry candidate;
  s.BytePos = 0;
  ResetDictionary();
  for (;;) {
    const int byte = source.ReadByte();
    if (byte < 0) {
      if (current.Length > 0) WriteCode(FindString(current), buffer);
      WriteLastCode(EndCode, buffer);
      break;
    }
    ++s.ByteTotal;
    AppendEntry(candidate, current, static_cast<std::uint8_t>(byte));
    if (IsInDictionary(candidate)) {
      CopyEntry(current, candidate);
    } else {
      WriteCode(FindString(current), buffer);
      AddEncodedEntry(candidate);
      SetEntryByte(current, static_cast<std::uint8_t>(byte));
    }
    if (s.NextCode > 1024) {  // full: the byte read last opens the next chunk
      // The code just written covers everything before this byte, so current, now that byte alone,
      // can be dropped without losing input.
      source.PushBack();
      --s.ByteTotal;
      WriteLastCode(FillerCode, buffer);
      break;
    }
  }
  ClearEntry(current);
  ClearEntry(candidate);
  length = s.BytePos;
  return s.ByteTotal;
}

std::uint32_t ReferenceDecodeChunk(const std::uint8_t* bytes, std::int32_t length,
                                   ByteSink& destination) {
  CodecState& s = State();
  const CodeDictionary& table = Dictionary();
  s.BytePos = 0;
  std::int32_t codeRead = ClearCode;
  std::int32_t previous = 0;
  const auto entry = [&](std::int32_t code) -> const DictEntry& {
    return table[static_cast<std::size_t>(code)];
  };
  const auto tooLong = [&](std::int32_t code) {
    return static_cast<std::uint32_t>(entry(code).Length) + 1 > kMaxStringLength;
  };
  for (;;) {
    if (codeRead == ClearCode || s.BytePos % BlockLength == 0) {
      ResetDictionary();
      const std::int32_t first = ReadCode(bytes, length);
      if (first == EndCode) break;
      WriteEntry(destination, first);
      previous = first;
    } else if (s.NextCode >= kCodeCount - 1) {
      break;  // damaged: the block is full
    } else if (IsKnownCode(codeRead)) {
      if (tooLong(previous)) break;
      WriteEntry(destination, codeRead);
      AddDecodedEntry(previous, entry(codeRead).Data[0]);
      previous = codeRead;
    } else if (codeRead == s.NextCode && entry(previous).Length > 0) {
      if (tooLong(previous)) break;
      // The encoder used the entry it had just added, so the string starts and ends with
      // previous's first byte. For "aaa" the codes are 97, 258: 258 is still unknown here and
      // becomes "a" plus "a".
      AddDecodedEntry(previous, entry(previous).Data[0]);
      WriteEntry(destination, s.NextCode - 1);
      previous = codeRead;
    } else {
      break;  // damaged: above NextCode, or no previous string to extend
    }
    codeRead = ReadCode(bytes, length);
    // The last byte holds only bits of the closing code, so a code that reaches it carries no
    // data.
    if (codeRead == EndCode || s.BytePos >= length) break;
  }
  return s.ByteTotal;
}

}  // namespace lzw
