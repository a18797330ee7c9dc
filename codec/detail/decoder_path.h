// The decoder's two ways through a chunk's codes, which give the same bytes,
// totals and state, and differ only in how their loop keeps its state:
//
// - Wide, for machines with 64-bit words: the whole chunk loop in one
//   function, its state in registers.
// - Narrow, for machines with 32-bit words (WebAssembly, 32-bit x86): the
//   run of codes that need no test of their own taken by a loop of its own,
//   over 32-bit locals, so that a compiler with fewer or narrower registers
//   keeps that loop's few values in them instead of spilling the chunk
//   loop's whole state on every code.
//
// DecodeChunk, DecodeChunkWithin and DecodeChunkFrom take kDecoderPath, the
// one for the word size the codec is built for. Both are compiled into every
// build, so that the tests and fuzzers check each against the plain codec;
// a program that never names the other leaves it to the linker to drop.
#ifndef LZWCONV_CODEC_DETAIL_DECODER_PATH_H
#define LZWCONV_CODEC_DETAIL_DECODER_PATH_H

#include <cstddef>
#include <cstdint>

#include "codec/context.h"
#include "codec/decoder.h"
#include "codec/stream.h"

namespace lzw::detail {

enum class DecoderPath { Wide, Narrow };

inline constexpr DecoderPath kDecoderPath =
    sizeof(void*) >= sizeof(std::uint64_t) ? DecoderPath::Wide : DecoderPath::Narrow;

// DecodeChunkWithin and DecodeChunkFrom by the path named.
template <DecoderPath kPath>
ChunkDecode DecodeChunkWithinBy(CodecContext& context, const std::uint8_t* bytes,
                                std::int32_t length, ByteSink& destination,
                                std::uint64_t bound, bool stopAtEarlierStrings);
template <DecoderPath kPath>
ChunkDecode DecodeChunkFromBy(CodecContext& context, ChunkSource& source, std::int32_t length,
                              ByteSink& destination, std::uint64_t bound,
                              bool stopAtEarlierStrings, std::size_t window);

}  // namespace lzw::detail

#endif  // LZWCONV_CODEC_DETAIL_DECODER_PATH_H
