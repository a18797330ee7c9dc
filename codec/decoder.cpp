#include "codec/decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "codec/detail/bit_cast.h"
#include "codec/detail/context.h"
#include "codec/detail/decoder_path.h"
#include "codec/detail/decoder_store.h"

namespace lzw {
namespace {

using detail::ContextAccess;
using detail::DecoderPath;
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
// Chunks up to this length are read from a copy with kReadMargin bytes after
// it; longer ones (never written by the encoder) from the caller's bytes,
// with every word read checked, as is a chunk read from a ChunkSource.
constexpr std::int32_t kCopiedInput = 1 << 16;
// How far past a padded chunk's end the loops may read. Every load starts at
// a byte no further than the chunk's end (a code is only read where at least
// its first bit lies within the chunk, or at the end itself), and the widest
// load is the 64-bit word of TakeByteCodes; each load checks itself against
// this with a static_assert.
constexpr std::size_t kReadMargin = sizeof(std::uint64_t);
// A code is read from the word of PeekBits at its first byte; a chunk read
// from a ChunkSource is held that far ahead of the code being read.
constexpr std::uint64_t kCodeBytes = 4;
// The reader's state after a chunk holds up to this many bytes before its
// position (StoreReaderState).
constexpr std::uint64_t kStateBytes = sizeof(CodecState{}.BitBuffer);
// More than any one block can write: at most BlockLength * 8 / 9 codes (and
// one more for a code that straddles the block's end), each at most
// kMaxStringLength bytes. The output bound of a block is kept below this, so
// that it fits the buffer's 32-bit offsets whatever bound the caller sets.
constexpr std::uint32_t kMostBlockOutput = 1u << 22;
static_assert((BlockLength * 8 / 9 + 2) * kMaxStringLength <= kMostBlockOutput);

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

  // Writes the block's output, but no more than `allowance` bytes of it,
  // adds what it wrote to `written`, and records which codes its buffer
  // holds. False when the output passed the allowance.
  bool Finish(std::int32_t nextCode, std::uint32_t used, std::uint32_t allowance,
              ByteSink& destination, std::uint64_t& written) {
    const std::uint32_t size = used - kBytePrefix;
    const std::uint32_t kept = std::min(size, allowance);
    if (kept > 0) destination.Write(buffer_->data() + kBytePrefix, kept);
    written += kept;
    store_.endCode[store_.current] = nextCode;
    return size <= allowance;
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
  static_assert(sizeof(word) <= kReadMargin && sizeof(word) == kCodeBytes);
  if (kPadded || static_cast<std::int64_t>(at) + 4 <= length) {
    std::memcpy(&word, bytes + at, sizeof(word));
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

// How many codes of `width` bits from `bitPos` on can be read and acted on
// with no test of their own, at most `widthLeft` of them: those before one
// whose reading reaches byte `limit`. A code ending at bit `after` leaves
// the reader at byte (after + 7) / 8.
inline std::uint32_t UntestedCodes(std::uint64_t bitPos, std::uint64_t limit,
                                   std::uint32_t width, std::int32_t widthLeft) {
  const auto bits = static_cast<std::int64_t>(limit * 8) - 8 - static_cast<std::int64_t>(bitPos);
  if (bits < static_cast<std::int64_t>(width) || widthLeft <= 0) return 0;
  return std::min(static_cast<std::uint32_t>(bits / width), static_cast<std::uint32_t>(widthLeft));
}

// Takes byte codes of kWidth bits from `bitPos` on, at most `most` of them,
// storing their bytes at `out`. Returns how many it took; when that is fewer
// than `most`, `stop` is the code after them, not yet taken. With a padded
// chunk, codes come a Word at a time (64 bits, or 32 on the narrow path)
// while all of a word's codes are byte codes, that is, have their top
// kWidth - 8 bits clear.
template <std::uint32_t kWidth, bool kPadded, typename Word = std::uint64_t>
inline std::uint32_t TakeByteCodes(const std::uint8_t* bytes, std::int64_t length,
                                   std::uint64_t& bitPos, std::uint8_t* out,
                                   std::uint32_t most, std::int32_t& stop) {
  std::uint32_t taken = 0;
  if constexpr (kPadded) {
    constexpr std::uint32_t kBits = sizeof(Word) * 8;
    // The codes that a word read at any byte holds whole.
    constexpr std::uint32_t kPerWord = (kBits - 7) / kWidth;
    constexpr Word kHighBits = [] {
      Word mask = 0;
      for (std::uint32_t i = 0; i < kPerWord; ++i) {
        mask |= ((Word{1} << (kWidth - 8)) - 1) << (kBits - i * kWidth - (kWidth - 8));
      }
      return mask;
    }();
    while (most - taken >= kPerWord) {
      Word word = 0;
      static_assert(sizeof(word) <= kReadMargin);
      std::memcpy(&word, bytes + (bitPos >> 3), sizeof(word));
      if constexpr (std::endian::native == std::endian::little) {
        if constexpr (sizeof(Word) == 8) {
          word = __builtin_bswap64(word);
        } else {
          word = __builtin_bswap32(word);
        }
      }
      word <<= static_cast<std::uint32_t>(bitPos) & 7;
      if ((word & kHighBits) != 0) break;
      for (std::uint32_t i = 0; i < kPerWord; ++i) {
        out[taken + i] = static_cast<std::uint8_t>(word >> (kBits - (i + 1) * kWidth));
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

// The bytes of the chunk that the loop can read: all of them, or, for a chunk
// read from a ChunkSource, a window of them.
struct HeldBytes {
  const std::uint8_t* bytes;
  std::int32_t length;     // bytes held
  std::uint64_t base;      // bit of the chunk where bytes[0] begins
  std::uint64_t end;       // byte of the chunk after the last one held
};

// A chunk read from a source in order, into a buffer of the store.
struct ChunkWindow {
  ChunkSource& source;
  std::vector<std::uint8_t>& buffer;
};

// What the end test makes of a code whose reading may reach `limit`.
enum class Step { Act, NewBlock, End };
struct Tested {
  Step step = Step::End;
  std::int32_t code = 0;
  std::uint64_t bitPos = 0;
  std::uint64_t limit = 0;
  std::uint64_t nextBoundary = 0;
};

// The chunk as the loop is given it: the bytes held at first, and the
// chunk's length in bytes and bits (cut short where its source fails).
struct ChunkInput {
  const std::uint8_t* bytes;
  std::int32_t length;
  std::uint64_t byteLength;
  std::uint64_t bitLength;
};

// Makes the kCodeBytes bytes from byte `at` on readable in `held`, or all of
// them up to the chunk's end, reading on from the source. The kStateBytes
// bytes before `at` are kept, for the reader's state at the end. If the
// source fails, the chunk ends after the bytes read before. Inlined, so
// that the chunk loop's state, which holds `chunk` and `held`, stays in
// registers.
[[gnu::always_inline]] inline void Slide(ChunkWindow& window, ChunkInput& chunk, HeldBytes& held,
                                         std::uint64_t at) {
  if (at + kCodeBytes <= held.end || held.end >= chunk.byteLength) return;
  const std::uint64_t start = held.end - static_cast<std::uint64_t>(held.length);
  const std::uint64_t keepFrom =
      std::clamp<std::uint64_t>(at >= kStateBytes ? at - kStateBytes : 0, start, held.end);
  const auto kept = static_cast<std::size_t>(held.end - keepFrom);
  std::uint8_t* const buffer = window.buffer.data();
  std::memmove(buffer, buffer + (keepFrom - start), kept);
  const auto more = static_cast<std::size_t>(
      std::min<std::uint64_t>(window.buffer.size() - kept, chunk.byteLength - held.end));
  std::size_t got = more;
  if (!window.source.Read(buffer + kept, more)) {
    got = 0;
    chunk.byteLength = held.end;
    chunk.bitLength = held.end * 8;
  }
  held.bytes = buffer;
  held.length = static_cast<std::int32_t>(kept + got);
  held.base = keepFrom * 8;
  held.end = keepFrom + kept + got;
}

// The end test, the full test of a code at a stop: decides from where the
// reading of `code`, the code at `bitPos`, leaves the reader, whether the
// chunk ends, a block starts, or the code is acted on. `limit` is the byte
// at which it must be run: the chunk's end, the next multiple of
// BlockLength, or 0 when the block has something that ends the chunk at its
// next code (`blockDone`: the dictionary is full, a string is at the longest
// length, or the output has passed its bound). The state is handed in and
// out by value, so that the loop keeps it in registers.
[[gnu::always_inline]] inline Tested TestCode(const ChunkInput& chunk, std::int32_t code,
                                              std::uint64_t bitPos, std::uint32_t width,
                                              std::uint64_t limit, std::uint64_t nextBoundary,
                                              bool blockDone) {
  Tested t;
  t.code = code;
  t.limit = limit;
  t.nextBoundary = nextBoundary;
  const std::uint64_t after = bitPos + width;
  const std::uint64_t bytePos = (after + 7) >> 3;
  t.bitPos = after;
  t.step = Step::Act;
  if (bytePos < limit) return t;
  if (after > chunk.bitLength) {  // cut off: the reader answers EndCode
    t.bitPos = bitPos;
    t.step = Step::End;
    return t;
  }
  if (t.code == EndCode || bytePos >= chunk.byteLength) {
    t.step = Step::End;
  } else if (t.code == ClearCode || bytePos == nextBoundary) {
    t.step = Step::NewBlock;
  } else if (blockDone) {
    t.step = Step::End;
  } else {
    if (bytePos > nextBoundary) t.nextBoundary = (bytePos / BlockLength + 1) * BlockLength;
    t.limit = std::min(chunk.byteLength, t.nextBoundary);
  }
  return t;
}

// The chunk loop. Codes are taken by bit position: a code is there when its
// bits lie within the chunk (otherwise the reader's answer is EndCode), and
// the reader's byte position after it is the bit position rounded up to a
// whole byte. The rare stops (the chunk's last byte, a multiple of
// BlockLength, a full block, the output's bound) go by the end test; the
// codes that can be read before one of them, and before the next wider code,
// are counted once and then taken with no test of their own.
//
// With `kByteBranch` runs of byte codes take a path of their own, which is
// faster when nearly every code is one (data that does not compress) and
// slower otherwise, where the branch is hard to predict; both give the same
// result.
//
// With a `window` (never for a padded chunk) the chunk is read from its
// source as the loop goes: codes are counted off to be taken without a test
// only where they end within the bytes held, and every count, like the
// first code of a block, moves the window on first when the next code's
// bytes are not all held.
//
// Every piece is inlined into DecodeLoop, so that the loop's state, one
// object that no call out of line sees, stays in registers as the locals of
// one function would; the block's output, which calls out of line do see,
// stays outside it. On the narrow path (codec/detail/decoder_path.h) the
// untested codes of a padded chunk are the one exception: TakeRun takes them
// out of line, over locals of its own.
template <DecoderPath kPath, bool kPadded, bool kByteBranch>
class ChunkLoop {
 public:
  ChunkLoop(CodecState& shared, DecoderStore& store, BlockOutput& out, const ChunkInput& chunk,
            ChunkWindow* window)
      : shared_(shared),
        store_(store),
        out_(out),
        window_(window),
        slices_(store.slices.data()),
        chunk_(chunk),
        held_{chunk.bytes, chunk.length, 0, static_cast<std::uint64_t>(chunk.length)} {}

  // The block start: at the start of the chunk, after ClearCode, and at
  // every step that begins at a multiple of BlockLength. Starts the block's
  // output, of which it may write `allowance` bytes, and takes the block's
  // first code, which is written whatever its entry holds. False when the
  // chunk ends there instead: at EndCode, where its bits run out, or at a
  // first code that names an earlier block's string (`namesEarlierStrings`
  // then set) if the caller stops at those.
  [[gnu::always_inline]] bool StartBlock(std::uint32_t allowance, bool stopAtEarlierStrings,
                                         bool& namesEarlierStrings) {
    detail::ResetCodes(shared_);
    nextCode_ = FirstStringCode;
    width_ = 9;
    widenOrEndAt_ = 1 << width_;
    done_ = false;
    out_.Start();
    usedEnd_ = kBytePrefix + allowance;
    bitPos_ = (bitPos_ + 7) & ~std::uint64_t{7};  // pending bits are dropped
    blockStart_ = bitPos_ >> 3;
    nextBoundary_ = (blockStart_ / BlockLength + 1) * BlockLength;
    limit_ = std::min(chunk_.byteLength, nextBoundary_);
    used_ = kBytePrefix;
    if (HoldCodeAt(bitPos_)) limit_ = std::min(limit_, chunk_.byteLength);
    if (bitPos_ + width_ > chunk_.bitLength) return false;
    const std::int32_t first = PeekCode();
    bitPos_ += width_;
    if (first == EndCode) return false;
    if (first >= FirstStringCode) {
      namesEarlierStrings = true;
      if (stopAtEarlierStrings) return false;
    }
    previousAt_ = used_;
    previousSize_ = out_.AppendStale(first, used_);
    used_ += previousSize_;
    // Room is kept for kRoomAhead more bytes after every string longer than
    // one byte, so that single bytes, at most one per remaining code of the
    // block, need no test of their own. `room_` is also kept at or below the
    // output's bound, so that a string that would pass it is seen there.
    base_ = out_.Room(used_, kRoomAhead);
    room_ = std::min<std::size_t>(out_.Size() - kSlack - kRoomAhead, usedEnd_);
    current_ = static_cast<std::int8_t>(store_.current);
    if (previousSize_ >= kMaxStringLength || used_ > usedEnd_) EndAtNextCode();
    return true;
  }

  // The run of codes after the block's first, each acted on as it is read,
  // up to the code that ends the block. True when another block follows.
  [[gnu::always_inline]] bool RunOfCodes() {
    untested_ = 0;
    for (;;) {
      std::int32_t codeRead = 0;
      if (untested_ == 0) [[unlikely]] Recount();
      if (untested_ == 0) [[unlikely]] {
        const Step step = EndTest(codeRead);
        if (step != Step::Act) return step == Step::NewBlock;
      } else if constexpr (kTakesRuns) {
        if (TakeRun(codeRead)) continue;  // it took them all
      } else if (!TakeUntested(codeRead)) {
        continue;  // a run of byte codes took the last untested code
      }
      if (!Act(codeRead)) return codeRead == ClearCode;
    }
  }

  // The strings the block made.
  std::uint32_t CodesMade() const {
    return static_cast<std::uint32_t>(nextCode_ - FirstStringCode);
  }

  // Writes the block's output, but no more than `allowance` bytes of it,
  // and adds what it wrote to `written`; false when the output passed the
  // allowance.
  [[gnu::always_inline]] bool FinishBlock(std::uint32_t allowance, ByteSink& destination,
                                          std::uint64_t& written) {
    return out_.Finish(nextCode_, used_, allowance, destination, written);
  }

  // Leaves the shared state as reading the chunk's codes one at a time with
  // ReadCode would: the block's codes, the reader where this one is, and
  // `written` more bytes in the total. The bytes before the reader's byte,
  // back to the block's start, are read from those held.
  [[gnu::always_inline]] void StoreState(std::uint64_t written) {
    CodecState& state = shared_;
    state.NextCode = nextCode_;
    state.CodeWidth = static_cast<std::int32_t>(width_);
    const std::uint64_t bytePos = (bitPos_ + 7) >> 3;
    state.BytePos = static_cast<std::int32_t>(bytePos);
    state.BitCount = static_cast<std::int32_t>(bytePos * 8 - bitPos_);
    state.BitBuffer = 0;
    const std::uint64_t from = bytePos >= kStateBytes ? bytePos - kStateBytes : 0;
    for (std::uint64_t at = std::max(blockStart_, from); at < bytePos; ++at) {
      state.BitBuffer = (state.BitBuffer << 8) | held_.bytes[at - (held_.base >> 3)];
    }
    state.ByteTotal += static_cast<std::uint32_t>(written);
  }

 private:
  static constexpr bool kTakesRuns = kPath == DecoderPath::Narrow && kPadded;

  // The code at the reader, not yet taken.
  [[gnu::always_inline]] std::int32_t PeekCode() const {
    return static_cast<std::int32_t>(
        PeekBits<kPadded>(held_.bytes, held_.length, bitPos_ - held_.base, width_));
  }

  // Makes the code at `bitPos` readable; true if the chunk may have become
  // shorter (its source failed).
  [[gnu::always_inline]] bool HoldCodeAt(std::uint64_t bitPos) {
    if constexpr (!kPadded) {
      if (window_ != nullptr) {
        Slide(*window_, chunk_, held_, bitPos >> 3);
        return true;
      }
    }
    return false;
  }

  // The next code is to end the chunk whatever it is: it goes by the end
  // test (limit 0).
  [[gnu::always_inline]] void EndAtNextCode() {
    done_ = true;
    limit_ = 0;
    untested_ = 0;
  }

  // Where the untested codes have run out: widens the codes, or ends the
  // block, when NextCode has come to widenOrEndAt_; ends it at the next code
  // once single bytes have taken the output past its bound unseen; moves
  // the window on; and counts the codes that may be taken untested from
  // here (none when the next one needs the end test).
  [[gnu::always_inline]] void Recount() {
    if (nextCode_ == widenOrEndAt_) {
      if (nextCode_ == 1 << width_) ++width_;
      if (nextCode_ >= kNoMoreCodes) {
        EndAtNextCode();
        widenOrEndAt_ = 0;
      } else {
        widenOrEndAt_ = std::min(1 << width_, kNoMoreCodes);
      }
    }
    if (used_ > usedEnd_) EndAtNextCode();
    if (HoldCodeAt(bitPos_)) limit_ = std::min(limit_, chunk_.byteLength);
    untested_ = UntestedCodes(bitPos_, kPadded ? limit_ : std::min(limit_, held_.end), width_,
                              widenOrEndAt_ - nextCode_);
  }

  // The end test of the code at the reader (TestCode): the chunk ends
  // there, a block starts, or the code is acted on (then in `codeRead`).
  [[gnu::always_inline]] Step EndTest(std::int32_t& codeRead) {
    const Tested t = TestCode(chunk_, PeekCode(), bitPos_, width_, limit_, nextBoundary_, done_);
    bitPos_ = t.bitPos;
    if (t.step == Step::Act) {
      codeRead = t.code;
      limit_ = t.limit;
      nextBoundary_ = t.nextBoundary;
    }
    return t.step;
  }

  // Takes the next untested code into `codeRead`; with kByteBranch, a run
  // of byte codes first, acted on all at once. False when that run took the
  // last untested code, and there is none to act on.
  [[gnu::always_inline]] bool TakeUntested(std::int32_t& codeRead) {
    if constexpr (kByteBranch) {
      if (TakeByteRun(codeRead) && untested_ == 0) return false;
    } else {
      codeRead = PeekCode();
    }
    bitPos_ += width_;
    --untested_;
    return true;
  }

  // Takes the byte codes at the reader, at most the untested ones, storing
  // only their bytes; the strings that they make, each the byte before and
  // the byte itself, are filled in after. Where it stops short of the
  // untested codes, `codeRead` is the code after them, not yet taken. True
  // when it took any.
  [[gnu::always_inline]] bool TakeByteRun(std::int32_t& codeRead) {
    std::uint32_t run = 0;
    const std::uint8_t* const bytes = held_.bytes;
    const std::int32_t length = held_.length;
    std::uint8_t* const out = base_ + used_;
    std::uint64_t at = bitPos_ - held_.base;
    switch (width_) {
      case 9: run = TakeByteCodes<9, kPadded>(bytes, length, at, out, untested_, codeRead); break;
      case 10: run = TakeByteCodes<10, kPadded>(bytes, length, at, out, untested_, codeRead); break;
      case 11: run = TakeByteCodes<11, kPadded>(bytes, length, at, out, untested_, codeRead); break;
      default: run = TakeByteCodes<12, kPadded>(bytes, length, at, out, untested_, codeRead); break;
    }
    bitPos_ = at + held_.base;
    if (run == 0) return false;
    slices_[nextCode_] =
        SliceRef{previousAt_, static_cast<std::uint16_t>(previousSize_ + 1), current_};
    // The others differ only in their offsets, one apart, which as words
    // are kNextOffset apart.
    const auto pair = detail::BitCast<std::uint64_t>(SliceRef{used_, 2, current_});
    for (std::uint32_t k = 1; k < run; ++k) {
      slices_[nextCode_ + k] = detail::BitCast<SliceRef>(pair + (k - 1) * kNextOffset);
    }
    previousAt_ = used_ + run - 1;
    previousSize_ = 1;
    used_ += run;
    nextCode_ += static_cast<std::int32_t>(run);
    untested_ -= run;
    return true;
  }

  // The narrow path's run of untested codes in a padded chunk: takes them
  // one after another and acts on each, as TakeUntested and Act would, over
  // locals that the run alone uses. The chunk is at most kCopiedInput bytes
  // long, so that its bit positions fit 32 bits. Stops at a code that Act
  // must see to: one that ends the block (ClearCode, EndCode, damage) or
  // needs more room; that code is taken, and left in `codeRead`, and the
  // result is false. True when it took every untested code, or ended the
  // block at a string of the longest length.
  [[gnu::noinline]] bool TakeRun(std::int32_t& codeRead) {
    static_assert(std::uint64_t{kCopiedInput + kReadMargin} * 8 <= 0xFFFFFFFFu);
    const std::uint8_t* const bytes = held_.bytes;
    const std::uint32_t width = width_;
    SliceRef* const slices = slices_;
    std::uint8_t* const base = base_;
    const auto room = static_cast<std::uint32_t>(room_);
    const std::int8_t current = current_;
    auto bitPos = static_cast<std::uint32_t>(bitPos_);
    std::uint32_t untested = untested_;
    std::int32_t nextCode = nextCode_;
    std::uint32_t used = used_;
    std::uint32_t previousAt = previousAt_;
    std::uint32_t previousSize = previousSize_;
    bool tookAll = true;
    bool longest = false;
    do {
      std::int32_t code = PeekNarrow(bytes, bitPos, width);
      if constexpr (kByteBranch) {
        if (code < 256) {
          // A run of byte codes stores their bytes, a 32-bit word of codes
          // at a time (the chunk is padded); the strings that they make,
          // each the byte before and the byte itself, are filled in after.
          const std::uint32_t from = used;
          std::uint64_t at = bitPos;
          std::uint32_t run = 0;
          std::uint8_t* const out = base + used;
          switch (width) {
            case 9: run = TakeByteCodes<9, true, std::uint32_t>(bytes, 0, at, out, untested, code); break;
            case 10: run = TakeByteCodes<10, true, std::uint32_t>(bytes, 0, at, out, untested, code); break;
            case 11: run = TakeByteCodes<11, true, std::uint32_t>(bytes, 0, at, out, untested, code); break;
            default: run = TakeByteCodes<12, true, std::uint32_t>(bytes, 0, at, out, untested, code); break;
          }
          bitPos = static_cast<std::uint32_t>(at);
          used += run;
          untested -= run;
          slices[nextCode] =
              SliceRef{previousAt, static_cast<std::uint16_t>(previousSize + 1), current};
          const auto pair = detail::BitCast<std::uint64_t>(SliceRef{from, 2, current});
          for (std::uint32_t k = 1; k < run; ++k) {
            slices[nextCode + static_cast<std::int32_t>(k)] =
                detail::BitCast<SliceRef>(pair + (k - 1) * kNextOffset);
          }
          nextCode += static_cast<std::int32_t>(run);
          previousAt = used - 1;
          previousSize = 1;
          if (untested == 0) break;
        }
      }
      bitPos += width;
      --untested;
      std::uint32_t size = 0;
      if (static_cast<std::uint32_t>(code) < static_cast<std::uint32_t>(nextCode) &&
          static_cast<std::uint32_t>(code - ClearCode) >= 2) {
        const SliceRef ref = slices[code];
        size = ref.length;
        if (used + size > room) [[unlikely]] {
          tookAll = false;
        } else {
          CopyOver(base + used, base + ref.offset, size);
          slices[nextCode] =
              SliceRef{previousAt, static_cast<std::uint16_t>(previousSize + 1), current};
        }
      } else if (code == nextCode && previousSize > 0) {
        size = previousSize + 1;
        if (used + size > room) [[unlikely]] {
          tookAll = false;
        } else {
          CopyOver(base + used, base + previousAt, previousSize);
          base[used + previousSize] = base[previousAt];
          slices[nextCode] = SliceRef{used, static_cast<std::uint16_t>(size), current};
        }
      } else {
        tookAll = false;
      }
      if (!tookAll) {
        codeRead = code;
        break;
      }
      previousAt = used;
      previousSize = size;
      used += size;
      ++nextCode;
      if (size >= kMaxStringLength) [[unlikely]] {
        longest = true;
        break;
      }
    } while (untested != 0);
    bitPos_ = bitPos;
    untested_ = untested;
    nextCode_ = nextCode;
    used_ = used;
    previousAt_ = previousAt;
    previousSize_ = previousSize;
    if (longest) EndAtNextCode();
    return tookAll;
  }

  // The code of `width` bits at bit `bitPos` of a padded chunk.
  [[gnu::always_inline]] static std::int32_t PeekNarrow(const std::uint8_t* bytes,
                                                         std::uint32_t bitPos,
                                                         std::uint32_t width) {
    std::uint32_t word = 0;
    static_assert(sizeof(word) <= kReadMargin);
    std::memcpy(&word, bytes + (bitPos >> 3), sizeof(word));
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
    return static_cast<std::int32_t>((word << (bitPos & 7)) >> (32 - width));
  }

  // Acts on the code read: writes its string and makes the next code. False
  // when the code ends the block instead: ClearCode, EndCode, or damage (a
  // code above NextCode, or none before it to extend).
  [[gnu::always_inline]] bool Act(std::int32_t codeRead) {
    if (static_cast<std::uint32_t>(codeRead - ClearCode) < 2) return false;
    std::uint32_t size = 0;
    if (codeRead < nextCode_) {
      // A byte code, or a string made in this block: a slice of this
      // block's buffer (the byte codes of its prefix).
      const SliceRef ref = slices_[codeRead];
      size = ref.length;
      if (used_ + size > room_) [[unlikely]] MakeRoom(size);
      CopyOver(base_ + used_, base_ + ref.offset, size);
      // previous's string and the first byte of this one, which follows it.
      slices_[nextCode_] =
          SliceRef{previousAt_, static_cast<std::uint16_t>(previousSize_ + 1), current_};
    } else if (codeRead == nextCode_ && previousSize_ > 0) {
      // The code about to be made: previous's string and its own first
      // byte, right after previous's string.
      size = previousSize_ + 1;
      if (used_ + size > room_) [[unlikely]] MakeRoom(size);
      CopyOver(base_ + used_, base_ + previousAt_, previousSize_);
      base_[used_ + previousSize_] = base_[previousAt_];
      slices_[nextCode_] = SliceRef{used_, static_cast<std::uint16_t>(size), current_};
    } else {
      return false;  // damaged: above NextCode, or no previous string to extend
    }
    previousAt_ = used_;
    previousSize_ = size;
    used_ += size;
    ++nextCode_;
    // A string of the longest length cannot be extended: the next code
    // goes by the end test, which ends the chunk.
    if (previousSize_ >= kMaxStringLength) [[unlikely]] EndAtNextCode();
    return true;
  }

  // Room for a string of `size` bytes at used_ that did not fit room_: the
  // buffer grows, unless the string takes the output past its bound, after
  // which the next code ends the chunk.
  [[gnu::always_inline]] void MakeRoom(std::uint32_t size) {
    base_ = out_.Room(used_, size + kRoomAhead);
    room_ = std::min<std::size_t>(out_.Size() - kSlack - kRoomAhead, usedEnd_);
    if (used_ + size > usedEnd_) EndAtNextCode();
  }

  CodecState& shared_;
  DecoderStore& store_;
  BlockOutput& out_;
  ChunkWindow* const window_;
  SliceRef* const slices_;
  ChunkInput chunk_;  // shortened where its source fails
  HeldBytes held_;

  // The reader.
  std::uint64_t bitPos_ = 0;
  std::uint64_t blockStart_ = 0;    // byte where the block in progress began
  std::uint64_t nextBoundary_ = 0;  // the next multiple of BlockLength
  // The byte at which a code's reading needs the end test: the chunk's end,
  // nextBoundary_, or 0 once the next code is to end the chunk (done_).
  std::uint64_t limit_ = 0;
  std::uint32_t width_ = 9;
  // The NextCode at which codes widen, or kNoMoreCodes where the block's
  // codes end first (0 once they have).
  std::int32_t widenOrEndAt_ = 0;
  // Codes left before the next one that needs the end test or a wider
  // code; until then a code is read and acted on with no test of its own.
  std::uint32_t untested_ = 0;
  bool done_ = false;  // the next code ends the chunk whatever it is

  // The block's output and strings.
  std::int32_t nextCode_ = FirstStringCode;
  std::uint32_t used_ = kBytePrefix;  // bytes of the buffer in use
  std::uint32_t usedEnd_ = 0;  // the output passes its bound once used_ passes this
  std::uint32_t previousAt_ = 0;  // the string of the code before, in the buffer
  std::uint32_t previousSize_ = 0;
  std::uint8_t* base_ = nullptr;  // the buffer
  std::size_t room_ = 0;  // where a string must end to need no test of room
  std::int8_t current_ = 0;  // the buffer's number
};

// Decodes the chunk block by block, each given what is left of the bound,
// and leaves the context's record as ReadCode would; `codesActedOn` is the
// number of strings the blocks made.
template <DecoderPath kPath, bool kPadded, bool kByteBranch>
ChunkDecode DecodeLoop(CodecContext& context, const ChunkInput& chunk, ByteSink& destination,
                       std::uint64_t bound, bool stopAtEarlierStrings,
                       std::uint32_t& codesActedOn, ChunkWindow* window) {
  DecoderStore& store = ContextAccess::Store(context);
  BlockOutput out(store, context.Dictionary());
  ChunkLoop<kPath, kPadded, kByteBranch> loop(context.State(), store, out, chunk, window);
  ChunkDecode result;
  std::uint32_t acted = 0;
  for (bool anotherBlock = true; anotherBlock;) {
    const auto allowance = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(bound - result.written, kMostBlockOutput));
    anotherBlock = loop.StartBlock(allowance, stopAtEarlierStrings, result.namesEarlierStrings) &&
                   loop.RunOfCodes();
    acted += loop.CodesMade();
    if (!loop.FinishBlock(allowance, destination, result.written)) {
      result.passedLimit = true;
      break;
    }
  }
  codesActedOn = acted;
  loop.StoreState(result.written);
  return result;
}

template <DecoderPath kPath, bool kPadded>
ChunkDecode DecodeWithBestLoop(CodecContext& context, const ChunkInput& chunk,
                               ByteSink& destination, std::uint64_t bound,
                               bool stopAtEarlierStrings, ChunkWindow* window = nullptr) {
  // The loop for this chunk is chosen by how the last one went: byte codes
  // their own way when its strings were nearly all one byte long.
  DecoderStore& store = ContextAccess::Store(context);
  std::uint32_t codes = 0;
  const ChunkDecode result =
      store.mostlyBytes
          ? DecodeLoop<kPath, kPadded, true>(context, chunk, destination, bound, stopAtEarlierStrings,
                                      codes, window)
          : DecodeLoop<kPath, kPadded, false>(context, chunk, destination, bound, stopAtEarlierStrings,
                                       codes, window);
  if (codes > 64) store.mostlyBytes = result.written < codes + codes / 4;
  return result;
}

}  // namespace

namespace detail {

template <DecoderPath kPath>
ChunkDecode DecodeChunkWithinBy(CodecContext& context, const std::uint8_t* bytes,
                                std::int32_t length, ByteSink& destination,
                                std::uint64_t bound, bool stopAtEarlierStrings) {
  context.State().BytePos = 0;
  if (length < 0) length = 0;
  const ChunkInput given{bytes, length, static_cast<std::uint64_t>(length),
                         static_cast<std::uint64_t>(length) * 8};
  if (length > kCopiedInput) {
    return DecodeWithBestLoop<kPath, false>(context, given, destination, bound,
                                            stopAtEarlierStrings);
  }
  // Exactly the chunk and the margin, so that a read past the margin is a
  // read past the vector, which the address sanitizer reports.
  std::vector<std::uint8_t>& input = ContextAccess::Store(context).input;
  input.resize(static_cast<std::size_t>(length) + kReadMargin);
  if (length > 0) std::memcpy(input.data(), bytes, static_cast<std::size_t>(length));
  std::memset(input.data() + length, 0, kReadMargin);
  const ChunkInput copy{input.data(), length, given.byteLength, given.bitLength};
  return DecodeWithBestLoop<kPath, true>(context, copy, destination, bound, stopAtEarlierStrings);
}

template <DecoderPath kPath>
ChunkDecode DecodeChunkFromBy(CodecContext& context, ChunkSource& source, std::int32_t length,
                              ByteSink& destination, std::uint64_t bound,
                              bool stopAtEarlierStrings, std::size_t window) {
  // The window holds the bytes kept before the code being read and those it
  // is read from, and some to read on with.
  static_assert(kLeastChunkWindow > kStateBytes + kCodeBytes);
  context.State().BytePos = 0;
  if (length < 0) length = 0;
  std::vector<std::uint8_t>& buffer = ContextAccess::Store(context).input;
  buffer.resize(std::clamp(window, kLeastChunkWindow, kChunkWindow));
  ChunkWindow held{source, buffer};
  // Nothing is held yet: the first code's test reads the first window.
  const ChunkInput chunk{buffer.data(), 0, static_cast<std::uint64_t>(length),
                         static_cast<std::uint64_t>(length) * 8};
  return DecodeWithBestLoop<kPath, false>(context, chunk, destination, bound,
                                          stopAtEarlierStrings, &held);
}

template ChunkDecode DecodeChunkWithinBy<DecoderPath::Wide>(CodecContext&, const std::uint8_t*,
                                                            std::int32_t, ByteSink&,
                                                            std::uint64_t, bool);
template ChunkDecode DecodeChunkWithinBy<DecoderPath::Narrow>(CodecContext&, const std::uint8_t*,
                                                              std::int32_t, ByteSink&,
                                                              std::uint64_t, bool);
template ChunkDecode DecodeChunkFromBy<DecoderPath::Wide>(CodecContext&, ChunkSource&,
                                                          std::int32_t, ByteSink&, std::uint64_t,
                                                          bool, std::size_t);
template ChunkDecode DecodeChunkFromBy<DecoderPath::Narrow>(CodecContext&, ChunkSource&,
                                                            std::int32_t, ByteSink&,
                                                            std::uint64_t, bool, std::size_t);

}  // namespace detail

std::uint32_t DecodeChunk(CodecContext& context, const std::uint8_t* bytes, std::int32_t length,
                          ByteSink& destination) {
  DecodeChunkWithin(context, bytes, length, destination, kNoOutputBound);
  return context.State().ByteTotal;
}

std::uint32_t DecodeChunk(const std::uint8_t* bytes, std::int32_t length,
                          ByteSink& destination) {
  return DecodeChunk(DefaultCodecContext(), bytes, length, destination);
}

ChunkDecode DecodeChunkWithin(CodecContext& context, const std::uint8_t* bytes,
                              std::int32_t length, ByteSink& destination, std::uint64_t bound,
                              bool stopAtEarlierStrings) {
  return detail::DecodeChunkWithinBy<detail::kDecoderPath>(context, bytes, length, destination,
                                                          bound, stopAtEarlierStrings);
}

ChunkDecode DecodeChunkFrom(CodecContext& context, ChunkSource& source, std::int32_t length,
                            ByteSink& destination, std::uint64_t bound,
                            bool stopAtEarlierStrings, std::size_t window) {
  return detail::DecodeChunkFromBy<detail::kDecoderPath>(context, source, length, destination,
                                                        bound, stopAtEarlierStrings, window);
}

}  // namespace lzw
