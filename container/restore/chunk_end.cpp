/*
 * Works out where a chunk's codes end from the state the decoder stopped in, by reading the last
 * code back out of the bytes with CodeBits.
 */
#include "container/restore/chunk_end.h"

#include <algorithm>

namespace lzw::restore {

std::uint32_t CodeBits(const std::uint8_t* bytes, std::uint64_t bit, std::uint32_t count) {
  std::uint32_t value = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint64_t at = bit + k;
    value = (value << 1) | ((bytes[at / 8] >> (7 - at % 8)) & 1u);
  }
  return value;
}

ChunkEnd FindChunkEnd(const std::uint8_t* bytes, std::uint32_t length, const CodecState& state) {
  const std::uint64_t bits = std::uint64_t{length} * 8;
  // Bits loaded but not yet used are taken off: BytePos 5 with BitCount 3 stops at bit 37.
  const std::uint64_t stopped =
      static_cast<std::uint64_t>(state.BytePos) * 8 - static_cast<std::uint64_t>(state.BitCount);
  const auto width = static_cast<std::uint32_t>(state.CodeWidth);
  ChunkEnd end;
  std::uint64_t bytesUsed = static_cast<std::uint64_t>(state.BytePos);
  end.endBit = stopped;
  end.endCode = width >= 9 && width <= 12 && stopped >= width && stopped <= bits &&
                CodeBits(bytes, stopped - width, width) == static_cast<std::uint32_t>(EndCode);
  if (state.NextCode == 512 && width == 10) {
    // The first place is where a 10-bit code already taken began, the second where one not taken
    // would begin. Stopped at 37, an end code at bit 27 ends at 36, within 5 bytes.
    for (const std::uint64_t bit : {stopped >= 10 ? stopped - 10 : stopped, stopped}) {
      if (bit + 9 <= bits && CodeBits(bytes, bit, 9) == static_cast<std::uint32_t>(EndCode)) {
        end.endBit = bit + 9;
        end.endCode = true;
        bytesUsed = (bit + 9 + 7) / 8;
        break;
      }
    }
  }
  end.length = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(bytesUsed, 1, length));
  return end;
}

}  // namespace lzw::restore
