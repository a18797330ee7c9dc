// Codec helpers for tests: hex text, and encoding or decoding a whole input.
#ifndef LZWCONV_TESTS_TEST_DATA_H
#define LZWCONV_TESTS_TEST_DATA_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/datagen/datagen.h"

namespace lzw::testing {

using Bytes = std::vector<std::uint8_t>;

// "30 98 8C" <-> {0x30, 0x98, 0x8C}.
Bytes FromHex(std::string_view hex);
std::string ToHex(const Bytes& bytes);
Bytes ToBytes(std::string_view text);

struct EncodedChunk {
  Bytes bytes;
  std::uint32_t total = 0;
};

// ResetByteTotal, then EncodeChunk until the input is used up, as the
// compressor calls it; then FreeDictionary.
std::vector<EncodedChunk> EncodeAll(const Bytes& input);

}  // namespace lzw::testing

#endif  // LZWCONV_TESTS_TEST_DATA_H
