// The in-order restore: chunk after chunk on the calling thread, each
// decoded straight into the destination, as the format describes.
//
// Every chunk gets its claim as the decoder's bound: the growth of the
// running total that the table gives it (ClaimedGrowth). A chunk that would
// write more than that stops there, with only its first `claim` bytes
// written, and fails with "LZW decompress error", as does one whose output
// falls short. Totals are counted in 64 bits, and a claim never reaches past
// 2^32 - 1, so a container whose output would pass that fails at the chunk
// where it does.
//
// After each chunk, failing or not, the position is set to the chunks done;
// a failure is reported (ChunkFailed) before its chunk's position. Runs on
// the calling thread with the run's codec context.
#ifndef LZWCONV_CONTAINER_RESTORE_IN_ORDER_H
#define LZWCONV_CONTAINER_RESTORE_IN_ORDER_H

#include <cstdint>

#include "codec/context.h"
#include "codec/decoder.h"
#include "container/restore/container_reader.h"
#include "container/file_streams.h"
#include "container/operations.h"
#include "container/outcome.h"

namespace lzw::restore {

// Everything one restore works with, on the calling thread.
struct RestoreRun {
  ProgressSink& progress;
  const OpenedContainer& container;
  BlockSink& out;
  CodecContext& codec;  // the calling thread's
  std::uint64_t total = 0;  // bytes decoded so far, all of them handed to `out`
};

// The growth that a chunk's claimed running total `claimed` gives over the
// `before` bytes decoded so far; 0 when the claimed total does not rise.
std::uint64_t ClaimedGrowth(std::uint64_t before, std::uint32_t claimed);

// The outcome of a chunk that was decoded with its claim as the bound and
// left the running total at `total`; Ok when it holds. A write of the
// destination that failed by the time the chunk's last byte was handed over
// (`written`: the destination's failure once the chunk's output was
// written) fails the chunk, with that write's reason.
Outcome CheckChunk(const ChunkRef& chunk, const ChunkDecode& decoded, std::uint64_t total,
                   const BlockSink::Failure& written);

// Decodes the chunks from `first` on, in order, with the codec state that
// the chunks before it left in run.codec and run.total their output. Returns the first
// failure, or Ok.
Outcome DecodeInOrder(RestoreRun& run, std::uint32_t first);

}  // namespace lzw::restore

#endif  // LZWCONV_CONTAINER_RESTORE_IN_ORDER_H
