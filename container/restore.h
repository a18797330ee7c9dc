// Restoration of an open container into the file it holds, and the summary
// of a container for listing.
#ifndef LZWCONV_CONTAINER_RESTORE_H
#define LZWCONV_CONTAINER_RESTORE_H

#include <cstdint>

#include "container/file_system.h"
#include "container/operation.h"
#include "container/outcome.h"

namespace lzw {

struct RestoreOptions {
  // Threads that decode chunks (at most kMostThreads); 0 for one per
  // processor that the process may run on, but no more than one per 1024
  // chunks of the container. With more than one, chunks are decoded side by
  // side, each thread with its own codec state, and what the caller sees is
  // exactly what one thread gives: the same progress calls in the same order,
  // the same outcome, the same bytes in the output. Progress is reported on
  // the calling thread only.
  unsigned Threads = 0;
  // The processors that the process may run on, for the default thread
  // count; 0 for the machine's hardware threads.
  unsigned Processors = 0;
  // Chunks that one thread takes at a time, at most; 0 for the default.
  // Small values serve tests, which need chunks at the start of a task.
  std::uint32_t TaskChunks = 0;
};

// Restores the container read from `container` (from its start) into the
// output that `destination` creates once the header and the whole table
// have been read and checked. Sets the range 0 to the chunk count and, after
// each chunk (a failing one too, after ChunkFailed), the position to the
// chunks done. The output is closed before the call returns; `container` is
// left open.
//
// Failures: ReadContainer (a short header, a table or chunk not wholly
// within the file, a short read, or no chunks but bytes after the header: a
// compression that never finished), WrongFormat, OutOfMemory (a chunk of
// length 0, or one that cannot be allocated), CreateDestination (the output
// cannot be created), Decompress (a chunk's total differs from the table's),
// WriteDestination. A failure at a chunk leaves the output holding the
// chunks before it and, for Decompress, what the chunk wrote, up to its
// claim.
Outcome Restore(File& container, OutputTarget& destination, ProgressSink& progress,
                const RestoreOptions& options = {});

// What the header and the table of a container say, for listing.
struct ContainerSummary {
  std::uint32_t ChunkCount = 0;
  std::uint32_t SourceSize = 0;
  std::int64_t FileSize = 0;
};

// Reads and checks the header and the table of `container`, as Restore does
// before it creates its output, with the same failures.
Outcome ReadSummary(File& container, ContainerSummary& summary);

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_RESTORE_H
