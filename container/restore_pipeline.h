// The threaded restore: chunks decoded side by side, with what the caller
// sees exactly what the in-order restore gives (the same service calls in
// the same order, the same destination bytes).
//
// The calling thread reads the table and the chunks, in order, into a ring
// of tasks of consecutive chunks; workers decode the tasks, each with its
// own codec state; the calling thread takes the results in chunk order,
// hands the decoder's writes to the destination as one thread would have
// made them, checks the totals and moves the progress. The services are
// called on the calling thread only.
//
// Memory is bounded per thread whatever the table claims: a task closes once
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

#include <cstdint>

#include "container/dialog_services.h"
#include "container/file_operations.h"
#include "container/file_system.h"
#include "container/restore_in_order.h"

namespace lzw::restore {

// A task closes at this many container bytes, this many claimed output
// bytes, or this many chunks, whichever comes first.
inline constexpr std::uint32_t kTaskInput = 128u << 10;
inline constexpr std::uint64_t kTaskOutput = 256u << 10;
inline constexpr std::uint32_t kTaskChunks = 2048;

struct PipelineOptions {
  unsigned threads = 2;
  // Chunks per task at most; tests set it to place chunks at task starts.
  std::uint32_t taskChunks = kTaskChunks;
};

// Decodes every chunk into run.out, on `options.threads` workers when they
// can be had and the container has more than one chunk, otherwise in order.
// Returns the first failure's message, or null.
const char* DecodeChunks(RestoreRun& run, const PipelineOptions& options);

// RestoreFile with tasks of at most `taskChunks` chunks.
void RestoreFileWithTasks(DialogServices& services, FileSystem& files,
                          const RestoreOptions& options, std::uint32_t taskChunks);

}  // namespace lzw::restore

#endif  // LZWCONV_CONTAINER_RESTORE_PIPELINE_H
