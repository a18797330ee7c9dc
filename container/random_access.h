// Reading the file that a container holds at any offset, without restoring
// it whole: only the chunks that a read touches are decoded, found through
// the chunk table.
#ifndef LZWCONV_CONTAINER_RANDOM_ACCESS_H
#define LZWCONV_CONTAINER_RANDOM_ACCESS_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "container/file_system.h"
#include "container/outcome.h"

namespace lzw {

struct RandomAccessOptions {
  // The most bytes of decoded chunks kept for reads that come back to them;
  // 0 for the default (16 MiB). At least the chunk in hand is kept, unless
  // it claims more bytes than this: such a chunk (no encoder of ours writes
  // one) is decoded anew for every read of it, into the reader's buffer,
  // and nothing of its output is held.
  std::size_t CacheBytes = 0;
};

// A restored file's bytes, read from its container. Chunk i stands for the
// bytes from the running total before it to its own (the table's totals,
// the last with its one added back; a total that does not rise claims no
// bytes), as a restore writes them; the file's size is the last of those.
//
// A chunk that cannot be read fails every read that touches it with
// ReadContainer (or OutOfMemory for a length of 0), one that does not decode
// to the bytes it claims with Decompress, as a restore would fail there; the
// rest of the file stays readable. A chunk whose blocks begin with a code
// that names a string an earlier chunk made (valid, though no encoder of
// ours writes one) is decoded after the chunks before it, in order, as a
// restore decodes it.
//
// Memory stays bounded whatever the container holds: the table is read a
// window at a time, a few bytes are kept per window of it, and the decoded
// chunks kept are bounded by CacheBytes (and each by its claim, which the
// decoder holds to), so that a reader holds about CacheBytes, a window of
// the container, and two codec contexts, whatever its header and table
// claim. Not thread-safe: one thread at a time reads through a reader;
// readers over files of their own may read at once.
class RandomAccess {
 public:
  // Reads and checks the header and the whole table of `container`, with
  // the checks (and failures) of a restore before it writes anything. The
  // reader reads `container`, which must outlive it.
  static Outcome Open(File& container, std::unique_ptr<RandomAccess>& reader,
                      const RandomAccessOptions& options = {});

  virtual ~RandomAccess() = default;

  // The size of the restored file.
  virtual std::uint64_t Size() const = 0;

  // Copies the restored bytes from `offset` on, `size` of them or as many as
  // there are before the end, into `data`, and sets `got` to how many; a
  // read at or past the end gets 0. On a failure `got` is what was copied
  // before the chunk that failed.
  virtual Outcome ReadAt(std::uint64_t offset, void* data, std::size_t size,
                         std::size_t& got) = 0;
};

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_RANDOM_ACCESS_H
