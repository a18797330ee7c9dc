#include "codec/encoder.h"

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <cstring>

#include "codec/detail/context.h"
#include "codec/detail/string_index.h"

namespace lzw {
namespace {

using detail::kFullChunkStrings;
using detail::kLastEncodedCode;
using detail::StringIndex;

// The code writer of the chunk's log: the same bytes and pending bits as
// WriteCode, without a loop per code. It always stores two bytes and keeps
// one or both; a byte kept later or the chunk's final byte overwrites the
// other, so nothing is stored at or past the chunk's end.
struct CodeWriter {
  std::uint64_t bits = 0;   // BitBuffer's bits, and older ones above them
  std::uint32_t count = 0;  // pending bits
  std::uint32_t pos = 0;    // BytePos
  std::uint8_t* out = nullptr;

  void Put(std::uint32_t code, std::uint32_t width) {
    bits = (bits << width) | code;
    count += width;
    // Between 1 and 8 bits were pending, so now 10 to 19: one or two whole
    // bytes are stored and 1 to 8 bits stay, as WriteCode leaves them.
    const auto top = static_cast<std::uint32_t>((bits << 16) >> count);
    out[pos] = static_cast<std::uint8_t>(top >> 8);
    out[pos + 1] = static_cast<std::uint8_t>(top);
    const std::uint32_t stored = (count - 1) >> 3;
    pos += stored;
    count -= stored * 8;
  }
};

// The longest run b, bb, bbb, ... of one byte value b whose strings are all
// in the chunk's dictionary, and the code of that longest one, learned when
// the source runs on b. A run of the source can then skip the lookups that
// are bound to find each string.
struct RunCache {
  std::int32_t byte = -1;  // none yet in this chunk
  std::int32_t top = 0;
  std::uint32_t length = 0;
};

// The key (StringIndex::Key) of the run cache's longest string followed by
// its byte once more: the miss that goes on past it. None before the cache
// knows a byte.
inline std::uint32_t RunKey(const RunCache& run) {
  return run.byte < 0 ? ~0u
                      : StringIndex::Key(static_cast<std::uint32_t>(run.top),
                                         static_cast<std::uint32_t>(run.byte));
}

// Skip a run only when it is at least this long; shorter ones go by lookups.
constexpr std::uint32_t kShortestSkip = 8;

// True when the `count` bytes at `p` are all `byte`.
inline bool AllAre(const std::uint8_t* p, std::uint32_t count, std::uint8_t byte) {
  const std::uint64_t pattern = 0x0101010101010101ull * byte;
  std::uint32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p + k, 8);
    if (word != pattern) return false;
  }
  for (; k < count; ++k) {
    if (p[k] != byte) return false;
  }
  return true;
}

// How many of the bytes at `p` (before `end`) a run of `byte` lets the
// encoder skip: as many as the longest run string of `byte` in the
// dictionary holds after its first byte, when they are all `byte`; else 0.
// Brings the run cache up to date first; `newest`, the code added last, is
// the prefix of nothing yet, so the search for longer strings stops there
// without a load. Out of line, to leave the chunk
// loop's registers alone.
[[gnu::noinline]] std::uint32_t SkipRun(const StringIndex& index, RunCache& run,
                                         std::int32_t newest, std::uint8_t byte,
                                         const std::uint8_t* p, const std::uint8_t* end) {
  if (run.byte != byte) run = RunCache{byte, byte, 1};
  while (run.top != newest) {  // strings of the run added since last looked at
    const std::int32_t longer = index.Find(static_cast<std::uint32_t>(run.top), byte);
    if (longer < 0) break;
    run.top = longer;
    ++run.length;
  }
  const std::uint32_t skip = run.length - 1;
  if (run.length >= kShortestSkip && static_cast<std::uint32_t>(end - p) >= skip &&
      AllAre(p, skip, byte)) {
    return skip;
  }
  return 0;
}

// Stores `value`'s eight bytes at `out`, the most significant first.
inline void StoreBigEndian(std::uint8_t* out, std::uint64_t value) {
  for (int k = 0; k < 8; ++k) out[k] = static_cast<std::uint8_t>(value >> (56 - 8 * k));
}

// The bytes of a chunk that ends at a full dictionary, from the log of its
// kFullChunkStrings codes: 255 codes of 9 bits, 512 of 10 and the filler at
// 11, in 929 bytes, as the code writer would write them. Every code's place
// is known beforehand, so the codes are put in groups that fill whole
// bytes, without a count of pending bits carried from code to code: eight
// codes of 9 bits make 9 bytes, and the 10-bit codes, which begin 7 bits
// into a byte, make 5 bytes in fours with the 7 bits left by the four
// before. The eight-byte stores of a group reach into the next group's
// bytes, which that group's stores then write; the last ends at byte 929.
void PackFullChunk(const std::uint32_t* log, std::uint8_t* out) {
  const auto code = [log](std::uint32_t k) { return std::uint64_t{log[k] & 0xFFFu}; };
  std::uint32_t k = 0;
  for (std::uint32_t at = 0; at < 279; at += 9, k += 8) {
    StoreBigEndian(out + at, code(k) << 55 | code(k + 1) << 46 | code(k + 2) << 37 |
                                 code(k + 3) << 28 | code(k + 4) << 19 | code(k + 5) << 10 |
                                 code(k + 6) << 1 | code(k + 7) >> 8);
    out[at + 8] = static_cast<std::uint8_t>(code(k + 7));
  }
  // Codes 248 to 254: 63 bits, 7 bytes and 7 bits.
  const std::uint64_t seven = code(k) << 54 | code(k + 1) << 45 | code(k + 2) << 36 |
                              code(k + 3) << 27 | code(k + 4) << 18 | code(k + 5) << 9 |
                              code(k + 6);
  StoreBigEndian(out + 279, seven << 1);
  std::uint64_t pending = seven & 0x7F;  // 7 bits
  k += 7;
  for (std::uint32_t at = 286; at < 926; at += 5, k += 4) {
    const std::uint64_t four = code(k) << 30 | code(k + 1) << 20 | code(k + 2) << 10 | code(k + 3);
    StoreBigEndian(out + at, (pending << 57) | (four << 17));
    pending = four & 0x7F;
  }
  // The filler, at 11 bits after the 7 pending: two bytes and 2 bits.
  const std::uint64_t last = (pending << 11) | static_cast<std::uint64_t>(FillerCode);
  out[926] = static_cast<std::uint8_t>(last >> 10);
  out[927] = static_cast<std::uint8_t>(last >> 2);
  out[928] = static_cast<std::uint8_t>((last & 3) << 6);
}

// Where the chunk loops stand in the source and in the chunk: each copies it
// into locals, which stay in registers, and back when it stops.
struct LoopState {
  ByteSource& source;
  StringIndex& index;
  const std::uint8_t* p;  // the next byte
  const std::uint8_t* end;
  // The bytes of the window before `p` and from `counted` on are not yet in
  // `total`.
  const std::uint8_t* counted;
  std::uint32_t total;
  std::uint32_t added = 0;  // strings added: NextCode - FirstStringCode
  // The current string: its last byte, and its code less that byte, as its
  // slot holds it (0 for a one-byte string).
  std::uint32_t lastByte = 0;
  std::ptrdiff_t delta = 0;
  RunCache run;

  std::uint32_t Current() const {
    return static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(lastByte) + delta);
  }
};

enum class Stop {
  End,   // the source ended; the current string's code is the last of data
  Full,  // code 1024 was added; the byte after its string is to be pushed back
};

// Makes bytes available at `state.p`; false at the end of the source.
[[gnu::noinline]] bool Refill(LoopState& state) {
  state.total += static_cast<std::uint32_t>(state.p - state.counted);
  state.source.Advance(state.p);
  if (!state.source.Fill()) return false;
  state.p = state.counted = state.source.Next();
  state.end = state.source.End();
  return true;
}

// A run of `byte` shows as a miss on a string of it followed by it once
// more: its first pair (the current string is `byte` alone), or the longest
// run string of it that the run cache knows (the miss's key is `runKey`).
[[gnu::always_inline]] inline bool RunMiss(std::uint32_t current, std::uint32_t byte,
                                           std::uint32_t key, std::uint32_t runKey) {
  return (current == byte) | (key == runKey);
}

// After a run miss, whose string the loop has just added: the string that
// begins anew at `byte` may go as far as the longest run string of it in
// the dictionary at once (SkipRun). Updates `p`, the current string and the
// run's key.
[[gnu::always_inline]] inline void AfterRunMiss(LoopState& state, std::uint32_t added,
                                                std::uint32_t byte, const std::uint8_t*& p,
                                                const std::uint8_t* end, std::ptrdiff_t& delta,
                                                std::uint32_t& runKey) {
  const std::int32_t newest = static_cast<std::int32_t>(added) + FirstStringCode - 1;
  const std::uint32_t skipped =
      SkipRun(state.index, state.run, newest, static_cast<std::uint8_t>(byte), p, end);
  runKey = RunKey(state.run);
  if (skipped > 0) {
    p += skipped;
    delta = state.run.top - static_cast<std::int32_t>(byte);
  }
}

// The chunk loop for sources whose strings are often found: each byte waits
// on one load, whose address is known from the bytes but for the current
// string's `delta`, and on nothing else. Whether the string is there is used
// as data, never as a branch, so a miss costs what a hit costs, whatever
// the mix. The one branch that depends on a lookup is taken at a miss in a
// run: rarely.
Stop FindingLoop(LoopState& state) {
  std::int16_t* const slots = state.index.Slots();
  std::uint32_t* const log = state.index.Log();
  const std::uint8_t* p = state.p;
  const std::uint8_t* end = state.end;
  std::uint32_t added = state.added;
  std::uint32_t lastByte = state.lastByte;
  std::ptrdiff_t delta = state.delta;
  std::uint32_t runKey = RunKey(state.run);
  const auto save = [&] {
    state.p = p;
    state.end = end;
    state.added = added;
    state.lastByte = lastByte;
    state.delta = delta;
  };
  for (;;) {
    if (p == end) {
      save();
      if (!Refill(state)) return Stop::End;
      p = state.p;
      end = state.end;
    }
    const std::uint32_t byte = *p++;
    std::int16_t* row = slots + ((byte << 10) + lastByte);
    // The row is made from the bytes ahead of the load, rather than folded
    // with `delta` into one index on the load's path.
    asm("" : "+r"(row));
    const std::ptrdiff_t next = row[delta];
    const std::uint32_t current =
        static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(lastByte) + delta);
    // Logged and stored whatever the lookup found: a hit stores its slot
    // back as it was, and its log entry is written over by the next one's.
    const std::uint32_t key = StringIndex::Key(current, byte);
    log[added] = (key << 12) | current;
    const std::uint32_t missMask = 0u - static_cast<std::uint32_t>(next == 0);
    row[delta] = static_cast<std::int16_t>(static_cast<std::uint32_t>(next) |
                                           (missMask & (added + FirstStringCode - byte)));
    added -= missMask;
    const std::uint32_t runMiss =
        missMask & (0u - static_cast<std::uint32_t>(RunMiss(current, byte, key, runKey)));
    lastByte = byte;
    delta = next;
    if (added == kFullChunkStrings) {  // full: `byte` opens the next chunk
      save();
      return Stop::Full;
    }
    if (runMiss != 0) AfterRunMiss(state, added, byte, p, end, delta, runKey);
  }
}

// The chunk loop for sources whose strings are mostly not found (random
// bytes): it bets on a miss, so that the next lookup need not wait for this
// one, and pays a misprediction at each hit.
Stop MissingLoop(LoopState& state) {
  std::int16_t* const slots = state.index.Slots();
  std::uint32_t* const log = state.index.Log();
  const std::uint8_t* p = state.p;
  const std::uint8_t* end = state.end;
  std::uint32_t added = state.added;
  std::uint32_t lastByte = state.lastByte;
  std::ptrdiff_t delta = state.delta;
  std::uint32_t runKey = RunKey(state.run);
  const auto save = [&] {
    state.p = p;
    state.end = end;
    state.added = added;
    state.lastByte = lastByte;
    state.delta = delta;
  };
  // The delta of a one-byte string, which the compiler is not to take from
  // the load that found 0: the bet is only won if the next lookup does not
  // wait for it.
  std::ptrdiff_t zero = 0;
  asm("" : "+r"(zero));
  for (;;) {
    if (p == end) {
      save();
      if (!Refill(state)) return Stop::End;
      p = state.p;
      end = state.end;
    }
    const std::uint32_t byte = *p++;
    std::int16_t* const row = slots + ((byte << 10) + lastByte);
    const std::ptrdiff_t next = row[delta];
    if (next != 0) {
      lastByte = byte;
      delta = next;
      continue;
    }
    const std::uint32_t current =
        static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(lastByte) + delta);
    const std::uint32_t key = StringIndex::Key(current, byte);
    log[added] = (key << 12) | current;
    row[delta] = static_cast<std::int16_t>(added + FirstStringCode - byte);
    ++added;
    lastByte = byte;
    delta = zero;
    if (added == kFullChunkStrings) {
      save();
      return Stop::Full;
    }
    if (RunMiss(current, byte, key, runKey)) AfterRunMiss(state, added, byte, p, end, delta, runKey);
  }
}

}  // namespace

std::uint32_t EncodeChunk(CodecContext& context, std::uint8_t* buffer, std::int32_t& length,
                          ByteSource& source) {
  CodecState& shared = context.State();
  shared.BytePos = 0;
  detail::ResetCodes(shared);
  StringIndex& index = detail::ContextAccess::Index(context);
  index.NewChunk();
  // The codes are not packed as they come: the loop logs each with the add
  // that follows it, and the chunk's bytes are written from the log at the
  // end. The width of each code follows from its place, so the loop keeps
  // no bit buffer and no width.
  const std::uint32_t* const log = index.Log();

  // The source's bytes are read through a local window, handed back to it
  // only to refill and at the end.
  LoopState state{source, index, source.Next(), source.End(), source.Next(), shared.ByteTotal,
                  0,      0,     0,             RunCache{}};
  const std::uint32_t before = state.total;
  std::int32_t tail = -1;       // the code written after the last add, if any
  std::int32_t last = EndCode;  // the code that ends the chunk
  // The first byte is a one-byte string, always in the dictionary; an empty
  // source writes the end code alone.
  if (state.p != state.end || Refill(state)) {
    state.lastByte = *state.p++;
    const Stop stop = index.MissesMostly() ? MissingLoop(state) : FindingLoop(state);
    if (stop == Stop::End) {
      tail = static_cast<std::int32_t>(state.Current());
    } else {
      source.Advance(state.p);
      source.PushBack();
      state.total += static_cast<std::uint32_t>(state.p - state.counted) - 1;
      last = FillerCode;
      // A full chunk of nearly one byte per code was nearly all misses; the
      // next one will most likely be so too.
      index.MissesMostly() = (state.total - before) * 4 < kFullChunkStrings * 5;
    }
  }
  const std::uint32_t added = state.added;
  const std::uint32_t total = state.total;
  index.Added(added);

  CodecState& s = shared;
  const std::int32_t nextCode = static_cast<std::int32_t>(added) + FirstStringCode;
  const std::uint32_t width = nextCode <= 512 ? 9 : nextCode <= 1024 ? 10 : 11;
  s.NextCode = nextCode;
  s.CodeWidth = static_cast<std::int32_t>(width);
  s.ByteTotal = total;
  if (last == FillerCode) {
    PackFullChunk(log, buffer);
    // The last 32 bits written: the filler under the last two codes and the
    // lowest bit of the one before; 2 of them were pending for the last byte.
    constexpr std::uint32_t k = kFullChunkStrings;
    s.BitBuffer = (log[k - 3] & 1u) << 31 | (log[k - 2] & 0xFFFu) << 21 |
                  (log[k - 1] & 0xFFFu) << 11 | static_cast<std::uint32_t>(FillerCode);
    s.BitCount = 2;
    s.BytePos = BlockLength;
    length = BlockLength;
    return total;
  }

  // The codes, each at the width in force when it was written. The one
  // before the add of code c has the width for NextCode c: 9 bits up to the
  // add of 512 (the first 255 codes), then 10. The tail and the last code
  // have the width for the final NextCode.
  CodeWriter writer;
  writer.out = buffer;
  constexpr std::uint32_t kNarrow = 513 - FirstStringCode;
  const std::uint32_t narrow = std::min(added, kNarrow);
  for (std::uint32_t k = 0; k < narrow; ++k) writer.Put(log[k] & 0xFFFu, 9);
  for (std::uint32_t k = narrow; k < added; ++k) writer.Put(log[k] & 0xFFFu, 10);
  if (tail >= 0) writer.Put(static_cast<std::uint32_t>(tail), width);
  // WriteLastCode: the last code, then its pending bits in a final byte.
  writer.Put(static_cast<std::uint32_t>(last), width);
  buffer[writer.pos++] =
      static_cast<std::uint8_t>((writer.bits & 0xFFu) << (8 - writer.count));

  s.BitBuffer = static_cast<std::uint32_t>(writer.bits);
  s.BitCount = static_cast<std::int32_t>(writer.count);
  s.BytePos = static_cast<std::int32_t>(writer.pos);
  length = s.BytePos;
  return total;
}

std::uint32_t EncodeChunk(std::uint8_t* buffer, std::int32_t& length, ByteSource& source) {
  return EncodeChunk(DefaultCodecContext(), buffer, length, source);
}

}  // namespace lzw
