// Codec helpers for tests: hex text, and encoding or decoding a whole input.
#ifndef LZWCONV_TESTS_TEST_DATA_H
#define LZWCONV_TESTS_TEST_DATA_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/decoder.h"
#include "support/datagen.h"
#include "codec/encoder.h"
#include "codec/stream.h"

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

using ChunkEncoder = std::uint32_t (*)(std::uint8_t* buffer, std::int32_t& length,
                                       ByteSource& source);

// ResetByteTotal, then `encode` (EncodeChunk or ReferenceEncodeChunk) until
// the input is used up, as the compressor calls it; then FreeDictionary.
std::vector<EncodedChunk> EncodeAll(const Bytes& input, ChunkEncoder encode = EncodeChunk);

// A chunk held in memory, handed to DecodeChunkFrom in order. A read that
// would pass the chunk's end fails, and is remembered.
class MemoryChunkSource final : public ChunkSource {
 public:
  explicit MemoryChunkSource(std::span<const std::uint8_t> chunk) : chunk_(chunk) {}
  bool Read(std::uint8_t* to, std::size_t size) override;
  bool ReadPastEnd() const { return readPastEnd_; }

 private:
  std::span<const std::uint8_t> chunk_;
  std::size_t given_ = 0;
  bool readPastEnd_ = false;
};

}  // namespace lzw::testing

#endif  // LZWCONV_TESTS_TEST_DATA_H
