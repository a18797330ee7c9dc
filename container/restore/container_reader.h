// Reading a container for restoration: its header, its chunk table and its
// chunks, each checked against the file's real length before anything is
// allocated from it.
//
// OpenContainer reads and checks the header; CheckTable then makes
// sure that the whole table lies within the file and can be read, before a
// destination exists. TableCursor hands out table entries in order, a window
// at a time, with the sentinel entry after the last and the last running
// total with its one added back; GetChunk turns two neighbouring entries into
// a chunk's offset, length and claimed total. ChunkReader reads chunks, a
// large window at a time when they lie back to back, and decodes them; its
// failures are those that a seek and read of each chunk alone would meet.
// It holds at most a window of the container, however long a chunk is.
//
// The failures are ReadContainer (with the file's reason where a call
// failed), WrongFormat and OutOfMemory. None of them is thread-safe: the
// restore reads the container on one thread.
#ifndef LZWCONV_CONTAINER_RESTORE_CONTAINER_READER_H
#define LZWCONV_CONTAINER_RESTORE_CONTAINER_READER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/context.h"
#include "codec/decoder.h"
#include "codec/stream.h"
#include "container/file_system.h"
#include "container/format/format.h"
#include "container/outcome.h"

namespace lzw::restore {

// A container whose header has been read and checked.
struct OpenedContainer {
  File* file = nullptr;  // not owned
  ContainerHeader header;
  std::int64_t size = 0;
};

// Reads the header of `file` and its length.
Outcome OpenContainer(File& file, OpenedContainer& opened);

// Checks that the whole table lies within the file and can be read; a
// container with no chunks but bytes after its header (a compression that
// never finished) fails too.
Outcome CheckTable(const OpenedContainer& container);

// The chunk table, read front to back in windows of entries. Entry
// ChunkCount is the sentinel whose DataOffset is TableOffset, and the last
// real entry's RunningTotal comes with the one added back (modulo 2^32).
class TableCursor {
 public:
  // Entries read at a time, unless the caller asks for fewer (a reader that
  // jumps about the table reads less at each jump).
  static constexpr std::uint32_t kWindowEntries = 8192;

  explicit TableCursor(const OpenedContainer& container, std::uint32_t windowEntries = kWindowEntries)
      : file_(*container.file), header_(container.header),
        windowEntries_(windowEntries != 0 ? windowEntries : kWindowEntries) {}

  // Entry `i`, 0 to ChunkCount; false if its window could not be read.
  bool Get(std::uint32_t i, ChunkEntry& entry);

 private:
  // Reads the window that holds entry `entry`.
  bool Load(std::uint32_t entry);

  File& file_;
  const ContainerHeader& header_;
  const std::uint32_t windowEntries_;
  std::vector<std::uint8_t> bytes_;
  std::vector<ChunkEntry> window_;
  std::uint32_t first_ = 0;
  std::uint32_t count_ = 0;
};

// One chunk as the table describes it.
struct ChunkRef {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::uint32_t total = 0;  // the table's running total after the chunk
};

// Chunk `i` from entries i and i + 1; false if the table cannot be read.
bool GetChunk(TableCursor& table, std::uint32_t i, ChunkRef& chunk);

// Reads chunks from the container, a large window at a time when they lie
// back to back. When a window comes back short, the chunk is read on its
// own, so that the failure is the one a read of that chunk alone meets.
class ChunkReader {
 public:
  // Container bytes read at a time for chunks that lie back to back, and
  // the longest chunk held whole, unless the caller asks for less (a reader
  // that jumps from chunk to chunk reads less at each jump).
  static constexpr std::size_t kWindowBytes = std::size_t{1} << 20;

  explicit ChunkReader(const OpenedContainer& container, std::size_t windowBytes = kWindowBytes)
      : file_(*container.file), size_(container.size),
        windowBytes_(windowBytes != 0 ? windowBytes : kWindowBytes) {}

  // Decodes the chunk into `sink` with `codec`, and `bound` as the
  // decoder's bound. A chunk longer than the read window is read through once, a window at a
  // time, before anything of it is decoded, so that one which cannot be read
  // fails with nothing of it written, as a read of it whole would; the
  // decoder then reads it again as it goes. Should that second read fail
  // (the container changed in between), the failure comes after what the
  // chunk wrote until then. `stopAtEarlierStrings` is the decoder's
  // (DecodeChunkWithin).
  Outcome Decode(CodecContext& codec, const ChunkRef& chunk, ByteSink& sink,
                 std::uint64_t bound, ChunkDecode& decoded, bool stopAtEarlierStrings = false);

  // The failures found from the table alone: a chunk of length 0 is "Out of
  // memory"; one that reaches past the end of the file is a short read; one
  // that lies within the file but is longer than 2^31 - 1 bytes is "Out of
  // memory" again.
  Failure Check(const ChunkRef& chunk) const;

 private:
  // On success `bytes` points at the chunk's `length` bytes, valid until the
  // next call. For chunks of at most the read window.
  Outcome Read(const ChunkRef& chunk, const std::uint8_t*& bytes);
  // Reads the chunk through, a window at a time; false if it cannot be read.
  bool ReadThrough(const ChunkRef& chunk);

  File& file_;
  std::int64_t size_;
  const std::size_t windowBytes_;
  std::vector<std::uint8_t> window_;
  std::uint64_t windowStart_ = 0;
  std::size_t windowSize_ = 0;
};

}  // namespace lzw::restore

#endif  // LZWCONV_CONTAINER_RESTORE_CONTAINER_READER_H
