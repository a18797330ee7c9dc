// The chunk decoder: turns the bytes of one chunk back into source bytes.
#ifndef LZWCONV_CODEC_DECODER_H
#define LZWCONV_CODEC_DECODER_H

#include <cstddef>
#include <cstdint>

#include "codec/context.h"
#include "codec/dictionary.h"
#include "codec/stream.h"

namespace lzw {

// Decodes the chunk `bytes[0, length)` and writes the bytes it stands for to
// `destination`, in runs of at most one block's output (one write per block,
// not per code). Returns ByteTotal: the bytes written since ResetByteTotal,
// over all chunks of the file, counted whether or not the sink stored them.
//
// A block starts at the start of the chunk, after a ClearCode, and at every
// step that begins at a multiple of BlockLength; the first code of a block is
// written whatever its entry holds, including a string that an earlier block
// of the file left in it. The chunk ends at EndCode, where its bytes run out,
// or at a code whose reading took its last byte (never acted on, unless it is
// a block's first).
//
// Damaged data ends the chunk at the damaged code, with nothing read or
// written outside the chunk and the decoder's own buffers: a code above
// NextCode, a code that needs the first byte of an empty previous string, a
// block that would add code 4095 (whose add would widen codes past 12 bits),
// or a string longer than kMaxStringLength. The caller finds the shortfall by
// comparing totals.
//
// It works on `context`'s record, store and table (where the store keeps
// the strings that older blocks made).
std::uint32_t DecodeChunk(CodecContext& context, const std::uint8_t* bytes, std::int32_t length,
                          ByteSink& destination);

// DecodeChunk on DefaultCodecContext().
std::uint32_t DecodeChunk(const std::uint8_t* bytes, std::int32_t length,
                          ByteSink& destination);

// What DecodeChunkWithin tells about one chunk.
struct ChunkDecode {
  // Bytes the chunk wrote, at most the bound; ByteTotal grew by as many.
  std::uint64_t written = 0;
  // The chunk's output would have passed the bound. Decoding stopped at most
  // one block after the output passed it, and only the first `bound` bytes
  // were written.
  bool passedLimit = false;
  // The first code of one of its blocks is a string code (258 and up), whose
  // string is whatever an earlier block of the file last made under that
  // code. Otherwise the output depends on the chunk's bytes alone, so that
  // any thread can decode the chunk with a context of its own.
  bool namesEarlierStrings = false;
};

inline constexpr std::uint64_t kNoOutputBound = ~std::uint64_t{0};

// DecodeChunk with a bound on what the chunk writes: a restore gives each
// chunk the growth that the container's table claims for it, so that no
// chunk writes more than that, nor holds more than about that in memory.
// With `stopAtEarlierStrings`, decoding stops at the first code of a block
// that names an earlier block's string (namesEarlierStrings), for a caller
// that will decode the chunk again in order. DecodeChunk(c, b, n, d) is
// DecodeChunkWithin(c, b, n, d, kNoOutputBound), returning ByteTotal.
ChunkDecode DecodeChunkWithin(CodecContext& context, const std::uint8_t* bytes,
                              std::int32_t length, ByteSink& destination, std::uint64_t bound,
                              bool stopAtEarlierStrings = false);

// The bytes of a chunk too long to hold in memory, handed to the decoder in
// order as it needs them.
class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  // Copies the chunk's next `size` bytes to `to`; false if they cannot all be
  // read.
  virtual bool Read(std::uint8_t* to, std::size_t size) = 0;
};

inline constexpr std::size_t kChunkWindow = std::size_t{1} << 16;
inline constexpr std::size_t kLeastChunkWindow = 16;

// DecodeChunkWithin over a chunk of `length` bytes that `source` hands over,
// holding at most `window` bytes of it at a time (kChunkWindow; tests take
// smaller ones, down to kLeastChunkWindow, to move it on at every few codes):
// the same output, result and codec state as DecodeChunkWithin on the whole
// chunk. Bytes after the place where the chunk ends for the decoder are not
// read. If the source fails, the chunk ends where the bytes it gave end (the
// caller reports the failure).
ChunkDecode DecodeChunkFrom(CodecContext& context, ChunkSource& source, std::int32_t length,
                            ByteSink& destination, std::uint64_t bound,
                            bool stopAtEarlierStrings = false, std::size_t window = kChunkWindow);

// Longest string the decoder makes. A well-formed block of at most 929 bytes
// makes strings of at most 826 bytes; only a chain of blocks whose first codes
// name earlier blocks' strings grows them further.
inline constexpr std::uint32_t kMaxStringLength = 4096;

}  // namespace lzw

#endif  // LZWCONV_CODEC_DECODER_H
