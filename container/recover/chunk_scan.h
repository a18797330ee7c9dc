// The salvage's view of a container: where its parts lie as far as they can
// be found (FindLayout), the table's entries where it has them
// (TableReader), and each chunk as its own code stream shows it
// (ChunkScanner).
//
// Chunks are taken at their places in the layout that every writer of the
// format makes: chunk k begins at byte 14 + 929 k; every chunk but the last
// is a full block, 929 bytes ending with the filler code; the last ends with
// EndCode. So a damaged chunk costs no more than itself: the next one begins
// 929 bytes after it, whatever its bytes hold. Each chunk is decoded on its
// own, from a fresh dictionary (a block whose first code names an earlier
// block's string is not decoded past it), and never to more than a full
// block can hold, so that no chunk's output depends on another's.
#ifndef LZWCONV_CONTAINER_RECOVER_CHUNK_SCAN_H
#define LZWCONV_CONTAINER_RECOVER_CHUNK_SCAN_H

#include <cstdint>
#include <optional>
#include <vector>

#include "codec/context.h"
#include "codec/dictionary.h"
#include "container/file_system.h"
#include "container/format/format.h"
#include "container/outcome.h"

namespace lzw::recover {

// The most a chunk of at most a block decodes to: 767 codes acted on, the
// i-th at most i bytes long (a run of one byte value).
inline constexpr std::uint64_t kMostChunkOutput = 767u * 768u / 2;
// The least a full chunk decodes to: 767 codes of a byte each.
inline constexpr std::uint64_t kLeastFullOutput = 767;

// Where chunk `index` begins in the layout.
inline std::uint64_t ChunkOffset(std::uint32_t index) {
  return kFirstChunkOffset + std::uint64_t{index} * static_cast<std::uint64_t>(BlockLength);
}
// The chunks that begin before byte `end`.
std::uint32_t ChunksBefore(std::uint64_t end);

// The least and the most that a chunk of `length` bytes can decode to, as
// its writer makes it: a full block decodes to 767 bytes or more; the last
// chunk to at least a byte for each of its codes of at most 10 bits but the
// end code. A chunk `cut` short by the file's end may have been any chunk.
struct OutputBounds {
  std::uint64_t least = 0;
  std::uint64_t most = 0;
  bool Hold(std::uint64_t output) const { return output >= least && output <= most; }
};
OutputBounds BoundsOf(std::uint32_t length, bool cut);

// Where the container's parts lie.
struct Layout {
  ContainerHeader header;
  std::uint64_t fileSize = 0;
  // The chunks' bytes lie in [14, chunksEnd): up to the table, where it is
  // found, otherwise up to the end of the file.
  std::uint64_t chunksEnd = kHeaderSize;
  // The table begins at chunksEnd, with an entry for each of the
  // `chunkCount` chunks before it (those the file still holds).
  bool tableFound = false;
  std::uint32_t chunkCount = 0;
  // ... where the header says it begins, and with its count.
  bool tableAsHeaderSays = false;
  // No table, and the header says the chunks run on past the file's end:
  // the file was cut short.
  bool cutShort = false;
  // The bare header of a container with no chunks: an empty source.
  bool empty = false;
};

// Finds the table: where the header says, when a table starts there (its
// first entry names offset 14), or it is cut before its first entry, or the
// file ends just where a table of that many chunks would; otherwise where
// the file's length puts it, when a table starts there. Without either, the
// chunks run to the end of the file.
Layout FindLayout(File& file, const ContainerHeader& header, std::uint64_t fileSize);

// The table's entries, read a window at a time.
class TableReader {
 public:
  TableReader(File& file, const Layout& layout);
  // Entry `index`, with the one added back to the last entry's total; none
  // when there is no table, or the entry is not whole in the file or could
  // not be read.
  std::optional<ChunkEntry> Get(std::uint32_t index);

 private:
  void Load(std::uint32_t index);

  File& file_;
  std::uint64_t table_ = 0;
  std::uint32_t count_ = 0;  // entries the table has, in the file or not
  std::uint32_t inFile_ = 0;  // of those, the ones whole in the file
  std::vector<std::uint8_t> bytes_;
  std::uint32_t first_ = 0;
  std::uint32_t held_ = 0;
  bool loaded_ = false;
};

// One chunk, as its own bytes show it.
struct ChunkFacts {
  enum class Kind {
    Full,    // a full block: 929 bytes ending with the filler code
    Ended,   // it ends with EndCode: the container's last chunk
    Broken,  // neither: damaged, or unreadable
    Cut,     // the file ends inside it, with no damage before the cut
  };
  std::uint32_t index = 0;
  std::uint64_t offset = 0;
  std::uint32_t length = 0;  // its bytes in the file
  Kind kind = Kind::Broken;
  // `output` holds what the chunk decodes to, when it could be decoded on
  // its own (for Cut, up to the cut).
  bool decoded = false;
  std::vector<std::uint8_t> output;
  // No chunk follows it in the file.
  bool last = false;
  // Why a Broken or Cut chunk is: Decompress, or ReadContainer (the file's
  // end, or a failed read with its reason).
  Outcome failure;

  bool Clean() const { return kind == Kind::Full || kind == Kind::Ended; }
  OutputBounds Bounds() const { return BoundsOf(length, kind == Kind::Cut); }
};

// Reads and decodes chunks at their places, with `codec` (one thread's).
class ChunkScanner {
 public:
  ChunkScanner(File& file, const Layout& layout, CodecContext& codec)
      : file_(file), layout_(layout), codec_(codec) {}

  // Chunk `index` into `facts` (whose buffer is reused); false when the
  // file holds no chunk `index`.
  bool Scan(std::uint32_t index, ChunkFacts& facts);

 private:
  // Whether a full block begins at `offset`: the end code of the chunk
  // before it was then damage, not the container's end.
  bool FullBlockAt(std::uint64_t offset);
  // The chunk's bytes, from a window of the file read a large piece at a
  // time; null with `error` set when they cannot all be read. Where the
  // window comes back short, the chunk is read on its own, so that a
  // failed read costs the chunks it falls on and no others.
  const std::uint8_t* ReadBytes(std::uint64_t offset, std::uint32_t length,
                                std::error_code& error);

  File& file_;
  const Layout& layout_;
  CodecContext& codec_;
  std::vector<std::uint8_t> window_;
  std::uint64_t windowStart_ = 0;
  std::size_t windowSize_ = 0;
  std::vector<std::uint8_t> probe_;
};

}  // namespace lzw::recover

#endif  // LZWCONV_CONTAINER_RECOVER_CHUNK_SCAN_H
