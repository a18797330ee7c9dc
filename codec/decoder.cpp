#include "codec/decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "codec/detail/bit_cast.h"
#include "codec/detail/bit_io.h"
#include "codec/detail/context.h"
#include "codec/detail/decoder_store.h"

namespace lzw {
namespace {

using detail::CodecContext;
using detail::DecoderStore;
using detail::kBytePrefix;
using detail::kInTable;
using detail::SliceRef;

// Adding this code would widen codes past 12 bits.
constexpr std::int32_t kNoMoreCodes = kCodeCount - 1;
// The difference between two slices, as words, whose offsets are one apart.
constexpr std::uint64_t kNextOffset = detail::BitCast<std::uint64_t>(SliceRef{1, 0, 0}) -
                                      detail::BitCast<std::uint64_t>(SliceRef{0, 0, 0});
// Copies run over their end by up to this many bytes, into the buffer's
// spare room.
constexpr std::uint32_t kSlack = 16;
// Strings longer than this are copied by memcpy.
constexpr std::uint32_t kLongCopy = 128;
// Room kept after the output for single bytes: more than the codes of a
// block (at most 929 * 8 / 9).
constexpr std::uint32_t kRoomAhead = 1024;
// Chunks up to this length are read from a copy with spare room after it;
// longer ones (never written by the encoder) from the caller's bytes, with
// every word read checked.
constexpr std::int32_t kCopiedInput = 1 << 16;

std::array<std::uint8_t, 256> ByteValues() {
  std::array<std::uint8_t, 256> values{};
  for (std::uint32_t b = 0; b < 256; ++b) values[b] = static_cast<std::uint8_t>(b);
  return values;
}
const std::array<std::uint8_t, 256> kByteValues = ByteValues();

// Copies `size` bytes from `from` to `to`, 16 at a time, so it may write up
// to 15 bytes past `to + size` and read as far past `from + size`. Each step
// reads before it writes, so the bytes of `from` that matter are all read
// even when `to` follows closely behind them. Long strings, which are never
// overlapped by `to`, go by memcpy, which is faster for them.
inline void CopyOver(std::uint8_t* to, const std::uint8_t* from, std::uint32_t size) {
  if (size > kLongCopy) {
    std::memcpy(to, from, size);
    return;
  }
  std::uint32_t done = 0;
  do {
    std::uint8_t step[16];
    std::memcpy(step, from + done, 16);
    std::memcpy(to + done, step, 16);
    done += 16;
  } while (done < size);
}

// The output of the block in progress: a buffer of the store, after the
// byte prefix, and the strings of the block's codes as slices of it.
class BlockOutput {
 public:
  BlockOutput(DecoderStore& store, CodeDictionary& table) : store_(store), table_(table) {}

  // Starts a block in the buffer that the block before last used, first
  // copying into the table the strings that still live only there.
  void Start() {
    const int reused = 1 - store_.current;
    const std::int32_t from = store_.endCode[store_.current];
    const std::int32_t to = store_.endCode[reused];
    std::vector<std::uint8_t>& old = store_.output[reused];
    for (std::int32_t code = from; code < to; ++code) {
      SliceRef& ref = store_.slices[code];
      if (ref.buffer != reused) continue;
      DictEntry& entry = table_[code];
      entry.Data.assign(old.begin() + ref.offset, old.begin() + ref.offset + ref.length);
      entry.Length = static_cast<std::int32_t>(ref.length);
      ref.buffer = kInTable;
    }
    store_.current = reused;
    buffer_ = &old;
    if (old.size() < kBytePrefix + 4096) old.resize(kBytePrefix + 4096);
    std::memcpy(old.data(), kByteValues.data(), kBytePrefix);
    used_ = kBytePrefix;
  }

  // Writes the block's output, counts it, and records which codes its
  // buffer holds.
  void Finish(std::int32_t nextCode, std::uint32_t used, ByteSink& destination,
              std::uint32_t& total) {
    const std::uint32_t size = used - kBytePrefix;
    if (size > 0) destination.Write(buffer_->data() + kBytePrefix, size);
    total += size;
    store_.endCode[store_.current] = nextCode;
  }

  // The buffer, with room for `size` more bytes and the slack after `used`.
  std::uint8_t* Room(std::uint32_t used, std::uint32_t size) {
    const std::size_t needed = std::size_t{used} + size + kSlack;
    if (needed > buffer_->size()) {
      buffer_->resize(std::max<std::size_t>(needed, buffer_->size() * 2));
    }
    return buffer_->data();
  }
  std::uint8_t* Data() { return buffer_->data(); }
  std::size_t Size() const { return buffer_->size(); }

  // Copies the string of `code` to `used`, as a block's first code does:
  // from the other buffer or the table, whatever an earlier block left there.
  // Returns its length (0 for an entry that holds nothing).
  std::uint32_t AppendStale(std::int32_t code, std::uint32_t used) {
    if (code < 256) {
      Room(used, 1)[used] = static_cast<std::uint8_t>(code);
      return 1;
    }
    const SliceRef ref = store_.slices[code];
    const std::uint8_t* from = nullptr;
    std::uint32_t size = 0;
    if (ref.buffer == kInTable) {
      const DictEntry& entry = table_[code];
      from = entry.Data.data();
      size = static_cast<std::uint32_t>(entry.Length);
    } else {
      from = store_.output[ref.buffer].data() + ref.offset;
      size = ref.length;
    }
    if (size > 0) std::memcpy(Room(used, size) + used, from, size);
    return size;
  }

 private:
  DecoderStore& store_;
  CodeDictionary& table_;
  std::vector<std::uint8_t>* buffer_ = nullptr;
  std::uint32_t used_ = 0;
};

// The next `width` bits at bit `bitPos` of the chunk, most significant bit
// first. With `kPadded` the bytes have room after them to read a word;
// otherwise bytes past `length` read as zero.
template <bool kPadded>
inline std::uint32_t PeekBits(const std::uint8_t* bytes, std::int64_t length,
                              std::uint64_t bitPos, std::uint32_t width) {
  const std::uint64_t at = bitPos >> 3;
  std::uint32_t word = 0;
  if (kPadded || static_cast<std::int64_t>(at) + 4 <= length) {
    std::memcpy(&word, bytes + at, 4);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
  } else {
    for (std::uint64_t k = 0; k < 4; ++k) {
      word <<= 8;
      if (static_cast<std::int64_t>(at + k) < length) word |= bytes[at + k];
    }
  }
  // The bits before the code are shifted out at the top, then the code down
  // to the bottom: two shifts and no mask.
  return (word << (static_cast<std::uint32_t>(bitPos) & 7)) >> (32 - width);
}

// How many codes of `width` bits from `bitPos` on can be read, at most
// `widthLeft` of them, before one whose reading reaches byte `limit`: a code
// ending at bit `after` leaves the reader at byte (after + 7) / 8.
inline std::uint32_t QuickCodes(std::uint64_t bitPos, std::uint64_t limit, std::uint32_t width,
                                std::int32_t widthLeft) {
  const auto bits = static_cast<std::int64_t>(limit * 8) - 8 - static_cast<std::int64_t>(bitPos);
  if (bits < static_cast<std::int64_t>(width) || widthLeft <= 0) return 0;
  return std::min(static_cast<std::uint32_t>(bits / width), static_cast<std::uint32_t>(widthLeft));
}

// Takes byte codes of kWidth bits from `bitPos` on, at most `most` of them,
// storing their bytes at `out`. Returns how many it took; when that is fewer
// than `most`, `stop` is the code after them, not yet taken. With a padded
// chunk, codes come a 64-bit word at a time while all of a word's codes are
// byte codes, that is, have their top kWidth - 8 bits clear.
template <std::uint32_t kWidth, bool kPadded>
inline std::uint32_t TakeByteCodes(const std::uint8_t* bytes, std::int64_t length,
                                   std::uint64_t& bitPos, std::uint8_t* out,
                                   std::uint32_t most, std::int32_t& stop) {
  std::uint32_t taken = 0;
  if constexpr (kPadded) {
    // The codes that a word read at any byte holds whole.
    constexpr std::uint32_t kPerWord = (64 - 7) / kWidth;
    constexpr std::uint64_t kHighBits = [] {
      std::uint64_t mask = 0;
      for (std::uint32_t i = 0; i < kPerWord; ++i) {
        mask |= ((std::uint64_t{1} << (kWidth - 8)) - 1) << (64 - i * kWidth - (kWidth - 8));
      }
      return mask;
    }();
    while (most - taken >= kPerWord) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + (bitPos >> 3), 8);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      word <<= static_cast<std::uint32_t>(bitPos) & 7;
      if ((word & kHighBits) != 0) break;
      for (std::uint32_t i = 0; i < kPerWord; ++i) {
        out[taken + i] = static_cast<std::uint8_t>(word >> (64 - (i + 1) * kWidth));
      }
      taken += kPerWord;
      bitPos += kPerWord * kWidth;
    }
  }
  while (taken < most) {
    const auto code = static_cast<std::int32_t>(PeekBits<kPadded>(bytes, length, bitPos, kWidth));
    if (code >= 256) {
      stop = code;
      break;
    }
    out[taken++] = static_cast<std::uint8_t>(code);
    bitPos += kWidth;
  }
  return taken;
}

// The chunk loop. Codes are taken by bit position: a code is there when its
// bits lie within the chunk (otherwise the reader's answer is EndCode), and
// the reader's byte position after it is the bit position rounded up to a
// whole byte. The rare stops (the chunk's last byte, a multiple of
// BlockLength, a full block) are found by the bytes' position against
// `limit`: the codes that can be read before one reaches it, and before the
// next wider code, are counted once and then taken with no test of their own.
//
// With `kByteBranch` runs of byte codes take a path of their own, which is
// faster when nearly every code is one (data that does not compress) and
// slower otherwise, where the branch is hard to predict; both give the same
// result.
template <bool kPadded, bool kByteBranch>
std::uint32_t DecodeLoop(CodecContext& context, const std::uint8_t* bytes, std::int32_t length,
                         ByteSink& destination, bool& namesEarlierStrings,
                         std::uint32_t& codesActedOn) {
  CodecState& shared = context.state;
  DecoderStore& store = context.store;
  BlockOutput out(store, context.table);
  SliceRef* const slices = store.slices.data();
  const std::uint64_t lengthBits = static_cast<std::uint64_t>(length) * 8;
  const auto byteLength = static_cast<std::uint64_t>(length);

  bool inBlock = false;
  std::uint64_t bitPos = 0;
  std::uint64_t blockStart = 0;  // byte where the block in progress began
  std::uint32_t total = shared.ByteTotal;
  std::uint32_t used = 0;
  std::int32_t nextCode = FirstStringCode;
  std::uint32_t width = 9;
  std::uint32_t acted = 0;
  for (;;) {
    // A block starts here: at the start, after ClearCode, and at every step
    // that begins at a multiple of BlockLength.
    if (inBlock) {
      out.Finish(nextCode, used, destination, total);
      acted += static_cast<std::uint32_t>(nextCode - FirstStringCode);
    }
    detail::ResetCodes(shared);
    nextCode = FirstStringCode;
    width = 9;
    std::int32_t event = 1 << width;  // the next widening, or kNoMoreCodes when that comes first
    out.Start();
    inBlock = true;
    bitPos = (bitPos + 7) & ~std::uint64_t{7};  // pending bits are dropped
    blockStart = bitPos >> 3;
    std::uint64_t nextBoundary = (blockStart / BlockLength + 1) * BlockLength;
    std::uint64_t limit = std::min(byteLength, nextBoundary);
    used = kBytePrefix;
    if (bitPos + width > lengthBits) break;
    const auto first = static_cast<std::int32_t>(PeekBits<kPadded>(bytes, length, bitPos, width));
    bitPos += width;
    if (first == EndCode) break;
    if (first >= FirstStringCode) namesEarlierStrings = true;
    std::uint32_t previousAt = used;
    std::uint32_t previousSize = out.AppendStale(first, used);
    used += previousSize;
    // Room is kept for kRoomAhead more bytes after every string longer than
    // one byte, so that single bytes, at most one per remaining code of the
    // block, need no test of their own.
    std::uint8_t* base = out.Room(used, kRoomAhead);
    std::size_t room = out.Size() - kSlack - kRoomAhead;
    const auto current = static_cast<std::int8_t>(store.current);
    // A string of the longest length cannot be extended: the next code goes
    // by the full test, which ends the chunk.
    if (previousSize >= kMaxStringLength) limit = 0;

    // Codes left before the next one that needs the full test or a wider
    // code; until then a code is read and acted on with no test of its own.
    std::uint32_t quick = 0;
    for (;;) {
      std::int32_t hand = 0;
      if (quick == 0) [[unlikely]] {
        if (nextCode == event) {
          if (nextCode == 1 << width) ++width;
          if (nextCode >= kNoMoreCodes) {
            limit = 0;  // every code goes by the full test, which ends the chunk
            event = 0;
          } else {
            event = std::min(1 << width, kNoMoreCodes);
          }
        }
        quick = QuickCodes(bitPos, limit, width, event - nextCode);
        if (quick == 0) {
          // The full test, on a code whose reading may reach `limit`.
          hand = static_cast<std::int32_t>(PeekBits<kPadded>(bytes, length, bitPos, width));
          const std::uint64_t after = bitPos + width;
          const std::uint64_t bytePos = (after + 7) >> 3;
          if (bytePos >= limit) {
            if (after > lengthBits) goto done;  // cut off: the reader answers EndCode
            bitPos = after;
            if (hand == EndCode || bytePos >= byteLength) goto done;
            if (hand == ClearCode || bytePos == nextBoundary) break;
            if (bytePos > nextBoundary) nextBoundary = (bytePos / BlockLength + 1) * BlockLength;
            if (nextCode >= kNoMoreCodes) goto done;  // damaged: the block is full
            if (previousSize + 1 > kMaxStringLength) goto done;  // damaged: too long
            limit = std::min(byteLength, nextBoundary);
          } else {
            bitPos = after;
          }
          goto act;
        }
      }
      if constexpr (kByteBranch) {
        // A run of byte codes stores only their bytes; the strings that they
        // make, each the byte before and the byte itself, are filled in after.
        std::uint32_t run = 0;
        switch (width) {
          case 9: run = TakeByteCodes<9, kPadded>(bytes, length, bitPos, base + used, quick, hand); break;
          case 10: run = TakeByteCodes<10, kPadded>(bytes, length, bitPos, base + used, quick, hand); break;
          case 11: run = TakeByteCodes<11, kPadded>(bytes, length, bitPos, base + used, quick, hand); break;
          default: run = TakeByteCodes<12, kPadded>(bytes, length, bitPos, base + used, quick, hand); break;
        }
        if (run > 0) {
          slices[nextCode] =
              SliceRef{previousAt, static_cast<std::uint16_t>(previousSize + 1), current};
          // The others differ only in their offsets, one apart, which as
          // words are kNextOffset apart.
          const auto pair = detail::BitCast<std::uint64_t>(SliceRef{used, 2, current});
          for (std::uint32_t k = 1; k < run; ++k) {
            slices[nextCode + k] = detail::BitCast<SliceRef>(pair + (k - 1) * kNextOffset);
          }
          previousAt = used + run - 1;
          previousSize = 1;
          used += run;
          nextCode += static_cast<std::int32_t>(run);
          quick -= run;
          if (quick == 0) continue;
        }
      } else {
        hand = static_cast<std::int32_t>(PeekBits<kPadded>(bytes, length, bitPos, width));
      }
      bitPos += width;
      --quick;
    act:
      if (static_cast<std::uint32_t>(hand - ClearCode) < 2) {
        if (hand == EndCode) goto done;
        break;  // ClearCode
      } else if (hand < nextCode) {
        // A byte code, or a string made in this block: a slice of this
        // block's buffer (the byte codes of its prefix).
        const SliceRef ref = slices[hand];
        if (used + ref.length > room) [[unlikely]] {
          base = out.Room(used, ref.length + kRoomAhead);
          room = out.Size() - kSlack - kRoomAhead;
        }
        CopyOver(base + used, base + ref.offset, ref.length);
        // previous's string and the first byte of this one, which follows it.
        slices[nextCode] =
            SliceRef{previousAt, static_cast<std::uint16_t>(previousSize + 1), current};
        previousAt = used;
        previousSize = ref.length;
        used += ref.length;
      } else if (hand == nextCode && previousSize > 0) {
        // The code about to be made: previous's string and its own first
        // byte, right after previous's string.
        const std::uint32_t size = previousSize + 1;
        if (used + size > room) [[unlikely]] {
          base = out.Room(used, size + kRoomAhead);
          room = out.Size() - kSlack - kRoomAhead;
        }
        CopyOver(base + used, base + previousAt, previousSize);
        base[used + previousSize] = base[previousAt];
        slices[nextCode] = SliceRef{used, static_cast<std::uint16_t>(size), current};
        previousAt = used;
        previousSize = size;
        used += size;
      } else {
        goto done;  // damaged: above NextCode, or no previous string to extend
      }
      if (previousSize >= kMaxStringLength) [[unlikely]] {
        limit = 0;  // the next code goes by the full test, which ends the chunk
        quick = 0;
      }
      ++nextCode;
    }
  }
done:
  if (inBlock) {
    out.Finish(nextCode, used, destination, total);
    acted += static_cast<std::uint32_t>(nextCode - FirstStringCode);
  }
  codesActedOn = acted;
  // The reader's state as taking the codes a byte at a time leaves it.
  CodecState s = shared;
  s.NextCode = nextCode;
  s.CodeWidth = static_cast<std::int32_t>(width);
  const std::uint64_t bytePos = (bitPos + 7) >> 3;
  s.BytePos = static_cast<std::int32_t>(bytePos);
  s.BitCount = static_cast<std::int32_t>(bytePos * 8 - bitPos);
  s.BitBuffer = 0;
  for (std::uint64_t at = std::max(blockStart, bytePos >= 4 ? bytePos - 4 : 0); at < bytePos; ++at) {
    s.BitBuffer = (s.BitBuffer << 8) | bytes[at];
  }
  s.ByteTotal = total;
  shared = s;
  return total;
}

template <bool kPadded>
std::uint32_t DecodeWithBestLoop(CodecContext& context, const std::uint8_t* bytes,
                                 std::int32_t length, ByteSink& destination,
                                 bool& namesEarlierStrings) {
  // The loop for this chunk is chosen by how the last one went: byte codes
  // their own way when its strings were nearly all one byte long.
  DecoderStore& store = context.store;
  const std::uint32_t before = context.state.ByteTotal;
  std::uint32_t codes = 0;
  const std::uint32_t total =
      store.mostlyBytes
          ? DecodeLoop<kPadded, true>(context, bytes, length, destination, namesEarlierStrings, codes)
          : DecodeLoop<kPadded, false>(context, bytes, length, destination, namesEarlierStrings, codes);
  const std::uint32_t written = total - before;
  if (codes > 64) store.mostlyBytes = written < codes + codes / 4;
  return total;
}

}  // namespace

std::uint32_t DecodeChunk(const std::uint8_t* bytes, std::int32_t length,
                          ByteSink& destination) {
  bool namesEarlierStrings = false;
  return DecodeChunk(bytes, length, destination, namesEarlierStrings);
}

std::uint32_t DecodeChunk(const std::uint8_t* bytes, std::int32_t length,
                          ByteSink& destination, bool& namesEarlierStrings) {
  namesEarlierStrings = false;
  CodecContext& context = detail::Context();
  context.state.BytePos = 0;
  if (length < 0) length = 0;
  if (length <= kCopiedInput) {
    std::vector<std::uint8_t>& input = context.store.input;
    if (input.size() < static_cast<std::size_t>(length) + 8) input.resize(static_cast<std::size_t>(kCopiedInput) + 8);
    if (length > 0) std::memcpy(input.data(), bytes, static_cast<std::size_t>(length));
    std::memset(input.data() + length, 0, 8);
    return DecodeWithBestLoop<true>(context, input.data(), length, destination,
                                    namesEarlierStrings);
  }
  return DecodeWithBestLoop<false>(context, bytes, length, destination, namesEarlierStrings);
}

}  // namespace lzw
