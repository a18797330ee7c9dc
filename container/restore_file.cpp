// RestoreFile and the container summary: opening and checking the
// container, creating the destination, and the one closing message. The
// chunks themselves are decoded by the pipeline (restore_pipeline.h), on one
// thread or several.
#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#include "codec/context.h"
#include "container/container_reader.h"
#include "container/file_operations.h"
#include "container/file_streams.h"
#include "container/names.h"
#include "container/restore_pipeline.h"

namespace lzw {
namespace {

constexpr unsigned kMostThreads = 64;
constexpr std::uint32_t kChunksPerThread = 1024;

}  // namespace

unsigned DefaultRestoreThreads() {
  const unsigned hardware = std::thread::hardware_concurrency();
  return std::clamp(hardware, 1u, kMostThreads);
}

namespace restore {

void RestoreFileWithTasks(DialogServices& services, FileSystem& files,
                          const RestoreOptions& options, std::uint32_t taskChunks) {
  const std::string path = services.GetSelectedPath();
  OpenedContainer container;
  const char* failure = OpenContainer(files, path, container);
  if (failure == nullptr) failure = CheckTable(container);
  std::unique_ptr<CodecContext> codec;  // the calling thread's, for this file
  if (failure == nullptr) {
    try {
      codec = std::make_unique<CodecContext>();
    } catch (const std::bad_alloc&) {
      failure = message::kOutOfMemory;
    }
  }
  if (failure != nullptr) {
    services.ShowMessage(failure);
    return;
  }

  const std::optional<std::string> destinationPath = RestoredPathFor(path);
  std::unique_ptr<File> destination;
  // A destination that is the container itself (a link) would be truncated
  // before its chunks are read.
  if (destinationPath && !files.SameFile(path, *destinationPath)) {
    destination = files.Open(*destinationPath, OpenMode::Write);
  }
  if (!destination) {
    services.ShowMessage(message::kCreateDestination);
    return;
  }

  services.SetProgressRange(0, container.header.ChunkCount);
  // By default, no more threads than the container has work for: a thread
  // for fewer chunks than kChunksPerThread costs more than it decodes (a
  // container of runs holds few chunks that decode to a great deal, which one
  // thread copies out faster than several hand over).
  PipelineOptions pipeline;
  pipeline.threads =
      options.Threads == 0
          ? std::max(1u, std::min(DefaultRestoreThreads(),
                                  container.header.ChunkCount / kChunksPerThread))
          : std::min(options.Threads, kMostThreads);
  pipeline.taskChunks = taskChunks;
  pipeline.writerThread = destination->WritesOnAnyThread();
  bool failed = false;
  {
    BlockSink out(*destination, kDestinationBlock);
    RestoreRun run{services, container, out, *codec};
    failed = DecodeChunks(run, pipeline) != nullptr;
    const bool written = out.Flush() && destination->Close();
    if (!written && !failed) {
      services.ShowMessage(message::kWriteDestination);
      failed = true;
    }
  }
  codec.reset();
  container.file->Close();
  if (!failed) services.ShowMessage(message::kDone);
}

}  // namespace restore

void RestoreFile(DialogServices& services, FileSystem& files, const RestoreOptions& options) {
  restore::RestoreFileWithTasks(services, files, options, restore::kTaskChunks);
}

bool ReadContainerSummary(const std::string& path, ContainerSummary& summary,
                          std::string& error, FileSystem& files) {
  restore::OpenedContainer container;
  const char* failure = restore::OpenContainer(files, path, container);
  if (failure == nullptr) failure = restore::CheckTable(container);
  if (failure != nullptr) {
    error = failure;
    return false;
  }
  summary.ChunkCount = container.header.ChunkCount;
  summary.SourceSize = container.header.SourceSize;
  summary.FileSize = container.size;
  return true;
}

}  // namespace lzw
