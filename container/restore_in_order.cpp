/*
 * Decodes chunks one after another on the calling thread, each bounded by the growth its table
 * entry claims and checked against the running total, until one fails or none are left.
 */
#include "container/restore_in_order.h"

#include <new>

#include "container/file_operations.h"

namespace lzw::restore {

std::uint64_t ClaimedGrowth(std::uint64_t before, std::uint32_t claimed) {
  // Unsigned subtraction would wrap without the test: with 300 before, a claim of 500 gives 200
  // and one of 250 gives 0.
  return claimed > before ? claimed - before : 0;
}

const char* CheckChunk(const ChunkRef& chunk, const ChunkDecode& decoded, std::uint64_t total,
                       const BlockSink::Failure& written) {
  // Tested first, so a failed write is reported even when the total is wrong too.
  if (written.By(total)) return message::kWriteDestination;
  if (decoded.passedLimit || total != chunk.total) return message::kDecompress;
  return nullptr;
}

namespace {

// Decodes chunk `i` into the destination and checks its total.
const char* DecodeOne(RestoreRun& run, TableCursor& table, ChunkReader& reader, std::uint32_t i) {
  ChunkRef chunk;
  if (!GetChunk(table, i, chunk)) return message::kReadContainer;
  ChunkDecode decoded;
  if (const char* failure =
          reader.Decode(run.codec, chunk, run.out, ClaimedGrowth(run.total, chunk.total),
                        decoded)) {
    return failure;
  }
  run.total += decoded.written;
  return CheckChunk(chunk, decoded, run.total, run.out.FailureSoFar());
}

}  // namespace

// With `first` above 0, run.total and the codec must already stand as the earlier chunks leave
// them.
const char* DecodeInOrder(RestoreRun& run, std::uint32_t first) {
  TableCursor table(run.container);
  ChunkReader reader(run.container);
  const char* failure = nullptr;
  for (std::uint32_t i = first; i < run.container.header.ChunkCount && failure == nullptr; ++i) {
    try {
      failure = DecodeOne(run, table, reader, i);
    } catch (const std::bad_alloc&) {
      failure = message::kOutOfMemory;
    }
    if (failure != nullptr) run.services.ShowMessage(failure);
    // A failed chunk moves the position too, after its message.
    run.services.SetProgressPosition(std::int64_t{i} + 1);
  }
  return failure;
}

}  // namespace lzw::restore
