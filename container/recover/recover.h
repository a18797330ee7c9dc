// Recover: a salvage of a damaged container. Every chunk whose output can
// be trusted is written at its place in the restored file; what cannot be
// is reported as a range of lost bytes, with its chunk and the failure that
// lost it, and filled with zero bytes where recovered bytes follow, so that
// every offset after it keeps its meaning.
//
// It needs neither the table nor a sound header: chunks are found from the
// code stream itself. Every writer of the format lays them out the same
// way: chunk k begins at byte 14 + 929 k, every chunk but the last is a full
// block of 929 bytes ending with the filler code, and the last one ends with
// EndCode. The table, where it can be found, gives each chunk its place in
// the restored file (its running totals); where it is missing, cut short or
// wrong, places follow from the chunks' own outputs. docs/recover.md says
// how each kind of damage is met.
//
// Bounds, as for Restore: memory fixed (a few MiB), whatever the container
// holds; no chunk writes more than a block can hold (767 * 768 / 2 bytes);
// nothing is written past 2^32 - 1 bytes; zero bytes are written only for
// chunks that lie in the file, each at most what such a chunk can decode
// to, so the output is never more than about 317 times the container's
// length. One thread.
#ifndef LZWCONV_CONTAINER_RECOVER_RECOVER_H
#define LZWCONV_CONTAINER_RECOVER_RECOVER_H

#include <cstdint>
#include <optional>
#include <string>

#include "container/file_system.h"
#include "container/operations.h"
#include "container/outcome.h"

namespace lzw {

// One stretch of the restored file that was not recovered: bytes First up
// to End (not included), in the output's own offsets. Its messages name
// them inclusive: "bytes 1000-1999 lost".
struct LostRange {
  std::uint64_t First = 0;
  // None when the stretch's length cannot be known (nothing gives a place
  // to what follows it): what follows was written right after First, and
  // its offsets are not the source's.
  std::optional<std::uint64_t> End;
  // The chunks whose output it is, FirstChunk to LastChunk. A container cut
  // short at a chunk's start names the first chunk missing.
  std::uint32_t FirstChunk = 0;
  std::uint32_t LastChunk = 0;
  // Why: Decompress (damaged chunk data: its output is not what it claims,
  // or it does not end as a chunk ends), ReadContainer (the container is cut
  // short, or a read of the chunk failed, with the system's reason).
  Outcome Failure;

  // "bytes 1000-1999 lost (chunk 3: LZW decompress error)"; "bytes
  // 1000-? lost (chunks 3-5: ...)" when the end is not known; "0 bytes at
  // byte 1000 lost (...)" for a chunk that claimed none.
  std::string Describe() const;
};

// Takes the lost ranges as they are found, in the order of the output.
class LossSink {
 public:
  virtual ~LossSink() = default;
  virtual void Lost(const LostRange& range) = 0;
};

struct RecoverySummary {
  // Bytes written from the chunks (zero bytes not counted), and in all.
  std::uint64_t Recovered = 0;
  std::uint64_t Written = 0;
  // The restored file's length, as the table (or, past its end, the
  // header) claims it; none where a loss of unknown length came before the
  // end.
  std::optional<std::uint64_t> Claimed;
  // Chunks found in the container, and of those lost.
  std::uint32_t Chunks = 0;
  std::uint32_t ChunksLost = 0;
  // Lost ranges reported.
  std::uint32_t Losses = 0;
  // The table, or where the header says it lies, was missing, cut short or
  // wrong somewhere: the chunks' places came in part from the chunks
  // themselves.
  bool TableRebuilt = false;
  // The container ends before its last chunk does.
  bool CutShort = false;
  // From this output offset on, bytes are not at their offsets in the
  // source: a loss of unknown length came before them.
  std::optional<std::uint64_t> ShiftedFrom;

  // Nothing lost, nothing rebuilt: the output is what a restore gives.
  bool Complete() const { return Losses == 0 && !TableRebuilt; }
  // "recovered 2950 of 4500 bytes, 2 of 5 chunks lost, table rebuilt".
  std::string Describe() const;
};

// Salvages the container read from `container` into the output that
// `destination` creates once the header has been read. Sets the range 0 to
// the chunks it expects and, after each chunk, the position to the chunks
// done. Each lost range goes to `losses` as soon as it is closed; `summary`
// says what came of it all. The output is closed before the call returns;
// `container` is left open.
//
// The outcome is Ok whenever the salvage ran to its end, whatever it lost
// (the summary tells); it fails only where there is nothing to salvage, or
// its output cannot be written: ReadContainer (fewer than 14 bytes, or the
// file's length cannot be had), WrongFormat (the file does not begin with
// "RS": nothing tells a damaged container from another file),
// OutOfMemory, CreateDestination, WriteDestination.
Outcome Recover(File& container, OutputTarget& destination, ProgressSink& progress,
                LossSink& losses, RecoverySummary& summary);

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_RECOVER_RECOVER_H
