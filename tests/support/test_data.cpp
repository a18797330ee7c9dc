/*
 * Converts between bytes and hex or plain text, runs an encoder over a whole input, and serves a
 * chunk from memory piece by piece.
 */
#include "support/test_data.h"

#include <algorithm>
#include <stdexcept>

#include "codec/context.h"
#include "codec/dictionary.h"
#include "codec/encoder.h"

namespace lzw::testing {

Bytes FromHex(std::string_view hex) {
  Bytes out;
  // The pending first digit of a pair, or -1 when none is waiting. For "8C" it holds 8, then 8 *
  // 16 + 12 gives 140.
  int high = -1;
  for (const char c : hex) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    if (value < 0) {
      if (c == ' ') continue;
      throw std::invalid_argument("not hex");
    }
    if (high < 0) {
      high = value;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + value));
      high = -1;
    }
  }
  return out;
}

std::string ToHex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::vector<EncodedChunk> EncodeAll(const Bytes& input, ChunkEncoder encode) {
  std::vector<EncodedChunk> chunks;
  MemorySource source(input);
  ResetByteTotal();
  std::uint8_t buffer[BlockLength];
  // The body runs before the test, so an empty input still yields one chunk. The encoder takes the
  // buffer's capacity in length and leaves the bytes used there.
  do {
    std::int32_t length = BlockLength;
    const std::uint32_t total = encode(buffer, length, source);
    chunks.push_back({Bytes(buffer, buffer + length), total});
  } while (chunks.back().total < input.size());
  FreeDictionary();
  return chunks;
}

bool MemoryChunkSource::Read(std::uint8_t* to, std::size_t size) {
  // given_ never exceeds the chunk's size, so this subtraction cannot wrap, as given_ + size
  // could. A refused read leaves given_ where it was.
  if (size > chunk_.size() - given_) {
    readPastEnd_ = true;
    return false;
  }
  std::copy_n(chunk_.begin() + static_cast<std::ptrdiff_t>(given_), size, to);
  given_ += size;
  return true;
}

}  // namespace lzw::testing
