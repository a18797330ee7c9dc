// The core's operations, on open files, for every face: compress a source
// into a container, restore a container to the file it holds, and read a
// container's summary. Each is given its input, where its output goes
// (OutputTarget) and where its progress goes (ProgressSink), and returns an
// Outcome (container/outcome.h). None prints, opens a file by name, or
// keeps anything between calls; different threads may run operations at
// once.
#ifndef LZWCONV_CONTAINER_OPERATIONS_H
#define LZWCONV_CONTAINER_OPERATIONS_H

#include <cstdint>
#include <memory>
#include <system_error>

#include "container/file_system.h"
#include "container/outcome.h"

namespace lzw {

// The output of an operation, created by the operation only once its input
// has passed every check that comes before anything is written, so that an
// input refused early leaves nothing behind. The operation writes the file,
// closes it, and reports a failed close; what becomes of the file then
// (kept where it was written, renamed over a name, copied on) is the
// caller's business.
class OutputTarget {
 public:
  virtual ~OutputTarget() = default;
  // Creates the output, empty: for writing (OpenMode::Write), or for reading
  // and writing (OpenMode::Update: a container's header is written again at
  // the end). Null when it cannot be created, with `reason` set when the
  // system gave one.
  virtual std::unique_ptr<File> Create(OpenMode mode, std::error_code& reason) = 0;
};

// Where an operation reports how far it has got, on the calling thread
// only. Values are byte or chunk counts, unscaled, up to 2^32 - 1.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // The range of the positions that follow; set once, before the first.
  virtual void Range(std::int64_t low, std::int64_t high) = 0;
  virtual void Position(std::int64_t value) = 0;
  // A restore that fails at a chunk counts the chunk done all the same: it
  // reports the failure here first, then the position after that chunk,
  // and then returns the same outcome. A face that shows the failure at
  // once keeps that order.
  virtual void ChunkFailed(const Outcome& outcome) { static_cast<void>(outcome); }
};

// A sink for callers that follow nothing.
class NoProgress final : public ProgressSink {
 public:
  void Range(std::int64_t, std::int64_t) override {}
  void Position(std::int64_t) override {}
};

// How an operation runs.
struct CompressOptions {
  // Threads that encode; 0 for the default of ThreadsFor
  // (container/thread_policy.h), one per 2 MiB of the source at most. Any
  // count writes the container of one thread, to the byte, with the same
  // progress calls and outcome, and after a failure the same output: the
  // source is read in the same reads, only earlier, and the container gets
  // the same writes.
  unsigned Threads = 0;
  // Source bytes that each thread encodes from a guessed chunk start; 0 for
  // the default (2 MiB). Small values serve tests, which need the joins of
  // many segments on small sources.
  std::uint32_t SegmentLength = 0;
  // The processors the process may run on (UsableProcessors, from the
  // platform layer), for the default; 0 for the machine's hardware threads.
  unsigned Processors = 0;
};

struct RestoreOptions {
  // Threads that decode chunks side by side, each with its own codec
  // state; 0 for the default of ThreadsFor (container/thread_policy.h), one
  // per 1024 chunks at most. Whatever the count, the caller sees what one
  // thread gives: the same progress calls in the same order, the same
  // outcome, the same bytes in the output.
  unsigned Threads = 0;
  // Chunks that one thread takes at a time, at most; 0 for the default.
  // Small values serve tests, which need chunks at the start of a task.
  std::uint32_t TaskChunks = 0;
  // As CompressOptions::Processors.
  unsigned Processors = 0;
};

// Compresses `source`, read from its start to its end, into a container in
// the output that `container` creates. Measures the source first: a source
// of 4 GiB or more is refused before any output exists. A source that
// cannot seek (std::errc::invalid_seek: a pipe) is read as it comes, to its
// end, and found too large when it passes 4 GiB - 1 bytes; its range is 0
// to 0. Sets the range 0 to the source's size and, after each chunk, the
// position to the bytes covered so far. The output is closed before the
// call returns; `source` is left open.
//
// Failures: SourceTooLarge (4 GiB or more; no output is created when the
// source could be measured), ReadSource (the source cannot be measured for
// another reason, or ended before its measured size, or a read failed), CreateContainer (the output cannot be created), OutOfMemory,
// WriteContainer (a write, seek or close of the output failed),
// ContainerTooLarge (the container would pass 4 GiB). After a failure the
// output holds what was written until then.
Outcome Compress(File& source, OutputTarget& container, ProgressSink& progress,
                 const CompressOptions& options = {});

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

#endif  // LZWCONV_CONTAINER_OPERATIONS_H
