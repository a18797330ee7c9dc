// DecodeChunk on arbitrary bytes, cut into several chunks of one file so that
// strings left by one chunk's blocks reach the first codes of the next.
//
// Input: a first byte whose low 3 bits give the number of cuts n, then n
// 16-bit little-endian chunk lengths, then the chunk bytes (the last chunk
// takes what is left). Each chunk must decode to exactly the bytes and total
// of the plain table decoder, and the total must grow by exactly the bytes
// written. The decoder's other path (codec/detail/decoder_path.h), and the
// same chunks read from a source, through a window of 16 to 264 bytes (the
// first byte's high 5 bits), must give the same bytes and the same state
// after each.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/context.h"
#include "codec/decoder.h"
#include "codec/detail/decoder_path.h"
#include "codec/dictionary.h"
#include "codec/reference/reference.h"
#include "codec/stream.h"
#include "fuzz_check.h"
#include "support/test_data.h"

namespace {

struct Chunk {
  const std::uint8_t* bytes;
  std::int32_t length;
};

struct After {
  std::int32_t nextCode, codeWidth, bitCount, bytePos;
  std::uint32_t bitBuffer, byteTotal;
  bool operator==(const After&) const = default;
};
After StateAfter() {
  const lzw::CodecState& s = lzw::State();
  return {s.NextCode, s.CodeWidth, s.BitCount, s.BytePos, s.BitBuffer, s.ByteTotal};
}

std::vector<Chunk> Cut(const std::uint8_t* data, std::size_t size) {
  std::vector<Chunk> chunks;
  if (size == 0) return chunks;
  const std::size_t cuts = data[0] & 7u;
  std::size_t at = 1;
  std::vector<std::size_t> lengths;
  for (std::size_t i = 0; i < cuts && at + 2 <= size; ++i, at += 2) {
    lengths.push_back(static_cast<std::size_t>(data[at] | (data[at + 1] << 8)));
  }
  for (const std::size_t wanted : lengths) {
    const std::size_t length = wanted < size - at ? wanted : size - at;
    chunks.push_back({data + at, static_cast<std::int32_t>(length)});
    at += length;
  }
  chunks.push_back({data + at, static_cast<std::int32_t>(size - at)});
  return chunks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lzw;
  const std::vector<Chunk> chunks = Cut(data, size);

  std::vector<std::vector<std::uint8_t>> fastBytes;
  std::vector<std::uint32_t> fastTotals;
  std::vector<After> fastStates;
  FreeDictionary();
  ResetByteTotal();
  std::uint32_t before = 0;
  for (const Chunk& chunk : chunks) {
    VectorSink sink;
    const std::uint32_t total = DecodeChunk(chunk.bytes, chunk.length, sink);
    FUZZ_CHECK(total - before == static_cast<std::uint32_t>(sink.bytes.size()));
    FUZZ_CHECK(State().BytePos <= chunk.length);
    before = total;
    fastBytes.push_back(std::move(sink.bytes));
    fastTotals.push_back(total);
    fastStates.push_back(StateAfter());
  }

  // The decoder's other path: the same bytes and state after each chunk.
  constexpr detail::DecoderPath kOther = detail::kDecoderPath == detail::DecoderPath::Wide
                                             ? detail::DecoderPath::Narrow
                                             : detail::DecoderPath::Wide;
  FreeDictionary();
  ResetByteTotal();
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    VectorSink sink;
    detail::DecodeChunkWithinBy<kOther>(DefaultCodecContext(), chunks[i].bytes, chunks[i].length,
                                        sink, kNoOutputBound, false);
    FUZZ_CHECK(sink.bytes == fastBytes[i]);
    FUZZ_CHECK(StateAfter() == fastStates[i]);
  }

  const std::size_t window = size == 0 ? kLeastChunkWindow : 16 + (data[0] >> 3) * 8u;
  FreeDictionary();
  ResetByteTotal();
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    testing::MemoryChunkSource source(
        {chunks[i].bytes, static_cast<std::size_t>(chunks[i].length)});
    VectorSink sink;
    DecodeChunkFrom(DefaultCodecContext(), source, chunks[i].length, sink, kNoOutputBound, false,
                    window);
    FUZZ_CHECK(!source.ReadPastEnd());
    FUZZ_CHECK(sink.bytes == fastBytes[i]);
    FUZZ_CHECK(StateAfter() == fastStates[i]);
  }

  FreeDictionary();
  ResetByteTotal();
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    VectorSink sink;
    const std::uint32_t total =
        ReferenceDecodeChunk(chunks[i].bytes, chunks[i].length, sink);
    FUZZ_CHECK(total == fastTotals[i]);
    FUZZ_CHECK(sink.bytes == fastBytes[i]);
  }
  FreeDictionary();
  return 0;
}
