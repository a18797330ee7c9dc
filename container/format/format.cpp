/*
 * Converts the container's header and table entries to and from their little-endian bytes. Values
 * are moved by shifts, so neither the host's byte order nor struct padding reaches the file.
 * Nothing is validated here: callers supply enough bytes and check the magic themselves.
 */
#include "container/format/format.h"

namespace lzw {
namespace {

void Put16(std::uint8_t* at, std::uint16_t value) {
  // Low byte first: 0x5352 is stored as 52 53.
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint16_t Get16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

std::uint32_t Get32(const std::uint8_t* at) {
  // Widened before shifting: a byte promotes to signed int, which a top byte of 0x80 or more would
  // overflow.
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) |
         (static_cast<std::uint32_t>(at[3]) << 24);
}

}  // namespace

HeaderBytes EncodeHeader(const ContainerHeader& header) {
  HeaderBytes bytes{};
  // The 16-bit magic puts the later fields at 2, 6 and 10, for 14 bytes in all.
  Put16(&bytes[0], header.Magic);
  Put32(&bytes[2], header.ChunkCount);
  Put32(&bytes[6], header.TableOffset);
  Put32(&bytes[10], header.SourceSize);
  return bytes;
}

ContainerHeader DecodeHeader(const std::uint8_t* bytes) {
  return ContainerHeader{Get16(bytes), Get32(bytes + 2), Get32(bytes + 6),
                         Get32(bytes + 10)};
}

EntryBytes EncodeEntry(const ChunkEntry& entry) {
  EntryBytes bytes{};
  Put32(&bytes[0], entry.DataOffset);
  Put32(&bytes[4], entry.RunningTotal);
  return bytes;
}

ChunkEntry DecodeEntry(const std::uint8_t* bytes) {
  return ChunkEntry{Get32(bytes), Get32(bytes + 4)};
}

}  // namespace lzw
