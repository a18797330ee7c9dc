// Where Compress's chunks come from: the encoder on the calling thread
// (InOrderChunks), or segments of the source encoded side by side and joined
// into exactly the chunks that the calling thread alone would make
// (threaded_chunks.h).
#ifndef LZWCONV_CONTAINER_COMPRESS_CHUNK_PRODUCER_H
#define LZWCONV_CONTAINER_COMPRESS_CHUNK_PRODUCER_H

#include <cstdint>
#include <memory>
#include <system_error>

#include "codec/context.h"
#include "codec/stream.h"
#include "container/file_system.h"

namespace lzw {

// One chunk of the container, in source order.
struct ProducedChunk {
  const std::uint8_t* bytes = nullptr;  // valid until the next call to Next
  std::uint32_t length = 0;
  // Source bytes covered by this chunk and all before it, modulo 2^32: what
  // EncodeChunk returns after ResetByteTotal at the start of the source.
  std::uint32_t runningTotal = 0;
  // The chunk ends where the source ended: at its end, or at a read that
  // failed or came back empty.
  bool sourceEnded = false;
  // With sourceEnded, the reason of a read by position that failed there;
  // empty where the file's own LastError tells (reads in order) or none
  // failed.
  std::error_code readError;
};

class ChunkProducer {
 public:
  virtual ~ChunkProducer() = default;
  // The next chunk. Not to be called again after one with sourceEnded. May
  // throw std::bad_alloc.
  virtual ProducedChunk Next() = 0;
  // The source bytes encoded so far, on every thread: a byte that chains
  // given up or overlapping encoded again counts again. What the speculation
  // cost.
  virtual std::uint64_t EncodedBytes() const = 0;
};

// EncodeChunk over `source`, on this thread with `codec`, into `buffer`
// (BlockLength bytes). The caller resets the byte total first.
class InOrderChunks final : public ChunkProducer {
 public:
  InOrderChunks(CodecContext& codec, ByteSource& source, std::uint8_t* buffer)
      : codec_(codec), source_(source), buffer_(buffer) {}
  ProducedChunk Next() override;
  std::uint64_t EncodedBytes() const override { return encoded_; }

 private:
  CodecContext& codec_;
  ByteSource& source_;
  std::uint8_t* buffer_;
  std::uint64_t encoded_ = 0;
  std::uint32_t total_ = 0;
};

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_COMPRESS_CHUNK_PRODUCER_H
