// Compression of an open source into a container.
#ifndef LZWCONV_CONTAINER_COMPRESS_H
#define LZWCONV_CONTAINER_COMPRESS_H

#include <cstdint>

#include "container/file_system.h"
#include "container/operation.h"
#include "container/outcome.h"

namespace lzw {

struct CompressOptions {
  // Threads that encode (at most kMostThreads); 0 for one per processor
  // that the process may run on, but no more than one per 2 MiB of the
  // source. Whatever the count, the container is the same to the byte, and
  // so are the progress calls, their order, the outcome, and what is left
  // in the output after a failure: the source is read in the same reads,
  // only earlier, and the container gets the same writes. Progress is
  // reported on the calling thread only.
  unsigned Threads = 0;
  // The processors that the process may run on, for the default thread
  // count; 0 for the machine's hardware threads. The faces pass what the
  // platform layer counts.
  unsigned Processors = 0;
  // Source bytes that each thread encodes from a guessed chunk start; 0 for
  // the default (2 MiB). Small values serve tests, which need the joins of
  // many segments on small sources.
  std::uint32_t SegmentLength = 0;
};

// Compresses `source`, read from its start to its end, into a container in
// the output that `container` creates. Measures the source first: a source
// of 4 GiB or more is refused before any output exists. Sets the range 0 to
// the source's size and, after each chunk, the position to the bytes
// covered so far. The output is closed before the call returns; `source` is
// left open.
//
// Failures: SourceTooLarge (4 GiB or more; no output is created),
// ReadSource (the source cannot be measured, or ended before its measured
// size), CreateContainer (the output cannot be created), OutOfMemory,
// WriteContainer (a write, seek or close of the output failed),
// ContainerTooLarge (the container would pass 4 GiB). After a failure the
// output holds what was written until then.
Outcome Compress(File& source, OutputTarget& container, ProgressSink& progress,
                 const CompressOptions& options = {});

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_COMPRESS_H
