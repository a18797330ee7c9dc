// Writes a container front to back: the provisional header, the chunks as
// they come, then the chunk table and the final header over the
// provisional one.
#ifndef LZWCONV_CONTAINER_COMPRESS_CONTAINER_WRITER_H
#define LZWCONV_CONTAINER_COMPRESS_CONTAINER_WRITER_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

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
  // file before the first block of the writes it gathers is full.
  //
  // The file gets the writes that a FileSink of kStreamBufferSize makes
  // (the same sizes in the same order), so that it meets any failure at the
  // same byte. With `background`, where the file may be written on another
  // thread (File::WritesOnAnyThread), they are made by a thread of the
  // writer's own, one block behind the one being gathered, so that the
  // caller goes on meanwhile; where that thread cannot be started, or the
  // file must be written on the caller's thread, they are made in Add.
  ContainerWriter(File& container, std::uint32_t sourceSize, bool background = false);
  ~ContainerWriter();
  ContainerWriter(const ContainerWriter&) = delete;
  ContainerWriter& operator=(const ContainerWriter&) = delete;

  // Appends the next chunk. SourceTooLarge when the source bytes covered
  // pass 2^32 - 1, ContainerTooLarge when the container with its table would
  // pass 2^32 - 1 bytes (neither writes the chunk), WriteContainer when a
  // write fails: this chunk's, or, in the background, the write of the
  // block before that this chunk's waited for. Nothing is to be added after
  // a failure.
  Outcome Add(const ProducedChunk& chunk);

  // How many of the chunks added so far writing on one thread would have
  // got through: those whose Add returned, less, while a block is being
  // written in the background, the chunk that handed it over and those
  // after it. A caller that shows progress per chunk shows it for these, so
  // that a failed write stops the progress where one thread's would stop.
  std::size_t Reportable() const { return inFlight_ ? inFlightAt_ : added_; }

  // Waits for the block being written in the background, if any: then every
  // chunk added is Reportable, or WriteContainer when that write failed.
  Outcome Drain();

  // The source bytes that the chunks so far cover, counted in 64 bits.
  std::uint64_t Covered() const { return covered_; }

  // Writes the table and, over the provisional header, the final one, whose
  // source size is the bytes covered. WriteContainer when a write or the
  // seek back to the header fails.
  Outcome Finish();

  // Writes out what is gathered, after a failure: the container then holds
  // the provisional header and the chunks added so far (up to a write that
  // failed).
  void Abandon();

 private:
  // Appends `size` bytes to the block being gathered, handing it over when
  // they do not fit, as FileSink does; false once a write has failed.
  bool Put(const std::uint8_t* data, std::size_t size);
  // Writes out the gathered block, or hands it to the background thread
  // after the block before it is written; false once a write has failed.
  bool HandOver();
  void WriteInBackground();

  File& file_;
  ContainerHeader header_;
  ChunkTable table_;
  std::uint64_t covered_ = 0;
  std::vector<std::uint8_t> gathering_;
  std::size_t added_ = 0;
  bool failed_ = false;
  // The caller's view of the background: a block was handed over and its
  // write not yet seen done, by the Add of chunk inFlightAt_.
  bool inFlight_ = false;
  std::size_t inFlightAt_ = 0;

  // The background thread's: the block it writes, and whether it failed.
  std::vector<std::uint8_t> writing_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false;  // writing_ holds a block not yet written
  bool stopping_ = false;
  bool writeFailed_ = false;
  std::thread writer_;
};

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_COMPRESS_CONTAINER_WRITER_H
