// Where the decoder keeps the strings of codes 258 and up.
//
// While a block is decoded, its output goes to one buffer, and each string
// code made in the block is a slice of that buffer: the previous code's output
// followed by one more byte. Codes that an earlier block made and the current
// one has not made again keep their strings there too (the first code of a
// block may name such a code). The store alternates between two buffers; when
// a buffer is about to be reused, the strings still held in it are copied into
// the code's table entry, so nothing older than the previous block needs a
// buffer of its own.
#ifndef LZWCONV_CODEC_DETAIL_DECODER_STORE_H
#define LZWCONV_CODEC_DETAIL_DECODER_STORE_H

#include <array>
#include <cstdint>
#include <vector>

#include "codec/dictionary.h"

namespace lzw::detail {

inline constexpr std::int8_t kInTable = -1;

// Eight bytes with no padding, so that the decoder stores one word per code
// and can make the slices of a run of codes as a run of words. A string the
// decoder makes is at most kMaxStringLength (4096) bytes long.
struct SliceRef {
  std::uint32_t offset = 0;
  std::uint16_t length = 0;
  std::int8_t buffer = kInTable;  // 0 or 1, or kInTable: the table's entry of the code
  std::uint8_t unused = 0;
};
static_assert(sizeof(SliceRef) == 8);

// Every output buffer begins with the 256 byte values, so that a byte code
// is a slice of one byte like any other code, and the block's own output
// starts after them.
inline constexpr std::uint32_t kBytePrefix = 256;

struct DecoderStore {
  DecoderStore() { Forget(); }
  // Back to the state of a new context, with the buffers released: every
  // code's string is its table entry, and codes 0 to 255 are slices of the
  // buffers' prefix. The speed hint is kept.
  void Forget() {
    for (int b = 0; b < 2; ++b) {
      std::vector<std::uint8_t>().swap(output[b]);
      endCode[b] = FirstStringCode;
    }
    current = 0;
    slices.fill(SliceRef{});
    for (std::uint32_t code = 0; code < 256; ++code) slices[code] = SliceRef{code, 1, kInTable};
    std::vector<std::uint8_t>().swap(input);
  }

  std::vector<std::uint8_t> output[2];
  // One past the last code made by the block that last wrote each buffer.
  std::int32_t endCode[2] = {FirstStringCode, FirstStringCode};
  int current = 0;  // buffer of the block in progress, or of the last block
  std::array<SliceRef, kCodeCount> slices{};
  // The chunk's bytes with room after them, so that codes can be read a
  // whole word at a time.
  std::vector<std::uint8_t> input;
  // The last chunk's strings were nearly all single bytes (a speed hint only).
  bool mostlyBytes = false;
};

}  // namespace lzw::detail

#endif  // LZWCONV_CODEC_DETAIL_DECODER_STORE_H
