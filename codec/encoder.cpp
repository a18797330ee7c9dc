#include "codec/encoder.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "codec/detail/bit_io.h"

namespace lzw {
namespace {

// The encoder adds codes 258 to 1024 in a chunk; the last add ends it.
constexpr std::int32_t kLastEncodedCode = 1024;

// Open addressing over (prefix code << 8 | byte) keys. A slot belongs to the
// current chunk only while its stamp equals the chunk's stamp, so starting a
// chunk costs no clearing. 4096 slots keep the load below one fifth.
class StringIndex {
 public:
  static constexpr std::uint32_t kSlots = 4096;

  void NewChunk() {
    if (++stamp_ == 0) {  // wrapped after 2^32 chunks: clear for real
      slots_.fill(Slot{});
      stamp_ = 1;
    }
  }

  // The code of `key`, or -1 with `slot` set to where it would go.
  std::int32_t Find(std::uint32_t key, std::uint32_t& slot) const {
    std::uint32_t i = Hash(key);
    while (slots_[i].stamp == stamp_) {
      if (slots_[i].key == key) return slots_[i].code;
      i = (i + 1) & (kSlots - 1);
    }
    slot = i;
    return -1;
  }

  void Insert(std::uint32_t slot, std::uint32_t key, std::int32_t code) {
    slots_[slot] = Slot{stamp_, key, static_cast<std::int32_t>(code)};
  }

 private:
  struct Slot {
    std::uint32_t stamp = 0;
    std::uint32_t key = 0;
    std::int32_t code = 0;
  };
  static std::uint32_t Hash(std::uint32_t key) {
    return (key * 2654435761u) >> (32 - 12);
  }
  std::array<Slot, kSlots> slots_{};
  std::uint32_t stamp_ = 0;
};

thread_local StringIndex tIndex;

}  // namespace

std::uint32_t EncodeChunk(std::uint8_t* buffer, std::int32_t& length,
                          ByteSource& source) {
  CodecState& shared = State();
  shared.BytePos = 0;
  ResetDictionary();
  tIndex.NewChunk();

  CodecState s = shared;  // kept in registers through the loop
  std::int32_t current = -1;  // code of the current string; -1 while empty
  for (;;) {
    const int byte = source.ReadByte();
    if (byte < 0) {
      if (current >= 0) detail::PutCode(s, current, buffer);
      detail::PutLastCode(s, EndCode, buffer);
      break;
    }
    ++s.ByteTotal;
    if (current < 0) {  // a one-byte string is always in the dictionary
      current = byte;
      continue;
    }
    const std::uint32_t key =
        (static_cast<std::uint32_t>(current) << 8) | static_cast<std::uint32_t>(byte);
    std::uint32_t slot = 0;
    const std::int32_t found = tIndex.Find(key, slot);
    if (found >= 0) {
      current = found;
      continue;
    }
    detail::PutCode(s, current, buffer);
    tIndex.Insert(slot, key, s.NextCode);
    ++s.NextCode;
    if ((1 << s.CodeWidth) < s.NextCode) ++s.CodeWidth;
    current = byte;
    if (s.NextCode > kLastEncodedCode) {
      source.PushBack();
      --s.ByteTotal;
      detail::PutLastCode(s, FillerCode, buffer);
      break;
    }
  }
  shared = s;
  length = s.BytePos;
  return s.ByteTotal;
}

std::int32_t FindString(const DictEntry& s) {
  const CodeDictionary& table = Dictionary();
  const std::int32_t next = State().NextCode;
  for (std::int32_t code = 0; code < next && code < kCodeCount; ++code) {
    if (code == ClearCode || code == EndCode) continue;
    const DictEntry& entry = table[code];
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

}  // namespace lzw
