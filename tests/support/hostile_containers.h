// Builders of containers made to turn a restore against its user, every
// chunk of them legal code data: tables that claim far less than the chunks
// decode to, chunks whose blocks begin with a code naming a long string that
// earlier chunks grew, and totals that pass 2^32. The tests restore them on
// many thread counts and check memory, output and message; the fuzz seeds
// hold small ones.
#ifndef LZWCONV_TESTS_HOSTILE_CONTAINERS_H
#define LZWCONV_TESTS_HOSTILE_CONTAINERS_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "codec/context.h"
#include "codec/decoder.h"
#include "codec/dictionary.h"
#include "codec/encoder.h"
#include "codec/reference/operations.h"
#include "codec/stream.h"
#include "container/format/format.h"

namespace lzw::testing::hostile {

using Bytes = std::vector<std::uint8_t>;

struct Chunks {
  std::vector<Bytes> chunks;
  // The running total after each chunk, as decoded; stored modulo 2^32.
  std::vector<std::uint64_t> totals;
};

// The container of `c`: chunks back to back from offset 14, then the table,
// with one taken off the last total as the format has it.
inline Bytes LayOut(const Chunks& c) {
  Bytes file(kHeaderSize);
  std::vector<ChunkEntry> table;
  for (std::size_t i = 0; i < c.chunks.size(); ++i) {
    table.push_back({static_cast<std::uint32_t>(file.size()), static_cast<std::uint32_t>(c.totals[i])});
    file.insert(file.end(), c.chunks[i].begin(), c.chunks[i].end());
  }
  ContainerHeader header;
  header.ChunkCount = static_cast<std::uint32_t>(c.chunks.size());
  header.TableOffset = static_cast<std::uint32_t>(file.size());
  header.SourceSize = c.totals.empty() ? 0 : static_cast<std::uint32_t>(c.totals.back());
  if (!table.empty()) table.back().RunningTotal -= 1;
  for (const ChunkEntry& entry : table) {
    const EntryBytes bytes = EncodeEntry(entry);
    file.insert(file.end(), bytes.begin(), bytes.end());
  }
  const HeaderBytes head = EncodeHeader(header);
  std::copy(head.begin(), head.end(), file.begin());
  return file;
}

// A chunk of 9-bit codes from a fresh code stream, ended by EndCode.
inline Bytes NineBitChunk(const std::vector<std::int32_t>& codes) {
  Bytes buffer(codes.size() * 2 + 4);
  State().BytePos = 0;
  ResetDictionary();
  for (const std::int32_t code : codes) WriteCode(code, buffer.data());
  WriteLastCode(EndCode, buffer.data());
  buffer.resize(static_cast<std::size_t>(State().BytePos));
  FreeDictionary();
  return buffer;
}

// The first chunk that the encoder writes for `size` bytes of one value: the
// chunk ends with them if they are fewer than a full chunk covers.
struct RunChunk {
  Bytes bytes;
  std::uint32_t covers = 0;
};
inline RunChunk RunChunkOf(std::size_t size) {
  const Bytes run(size, 'r');
  MemorySource source(run);
  RunChunk chunk;
  chunk.bytes.resize(BlockLength);
  std::int32_t length = BlockLength;
  ResetByteTotal();
  chunk.covers = EncodeChunk(chunk.bytes.data(), length, source);
  chunk.bytes.resize(static_cast<std::size_t>(length));
  FreeDictionary();
  return chunk;
}

// The first full chunk that the encoder writes for one byte repeated: 929
// bytes that decode to `covers` bytes (about 290 KiB).
inline RunChunk FullRunChunk() { return RunChunkOf(1u << 20); }

// The totals that one thread reaches decoding `chunks` in order, counted in
// 64 bits: for chunks whose output depends on the chunks before them.
inline std::vector<std::uint64_t> TotalsInOrder(const std::vector<Bytes>& chunks) {
  FreeDictionary();
  std::vector<std::uint64_t> totals;
  std::uint64_t total = 0;
  for (const Bytes& chunk : chunks) {
    NullSink sink;
    total += DecodeChunkWithin(DefaultCodecContext(), chunk.data(),
                               static_cast<std::int32_t>(chunk.size()), sink, kNoOutputBound)
                 .written;
    totals.push_back(total);
  }
  FreeDictionary();
  return totals;
}

// `count` full run chunks whose table claims `each` bytes for every one:
// one byte for a table that lies, run.covers for the true totals (which
// pass 2^32 after about 14,600 chunks and are stored wrapped).
inline Chunks RunChunksClaiming(std::uint32_t count, std::uint64_t each) {
  const RunChunk run = FullRunChunk();
  Chunks c;
  for (std::uint32_t i = 0; i < count; ++i) {
    c.chunks.push_back(run.bytes);
    c.totals.push_back(each * (i + 1));
  }
  return c;
}

// One chunk of `blocks` full run blocks back to back, claiming `claim` bytes.
inline Chunks LongChunkClaiming(std::uint32_t blocks, std::uint32_t claim) {
  const RunChunk run = FullRunChunk();
  Chunks c;
  c.chunks.emplace_back();
  for (std::uint32_t i = 0; i < blocks; ++i) {
    c.chunks[0].insert(c.chunks[0].end(), run.bytes.begin(), run.bytes.end());
  }
  c.totals.push_back(claim);
  return c;
}

// Chunks of 254 codes whose block begins with the longest string that the
// chunk before made, and extends it code by code, so that the strings grow
// by 253 bytes a chunk; once another chunk would pass 4,096 bytes, a chunk
// starts afresh from one byte. With honest totals: a chunk of 288 bytes
// decodes to up to a megabyte, and only in order.
inline Chunks ChainedStaleChunks(std::uint32_t count) {
  constexpr std::int32_t kCodes = 253;  // NextCode stays below 512: 9 bits throughout
  Chunks c;
  std::uint32_t longest = 0;  // of the strings the chunk before made
  for (std::uint32_t i = 0; i < count; ++i) {
    std::vector<std::int32_t> codes;
    if (i == 0 || longest + kCodes >= kMaxStringLength) {
      codes.push_back('s');
      longest = 1;
    } else {
      codes.push_back(FirstStringCode + kCodes - 1);  // the last code made
    }
    for (std::int32_t k = 0; k < kCodes; ++k) codes.push_back(FirstStringCode + k);
    longest += kCodes;
    c.chunks.push_back(NineBitChunk(codes));
  }
  c.totals = TotalsInOrder(c.chunks);
  return c;
}

}  // namespace lzw::testing::hostile

#endif  // LZWCONV_TESTS_HOSTILE_CONTAINERS_H
