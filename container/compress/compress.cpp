#include "container/operations.h"

#include <algorithm>
#include <deque>
#include <new>
#include <vector>

#include "codec/context.h"
#include "codec/dictionary.h"
#include "codec/encoder.h"
#include "container/compress/chunk_producer.h"
#include "container/compress/container_writer.h"
#include "container/compress/threaded_chunks.h"
#include "container/file_streams.h"
#include "container/format/format.h"
#include "container/thread_policy.h"

namespace lzw {
namespace {

// By default, one thread per this many source bytes: below it, starting the
// threads costs more than they gain.
constexpr std::uint64_t kSourcePerThread = std::uint64_t{2} << 20;

// Measures the source and leaves it at its start; -1 if it cannot.
std::int64_t MeasureSize(File& source) {
  if (!source.Seek(0, SeekFrom::End)) return -1;
  const std::int64_t size = source.Tell();
  if (!source.Seek(0, SeekFrom::Start)) return -1;
  return size;
}

// The chunk loop and the final table and header, on `threads` threads; Ok
// when the container is complete. `measured`: the source's size is known
// to be `sourceSize`, which it must then hold.
Outcome WriteChunks(ProgressSink& progress, File& sourceFile, File& container,
                    std::uint32_t sourceSize, bool measured, unsigned threads,
                    const CompressOptions& options) {
  // On several threads the container is written by a thread of its own, so
  // that the calling thread only takes the chunks in order.
  ContainerWriter out(container, sourceSize, threads > 1);
  std::uint8_t* const buffer = new (std::nothrow) std::uint8_t[BlockLength];
  if (buffer == nullptr) {
    out.Abandon();
    return Failure::OutOfMemory;
  }
  const std::unique_ptr<std::uint8_t[]> bufferOwner(buffer);

  progress.Range(0, sourceSize);

  Outcome failure;
  // The progress of the chunks added, shown as far as the container's
  // writes have got (ContainerWriter::Reportable), so that it is the
  // progress of one thread whichever write fails.
  std::deque<std::uint32_t> unshown;
  std::size_t shown = 0;
  const auto show = [&] {
    for (; shown < out.Reportable(); ++shown) {
      progress.Position(unshown.front());
      unshown.pop_front();
    }
  };
  std::unique_ptr<CodecContext> codec;  // the calling thread's, for this file
  try {
    codec = std::make_unique<CodecContext>(CodecContext::ForEncoding{});
    // The chunks are the same on any number of threads, and so is what the
    // source and the container see: the same reads and the same writes.
    std::unique_ptr<ChunkProducer> threaded;
    if (threads > 1) {
      threaded =
          StartThreadedChunks(*codec, sourceFile, sourceSize, threads, options.SegmentLength);
    }
    std::unique_ptr<FileSource> source;
    std::unique_ptr<InOrderChunks> inOrder;
    if (!threaded) {
      source = std::make_unique<FileSource>(sourceFile);
      inOrder = std::make_unique<InOrderChunks>(*codec, *source, buffer);
    }
    ChunkProducer& chunks = threaded ? *threaded : *inOrder;
    for (;;) {
      const ProducedChunk chunk = chunks.Next();
      failure = out.Add(chunk);
      if (failure.Ok()) unshown.push_back(chunk.runningTotal);
      show();
      if (!failure.Ok()) break;
      if (!chunk.sourceEnded) continue;
      failure = out.Drain();
      show();
      if (!failure.Ok()) break;
      // A source may hold more than it measured (a file of /proc reports 0
      // bytes): the container ends where the source does, at a read that
      // finds nothing. A read that fails is a read error wherever it comes,
      // and so is a source that ends before its measured size.
      // (A source that cannot seek keeps the failure of the seek that
      // tried to measure it: no read fails that way.)
      std::error_code readFailure = chunk.readError ? chunk.readError : sourceFile.LastError();
      if (readFailure == std::errc::invalid_seek) readFailure.clear();
      if (readFailure || (measured && out.Covered() < sourceSize)) {
        failure = Outcome(Failure::ReadSource, readFailure);
      }
      break;
    }
  } catch (const std::bad_alloc&) {
    failure = Failure::OutOfMemory;
    if (out.Drain().Ok()) show();
  }
  codec.reset();
  if (!failure.Ok()) {
    out.Abandon();
    return failure;
  }
  return out.Finish();
}

}  // namespace

Outcome Compress(File& source, OutputTarget& target, ProgressSink& progress,
                 const CompressOptions& options) {
  // Measured before the container is created, so that a source the format
  // cannot describe leaves nothing behind. A source that cannot seek (a
  // pipe) is read to its end as it comes: its size is what it held.
  const std::int64_t size = MeasureSize(source);
  const bool measured = size >= 0;
  if (!measured && source.LastError() != std::errc::invalid_seek) {
    return {Failure::ReadSource, source.LastError()};
  }
  if (measured && static_cast<std::uint64_t>(size) > kLargestOffset) {
    return Failure::SourceTooLarge;
  }
  std::error_code reason;
  const std::unique_ptr<File> container = target.Create(OpenMode::Update, reason);
  if (!container) return {Failure::CreateContainer, reason};

  const auto sourceSize = static_cast<std::uint32_t>(measured ? size : 0);
  const unsigned threads = ThreadsFor(options.Threads, options.Processors,
                                      measured ? sourceSize : kLargestOffset, kSourcePerThread);
  Outcome outcome =
      WriteChunks(progress, source, *container, sourceSize, measured, threads, options);
  // Several threads take more memory than one. Where the calling thread ran
  // out of it, one thread compresses the source again from its start, into
  // the very bytes the container already holds as far as they go.
  if (outcome.failure == Failure::OutOfMemory && threads > 1 &&
      source.Seek(0, SeekFrom::Start) && container->Seek(0, SeekFrom::Start)) {
    outcome = WriteChunks(progress, source, *container, sourceSize, measured, 1, options);
  }
  if (!container->Close() && outcome.Ok()) {
    outcome = Outcome(Failure::WriteContainer, container->LastError());
  }
  return outcome;
}

}  // namespace lzw
