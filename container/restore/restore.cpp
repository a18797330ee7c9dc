// Restore and ReadSummary: reading and checking the container's header and
// table, creating the destination, and closing it. The chunks themselves
// are decoded by the pipeline (restore_pipeline.h), on one thread or
// several.
#include "container/operations.h"

#include <memory>
#include <new>

#include "codec/context.h"
#include "container/restore/container_reader.h"
#include "container/file_streams.h"
#include "container/restore/pipeline.h"
#include "container/thread_policy.h"

namespace lzw {
namespace {

// By default, no more threads than the container has work for: a thread
// for fewer chunks than this costs more than it decodes (a container of runs
// holds few chunks that decode to a great deal, which one thread copies out
// faster than several hand over).
constexpr std::uint32_t kChunksPerThread = 1024;

Outcome OpenAndCheck(File& file, restore::OpenedContainer& container) {
  const Outcome opened = restore::OpenContainer(file, container);
  if (!opened.Ok()) return opened;
  return restore::CheckTable(container);
}

}  // namespace

Outcome Restore(File& file, OutputTarget& target, ProgressSink& progress,
                const RestoreOptions& options) {
  restore::OpenedContainer container;
  if (Outcome checked = OpenAndCheck(file, container); !checked.Ok()) return checked;
  std::unique_ptr<CodecContext> codec;  // the calling thread's, for this file
  try {
    codec = std::make_unique<CodecContext>();
  } catch (const std::bad_alloc&) {
    return Failure::OutOfMemory;
  }

  std::error_code reason;
  const std::unique_ptr<File> destination = target.Create(OpenMode::Write, reason);
  if (!destination) return {Failure::CreateDestination, reason};

  progress.Range(0, container.header.ChunkCount);
  restore::PipelineOptions pipeline;
  pipeline.threads = ThreadsFor(options.Threads, options.Processors,
                                container.header.ChunkCount, kChunksPerThread);
  if (options.TaskChunks != 0) pipeline.taskChunks = options.TaskChunks;
  pipeline.writerThread = destination->WritesOnAnyThread();
  Outcome outcome;
  {
    BlockSink out(*destination, restore::kDestinationBlock);
    restore::RestoreRun run{progress, container, out, *codec};
    outcome = restore::FinishDestination(restore::DecodeChunks(run, pipeline), out, *destination);
  }
  return outcome;
}

Outcome ReadSummary(File& file, ContainerSummary& summary) {
  restore::OpenedContainer container;
  if (Outcome checked = OpenAndCheck(file, container); !checked.Ok()) return checked;
  summary.ChunkCount = container.header.ChunkCount;
  summary.SourceSize = container.header.SourceSize;
  summary.FileSize = container.size;
  return {};
}

}  // namespace lzw
