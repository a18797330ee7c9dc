#include "codec/dictionary.h"

#include <cstdint>

#include "codec/detail/bit_io.h"
#include "codec/detail/decoder_store.h"

namespace lzw {
namespace {
thread_local CodeDictionary tDictionary;
thread_local CodecState tState;
thread_local detail::DecoderStore tStore;
// True while entries 0 to 255 are known to hold their single bytes: set by
// ResetDictionary, cleared by FreeDictionary and by any entry operation on
// one of them, so the chunk loops can skip rewriting them.
thread_local bool tByteCodesSet = false;

void NoteChange(const DictEntry& entry) {
  const auto at = reinterpret_cast<std::uintptr_t>(&entry);
  const auto first = reinterpret_cast<std::uintptr_t>(&tDictionary[0]);
  if (at >= first && at < first + 256 * sizeof(DictEntry)) tByteCodesSet = false;
}
}  // namespace

CodeDictionary& Dictionary() { return tDictionary; }
CodecState& State() { return tState; }

namespace detail {
DecoderStore& Store() { return tStore; }

void ForgetSlices() {
  for (int b = 0; b < 2; ++b) {
    std::vector<std::uint8_t>().swap(tStore.output[b]);
    tStore.endCode[b] = FirstStringCode;
  }
  tStore.current = 0;
  tStore.slices.fill(SliceRef{});
  tStore.ForgetByteCodes();
  std::vector<std::uint8_t>().swap(tStore.input);
}

void ResetDictionary(CodecState& state) {
  if (!tByteCodesSet) lzw::ResetDictionary();
  ResetCodes(state);
}
}  // namespace detail

void ResetByteTotal() { tState.ByteTotal = 0; }

void ResetDictionary() {
  for (std::int32_t code = 0; code < 256; ++code) {
    SetEntryByte(tDictionary[code], static_cast<std::uint8_t>(code));
  }
  tByteCodesSet = true;
  detail::ResetCodes(tState);
}

void FreeDictionary() {
  for (DictEntry& entry : tDictionary) ClearEntry(entry);
  tByteCodesSet = false;
  detail::ForgetSlices();
}

void AppendEntry(DictEntry& target, const DictEntry& source, std::uint8_t byte) {
  NoteChange(target);
  target.Data.resize(static_cast<std::size_t>(source.Length) + 1);
  std::copy(source.Data.begin(), source.Data.end(), target.Data.begin());
  target.Data.back() = byte;
  target.Length = source.Length + 1;
}

void CopyEntry(DictEntry& target, const DictEntry& source) {
  NoteChange(target);
  if (source.Length == 0) {
    ClearEntry(target);
    return;
  }
  target.Data.assign(source.Data.begin(), source.Data.end());
  target.Length = source.Length;
}

void SetEntryByte(DictEntry& target, std::uint8_t byte) {
  NoteChange(target);
  target.Data.resize(1);
  target.Data[0] = byte;
  target.Length = 1;
}

void ClearEntry(DictEntry& entry) {
  NoteChange(entry);
  std::vector<std::uint8_t>().swap(entry.Data);
  entry.Length = 0;
}

void WriteCode(std::int32_t code, std::uint8_t* buffer) {
  detail::PutCode(tState, code, buffer);
}

void WriteLastCode(std::int32_t code, std::uint8_t* buffer) {
  detail::PutLastCode(tState, code, buffer);
}

std::int32_t ReadCode(const std::uint8_t* bytes, std::int32_t length) {
  return detail::GetCode(tState, bytes, length);
}

}  // namespace lzw
