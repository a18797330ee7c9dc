/*
 * Each chunk's bound comes from the running total and the table, and the total it leaves is
 * checked against the table before the next chunk starts. The first failure ends the loop.
 */
#include "container/restore/in_order.h"

#include <new>


namespace lzw::restore {

std::uint64_t ClaimedGrowth(std::uint64_t before, std::uint32_t claimed) {
  // With 100 bytes before, a claim of 150 gives 50; a claim of 90 gives 0, where the unsigned
  // subtraction would wrap.
  return claimed > before ? claimed - before : 0;
}

Outcome CheckChunk(const ChunkRef& chunk, const ChunkDecode& decoded, std::uint64_t total,
                   const BlockSink::Failure& written) {
  if (written.By(total)) return {Failure::WriteDestination, written.Reason()};
  // A chunk stopped at its bound can leave exactly the claimed total, so passedLimit is tested as
  // well.
  if (decoded.passedLimit || total != chunk.total) return Failure::Decompress;
  return {};
}

namespace {

// Decodes chunk `i` into the destination and checks its total.
Outcome DecodeOne(RestoreRun& run, TableCursor& table, ChunkReader& reader, std::uint32_t i) {
  ChunkRef chunk;
  if (!GetChunk(table, i, chunk)) return {Failure::ReadContainer, run.container.file->LastError()};
  ChunkDecode decoded;
  if (Outcome failure =
          reader.Decode(run.codec, chunk, run.out, ClaimedGrowth(run.total, chunk.total), decoded);
      !failure.Ok()) {
    return failure;
  }
  // Raised before the check, so that a failed write within this chunk's own bytes counts against
  // it.
  run.total += decoded.written;
  return CheckChunk(chunk, decoded, run.total, run.out.FailureSoFar());
}

}  // namespace

Outcome DecodeInOrder(RestoreRun& run, std::uint32_t first) {
  TableCursor table(run.container);
  ChunkReader reader(run.container);
  Outcome failure;
  for (std::uint32_t i = first; i < run.container.header.ChunkCount && failure.Ok(); ++i) {
    try {
      failure = DecodeOne(run, table, reader, i);
    } catch (const std::bad_alloc&) {
      failure = Failure::OutOfMemory;
    }
    if (!failure.Ok()) run.progress.ChunkFailed(failure);
    run.progress.Position(std::int64_t{i} + 1);
  }
  return failure;
}

}  // namespace lzw::restore
