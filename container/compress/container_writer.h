// Writes a container front to back: the provisional header, the chunks as
// they come, then the chunk table and the final header over the
// provisional one.
#ifndef LZWCONV_CONTAINER_COMPRESS_CONTAINER_WRITER_H
#define LZWCONV_CONTAINER_COMPRESS_CONTAINER_WRITER_H

#include <cstdint>

#include "container/compress/chunk_producer.h"
#include "container/format/chunk_table.h"
#include "container/file_streams.h"
#include "container/file_system.h"
#include "container/format/format.h"
#include "container/outcome.h"

namespace lzw {

class ContainerWriter {
 public:
  // Starts the container in `container` (open for reading and writing, at
  // its start) with the provisional header: no chunks yet, and `sourceSize`,
  // the source's measured size (0 when it is not known). Nothing reaches the
  // file before the first Flush of the writes it gathers.
  ContainerWriter(File& container, std::uint32_t sourceSize);

  // Appends the next chunk. SourceTooLarge when the source bytes covered
  // pass 2^32 - 1, ContainerTooLarge when the container with its table would
  // pass 2^32 - 1 bytes (neither writes the chunk), WriteContainer when the
  // write fails.
  Outcome Add(const ProducedChunk& chunk);

  // The source bytes that the chunks so far cover, counted in 64 bits.
  std::uint64_t Covered() const { return covered_; }

  // Writes the table and, over the provisional header, the final one, whose
  // source size is the bytes covered. WriteContainer when a write or the
  // seek back to the header fails.
  Outcome Finish();

  // Writes out what is gathered, after a failure: the container then holds
  // the provisional header and the chunks added so far.
  void Abandon() { out_.Flush(); }

 private:
  File& file_;
  FileSink out_;
  ContainerHeader header_;
  ChunkTable table_;
  std::uint64_t covered_ = 0;
};

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_COMPRESS_CONTAINER_WRITER_H
