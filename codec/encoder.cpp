#include "codec/encoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "codec/detail/context.h"
#include "codec/detail/string_index.h"

namespace lzw {
namespace {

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
    const std::int32_t longer = index.Find(StringIndex::Key(run.top, byte));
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

}  // namespace

std::uint32_t EncodeChunk(CodecContext& context, std::uint8_t* buffer, std::int32_t& length,
                          ByteSource& source) {
  CodecState& shared = context.State();
  shared.BytePos = 0;
  detail::ResetCodes(shared);
  StringIndex& index = detail::ContextAccess::Index(context);
  index.NewChunk();
  std::uint16_t* const codes = index.Codes();
  // The codes are not packed as they come: the loop logs each with the add
  // that follows it, and the chunk's bytes are written from the log at the
  // end. The width of each code follows from its place, so the loop keeps
  // no bit buffer and no width.
  std::uint32_t* const log = index.Log();
  RunCache run;

  std::uint32_t total = shared.ByteTotal;
  // The source's bytes are read through a local window, handed back to it
  // only to refill and at the end. The bytes of the window before `p` and
  // from `counted` on are not yet in `total`.
  const std::uint8_t* p = source.Next();
  const std::uint8_t* end = source.End();
  const std::uint8_t* counted = p;
  // Makes bytes available at `p`; false at the end of the source.
  const auto refill = [&]() {
    total += static_cast<std::uint32_t>(p - counted);
    source.Advance(p);
    if (!source.Fill()) return false;
    p = counted = source.Next();
    end = source.End();
    return true;
  };
  std::uint32_t added = 0;      // strings added: NextCode - FirstStringCode
  std::int32_t tail = -1;       // the code written after the last add, if any
  std::int32_t last = EndCode;  // the code that ends the chunk
  // The first byte is a one-byte string, always in the dictionary; an empty
  // source writes the end code alone.
  if (p != end || refill()) {
    std::uint32_t current = *p++;  // code of the current string
    for (;;) {
      if (p == end && !refill()) {  // the end of the source
        tail = static_cast<std::int32_t>(current);
        break;
      }
      const std::uint32_t byte = *p++;
      const std::uint32_t key =
          StringIndex::Key(static_cast<std::int32_t>(current), static_cast<std::uint8_t>(byte));
      const std::uint32_t found = codes[key];
      if (found != 0) {  // the string is in the dictionary
        current = found;
        continue;
      }
      log[added] = (key << 12) | current;
      codes[key] = static_cast<std::uint16_t>(added + FirstStringCode);
      ++added;
      // A run of `byte` shows as a miss on a string of it followed by it
      // once more: its first pair, or the longest run string that the run
      // cache knows. Nothing else is looked at on a miss, to keep misses
      // cheap.
      const bool onRun = current == byte || (static_cast<std::int32_t>(current) == run.top &&
                                             static_cast<std::int32_t>(byte) == run.byte);
      current = byte;
      if (added > kLastEncodedCode - FirstStringCode) {  // full: `byte` opens the next chunk
        source.Advance(p);
        source.PushBack();
        total += static_cast<std::uint32_t>(p - counted) - 1;
        last = FillerCode;
        break;
      }
      // The string begins anew at `byte`. If the source goes on with as
      // many more of it as the longest run string of it in the dictionary
      // holds, every lookup up to that string finds it.
      if (onRun) {
        const std::int32_t newest = static_cast<std::int32_t>(added) + FirstStringCode - 1;
        const std::uint32_t skipped =
            SkipRun(index, run, newest, static_cast<std::uint8_t>(byte), p, end);
        if (skipped > 0) {
          p += skipped;
          current = static_cast<std::uint32_t>(run.top);
        }
      }
    }
  }
  index.Added(static_cast<std::int32_t>(added) + FirstStringCode);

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
  const std::int32_t nextCode = static_cast<std::int32_t>(added) + FirstStringCode;
  const std::uint32_t width = nextCode <= 512 ? 9 : nextCode <= 1024 ? 10 : 11;
  if (tail >= 0) writer.Put(static_cast<std::uint32_t>(tail), width);
  // WriteLastCode: the last code, then its pending bits in a final byte.
  writer.Put(static_cast<std::uint32_t>(last), width);
  buffer[writer.pos++] =
      static_cast<std::uint8_t>((writer.bits & 0xFFu) << (8 - writer.count));

  CodecState& s = shared;
  s.NextCode = nextCode;
  s.CodeWidth = static_cast<std::int32_t>(width);
  s.BitBuffer = static_cast<std::uint32_t>(writer.bits);
  s.BitCount = static_cast<std::int32_t>(writer.count);
  s.BytePos = static_cast<std::int32_t>(writer.pos);
  s.ByteTotal = total;
  length = s.BytePos;
  return total;
}

std::uint32_t EncodeChunk(std::uint8_t* buffer, std::int32_t& length, ByteSource& source) {
  return EncodeChunk(DefaultCodecContext(), buffer, length, source);
}

}  // namespace lzw
