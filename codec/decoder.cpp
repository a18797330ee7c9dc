#include "codec/decoder.h"

#include <algorithm>
#include <cstring>

#include "codec/detail/bit_io.h"
#include "codec/detail/decoder_store.h"

namespace lzw {
namespace {

using detail::DecoderStore;
using detail::kInTable;
using detail::SliceRef;

// Adding this code would widen codes past 12 bits.
constexpr std::int32_t kNoMoreCodes = kCodeCount - 1;

// The output of the block in progress: a buffer of the store that grows as
// needed, and the strings of the block's codes as slices of it.
class BlockOutput {
 public:
  explicit BlockOutput(DecoderStore& store) : store_(store) {}

  // Starts a block in the buffer that the block before last used, first
  // copying into the table the strings that still live only there.
  void Start() {
    const int reused = 1 - store_.current;
    const std::int32_t from = store_.endCode[store_.current];
    const std::int32_t to = store_.endCode[reused];
    CodeDictionary& table = Dictionary();
    const std::vector<std::uint8_t>& old = store_.output[reused];
    for (std::int32_t code = from; code < to; ++code) {
      SliceRef& ref = store_.slices[code];
      if (ref.buffer != reused) continue;
      DictEntry& entry = table[code];
      entry.Data.assign(old.begin() + ref.offset, old.begin() + ref.offset + ref.length);
      entry.Length = static_cast<std::int32_t>(ref.length);
      ref.buffer = kInTable;
    }
    store_.current = reused;
    buffer_ = &store_.output[reused];
    used_ = 0;
  }

  // Writes the block's output and records which codes its buffer holds.
  void Finish(std::int32_t nextCode, ByteSink& destination) {
    if (used_ > 0) destination.Write(buffer_->data(), used_);
    store_.endCode[store_.current] = nextCode;
  }

  // Room for `size` more bytes at Used().
  std::uint8_t* Reserve(std::uint32_t size) {
    const std::size_t needed = static_cast<std::size_t>(used_) + size;
    if (needed > buffer_->size()) {
      buffer_->resize(std::max<std::size_t>(needed, buffer_->size() * 2 + 4096));
    }
    return buffer_->data() + used_;
  }
  std::uint8_t* At(std::uint32_t offset) { return buffer_->data() + offset; }
  std::uint32_t Used() const { return used_; }
  void Commit(std::uint32_t size) { used_ += size; }

  // Copies the string of `code` to the end of the output, as a block's first
  // code does: from the other buffer or the table, whatever an earlier block
  // left there. Returns its length (0 for an entry that holds nothing).
  std::uint32_t AppendStale(std::int32_t code) {
    if (code < 256) {
      *Reserve(1) = static_cast<std::uint8_t>(code);
      Commit(1);
      return 1;
    }
    const SliceRef ref = store_.slices[code];
    const std::uint8_t* from = nullptr;
    std::uint32_t size = 0;
    if (ref.buffer == kInTable) {
      const DictEntry& entry = Dictionary()[code];
      from = entry.Data.data();
      size = static_cast<std::uint32_t>(entry.Length);
    } else {
      from = store_.output[ref.buffer].data() + ref.offset;
      size = ref.length;
    }
    if (size > 0) std::memcpy(Reserve(size), from, size);
    Commit(size);
    return size;
  }

 private:
  DecoderStore& store_;
  std::vector<std::uint8_t>* buffer_ = nullptr;
  std::uint32_t used_ = 0;
};

}  // namespace

std::uint32_t DecodeChunk(const std::uint8_t* bytes, std::int32_t length,
                          ByteSink& destination) {
  bool namesEarlierStrings = false;
  return DecodeChunk(bytes, length, destination, namesEarlierStrings);
}

std::uint32_t DecodeChunk(const std::uint8_t* bytes, std::int32_t length,
                          ByteSink& destination, bool& namesEarlierStrings) {
  namesEarlierStrings = false;
  CodecState& shared = State();
  shared.BytePos = 0;
  DecoderStore& store = detail::Store();
  BlockOutput out(store);
  CodecState s = shared;  // kept in registers through the loop

  bool inBlock = false;
  std::uint32_t previousAt = 0;   // where the previous code's output starts
  std::uint32_t previousSize = 0;  // and its length
  std::int32_t hand = ClearCode;
  for (;;) {
    if (hand == ClearCode || s.BytePos % BlockLength == 0) {
      if (inBlock) out.Finish(s.NextCode, destination);
      ResetDictionary();
      detail::ResetCodes(s);
      out.Start();
      inBlock = true;
      const std::int32_t first = detail::GetCode(s, bytes, length);
      if (first == EndCode) break;
      if (first >= FirstStringCode) namesEarlierStrings = true;
      previousAt = out.Used();
      previousSize = out.AppendStale(first);
      s.ByteTotal += previousSize;
    } else if (s.NextCode >= kNoMoreCodes) {
      break;  // damaged: the block is full
    } else if (hand < s.NextCode) {
      // A byte code, or a string made in this block, so a slice of this
      // block's buffer.
      const std::uint32_t size = previousSize + 1;
      if (size > kMaxStringLength) break;
      const std::uint32_t at = out.Used();
      std::uint32_t codeSize = 1;
      if (hand < 256) {
        *out.Reserve(1) = static_cast<std::uint8_t>(hand);
      } else {
        const SliceRef ref = store.slices[hand];
        codeSize = ref.length;
        std::uint8_t* to = out.Reserve(codeSize);
        std::memcpy(to, out.At(ref.offset), codeSize);
      }
      out.Commit(codeSize);
      // previous's string and the first byte of this one, which follows it.
      store.slices[s.NextCode] =
          SliceRef{previousAt, size, static_cast<std::int8_t>(store.current)};
      ++s.NextCode;
      if ((1 << s.CodeWidth) == s.NextCode) ++s.CodeWidth;
      previousAt = at;
      previousSize = codeSize;
      s.ByteTotal += codeSize;
    } else if (hand == s.NextCode && previousSize > 0) {
      // The code about to be made: previous's string and its own first byte.
      const std::uint32_t size = previousSize + 1;
      if (size > kMaxStringLength) break;
      const std::uint32_t at = out.Used();
      std::uint8_t* to = out.Reserve(size);
      const std::uint8_t* from = out.At(previousAt);
      std::memcpy(to, from, previousSize);
      to[previousSize] = from[0];
      out.Commit(size);
      store.slices[s.NextCode] =
          SliceRef{at, size, static_cast<std::int8_t>(store.current)};
      ++s.NextCode;
      if ((1 << s.CodeWidth) == s.NextCode) ++s.CodeWidth;
      previousAt = at;
      previousSize = size;
      s.ByteTotal += size;
    } else {
      break;  // damaged: above NextCode, or no previous string to extend
    }
    hand = detail::GetCode(s, bytes, length);
    if (hand == EndCode || s.BytePos >= length) break;
  }
  if (inBlock) out.Finish(s.NextCode, destination);
  shared = s;
  return s.ByteTotal;
}

void WriteEntry(ByteSink& destination, std::int32_t code) {
  const DictEntry& entry = Dictionary()[code];
  if (entry.Length > 0) {
    destination.Write(entry.Data.data(), static_cast<std::size_t>(entry.Length));
  }
  State().ByteTotal += static_cast<std::uint32_t>(entry.Length);
}

bool IsKnownCode(std::int32_t code) { return code < State().NextCode; }

void AddDecodedEntry(std::int32_t previous, std::uint8_t byte) {
  CodecState& state = State();
  CodeDictionary& table = Dictionary();
  AppendEntry(table[state.NextCode], table[previous], byte);
  detail::Store().slices[state.NextCode] = SliceRef{};
  ++state.NextCode;
  if ((1 << state.CodeWidth) == state.NextCode) ++state.CodeWidth;
}

}  // namespace lzw
