// The threaded restore: chunks decoded side by side, with what the caller
// sees exactly what the in-order restore gives (the same service calls in
// the same order, the same destination bytes).
//
// The calling thread reads the table, in order, into a ring of tasks of
// consecutive chunks that lie back to back in the container; workers read
// each task's bytes by position (or, where the container cannot be read so
// on several threads, the calling thread reads them) and decode them, each
// with its own codec state; the calling thread takes the results in chunk
// order and hands each task's output in one piece, as far as one thread
// would have got, to a thread that writes the destination; once a task's
// output is written, it checks the task's totals and moves the progress over
// its chunks, while the tasks after it are being written. No task is handed
// over after one whose decoding ends the restore, and the destination's
// writer (BlockSink) drops every write after one that failed and makes the
// same writes of the file whatever the pieces, so a failed write ends the
// restore at the chunk and byte where one thread's does, with nothing
// written past it, and with the reason that write met. Progress is reported
// on the calling thread only.
//
// Memory is bounded whatever the table claims: at most two tasks per thread
// and one per piece that the writer may hold are kept, a task closes once
// its chunks claim kTaskOutput bytes between them, and every chunk is
// decoded with its claim as the bound, so a task holds at most kTaskOutput
// plus one chunk's claim, and no chunk's claim can make a worker hold more
// than one block's output. A chunk whose output depends on the chunks before
// it (a block's first code names an earlier block's string) is not decoded
// by the worker past that code, and one longer than a block is not given to a
// worker at all: either stops the workers, and the calling thread decodes the
// chunks before it once more to rebuild the state that one thread has at that
// point, then goes on alone (the in-order restore).
#ifndef LZWCONV_CONTAINER_RESTORE_PIPELINE_H
#define LZWCONV_CONTAINER_RESTORE_PIPELINE_H

#include <cstddef>
#include <cstdint>

#include "container/outcome.h"
#include "container/restore/in_order.h"

namespace lzw::restore {

// A task closes at this many container bytes, this many claimed output
// bytes, or this many chunks, whichever comes first.
inline constexpr std::uint32_t kTaskInput = 256u << 10;
inline constexpr std::uint64_t kTaskOutput = 512u << 10;
inline constexpr std::uint32_t kTaskChunks = 2048;

// The destination is written in blocks of this size. Far less than a
// task's output, so that the block that each task's output shares with the
// next, gathered by copying, is a small part of it.
inline constexpr std::size_t kDestinationBlock = 64u << 10;

struct PipelineOptions {
  unsigned threads = 2;
  // Chunks per task at most; tests set it to place chunks at task starts.
  std::uint32_t taskChunks = kTaskChunks;
  // The destination may be written on a thread of its own
  // (File::WritesOnAnyThread); otherwise the calling thread writes it.
  bool writerThread = false;
};

// Decodes every chunk into run.out, on `options.threads` workers when they
// can be had and the container has more than one chunk, otherwise in order.
// Returns the first failure, or Ok.
Outcome DecodeChunks(RestoreRun& run, const PipelineOptions& options);

// Writes out what `out` still holds and closes `destination`, once the
// restored bytes have all been handed to `out`. Returns `outcome` as it is
// when it is a failure already; otherwise the failure to write the rest or
// to close, or Ok.
Outcome FinishDestination(Outcome outcome, BlockSink& out, File& destination);

}  // namespace lzw::restore

#endif  // LZWCONV_CONTAINER_RESTORE_PIPELINE_H
