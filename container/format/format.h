// The container file: a 14-byte header, the chunks back to back, then the
// chunk table. All integers are unsigned little-endian, without padding.
//
//   offset 0            ContainerHeader (14 bytes)
//   offset 14           the chunks, in source order
//   offset TableOffset  ChunkCount entries of ChunkEntry (8 bytes each)
//
// A chunk's length is the next entry's DataOffset (TableOffset after the
// last) minus its own, as a 32-bit number. Every entry's RunningTotal is the
// count of source bytes covered by that chunk and all before it, except the
// last entry's, which holds that count minus one (modulo 2^32).
#ifndef LZWCONV_CONTAINER_FORMAT_FORMAT_H
#define LZWCONV_CONTAINER_FORMAT_FORMAT_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace lzw {

inline constexpr std::uint16_t kContainerMagic = 0x5352;  // "RS" on disk
inline constexpr std::size_t kHeaderSize = 14;
inline constexpr std::size_t kEntrySize = 8;
inline constexpr std::uint32_t kFirstChunkOffset = 14;
// The header and table count offsets and sizes in 32 bits: no container,
// nor the source it holds, may pass this.
inline constexpr std::uint64_t kLargestOffset = 0xFFFFFFFFu;

struct ContainerHeader {
  std::uint16_t Magic = kContainerMagic;
  std::uint32_t ChunkCount = 0;
  std::uint32_t TableOffset = kFirstChunkOffset;
  std::uint32_t SourceSize = 0;
};

struct ChunkEntry {
  std::uint32_t DataOffset = 0;
  std::uint32_t RunningTotal = 0;
};

using HeaderBytes = std::array<std::uint8_t, kHeaderSize>;
using EntryBytes = std::array<std::uint8_t, kEntrySize>;

HeaderBytes EncodeHeader(const ContainerHeader& header);
ContainerHeader DecodeHeader(const std::uint8_t* bytes);  // kHeaderSize bytes
EntryBytes EncodeEntry(const ChunkEntry& entry);
ChunkEntry DecodeEntry(const std::uint8_t* bytes);  // kEntrySize bytes

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_FORMAT_FORMAT_H
