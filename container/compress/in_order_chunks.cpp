/*
 * Encodes a source chunk by chunk on the caller's thread, reusing one buffer for every chunk.
 */
#include "container/compress/chunk_producer.h"

#include "codec/encoder.h"

namespace lzw {

ProducedChunk InOrderChunks::Next() {
  std::int32_t length = BlockLength;
  const std::uint32_t total = EncodeChunk(codec_, buffer_, length, source_);
  // Unsigned subtraction keeps this step right when the total wraps.
  encoded_ += total - total_;
  total_ = total;
  return ProducedChunk{buffer_, static_cast<std::uint32_t>(length), total, source_.AtEnd(), {}};
}

}  // namespace lzw
