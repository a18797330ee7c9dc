#include "container/restore/pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "codec/context.h"
#include "codec/decoder.h"
#include "codec/dictionary.h"
#include "container/codec_workers.h"
#include "container/restore/destination_writer.h"

namespace lzw::restore {
namespace {

// Appends the decoder's writes of one task to the task's output.
class AppendingSink final : public ByteSink {
 public:
  explicit AppendingSink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    bytes_.insert(bytes_.end(), data, data + size);
  }

 private:
  std::vector<std::uint8_t>& bytes_;
};

// One chunk of a task.
struct TaskChunk {
  ChunkRef ref;
  std::uint64_t claim = 0;  // the decoder's bound
  Outcome failure;          // when not Ok, the chunk is not decoded
  bool inOrder = false;     // longer than a block: decoded on the calling thread
  std::uint32_t inputAt = 0;
  // Filled in by the worker.
  ChunkDecode decoded;
  std::size_t outputEnd = 0;  // where its output ends in Task::output
};

// A run of consecutive chunks that one worker decodes.
struct Task {
  enum class Stage { Free, Ready, Taken, Done };
  Stage stage = Stage::Free;
  std::uint32_t firstChunk = 0;
  std::vector<TaskChunk> chunks;
  // The chunks' bytes, which lie back to back in the container from
  // `inputStart` on; read by the worker when `readByWorker`.
  std::vector<std::uint8_t> input;
  std::uint32_t inputStart = 0;
  bool readByWorker = false;
  // Memory for more ran out while the task was filled: after its chunks,
  // the calling thread decodes the rest in order.
  bool endsInOrder = false;
  std::vector<std::uint8_t> output;
};

// Reads the task's bytes from the container by position. When that read
// comes back short, each chunk is read on its own, so that the failure lands
// on the chunk that a read of it alone fails on; the task then ends there.
void ReadTask(Task& task, File& container) {
  std::error_code reason;
  if (task.input.empty() ||
      container.ReadAt(task.input.data(), task.input.size(), task.inputStart, reason) ==
          task.input.size()) {
    return;
  }
  for (std::size_t k = 0; k < task.chunks.size(); ++k) {
    TaskChunk& chunk = task.chunks[k];
    if (!chunk.failure.Ok() || chunk.inOrder) break;
    reason.clear();
    if (container.ReadAt(task.input.data() + chunk.inputAt, chunk.ref.length, chunk.ref.offset,
                         reason) != chunk.ref.length) {
      chunk.failure = Outcome(Failure::ReadContainer, reason);
      task.chunks.resize(k + 1);
      return;
    }
  }
}

void DecodeTask(Task& task, File& container, CodecContext& codec) {
  task.output.clear();
  if (task.readByWorker) ReadTask(task, container);
  // Defensive: each task starts from an empty dictionary, which changes no
  // output. The worker decodes with stopAtEarlierStrings, so a chunk stops at
  // the first code of a block that names an earlier block's string, before
  // anything of that string is written (the calling thread decodes it again
  // in order), and every other code it acts on names a byte or a string that
  // its own block made: nothing that earlier tasks left in the dictionary is
  // read. The reset keeps each task's result independent of which tasks the
  // worker ran before it, even should that ever stop holding.
  FreeDictionary(codec);
  AppendingSink sink(task.output);
  for (TaskChunk& chunk : task.chunks) {
    if (!chunk.failure.Ok() || chunk.inOrder) break;
    try {
      chunk.decoded = DecodeChunkWithin(codec, task.input.data() + chunk.inputAt,
                                        static_cast<std::int32_t>(chunk.ref.length), sink,
                                        chunk.claim, true);
    } catch (const std::bad_alloc&) {
      // Its output did not fit: the calling thread decodes it, in order,
      // with the memory of one thread.
      chunk.inOrder = true;
      break;
    }
    chunk.outputEnd = task.output.size();
    // Nothing after a chunk that stopped early is of use.
    if (chunk.decoded.namesEarlierStrings || chunk.decoded.passedLimit) break;
  }
}

class ThreadedRestore {
 public:
  ThreadedRestore(RestoreRun& run, const PipelineOptions& options)
      : run_(run), table_(run.container), reader_(run.container),
        taskChunks_(std::max<std::uint32_t>(1, options.taskChunks)),
        workersRead_(run.container.file->ReadsAtOffsetsConcurrently()),
        writerThread_(options.writerThread),
        // Two tasks per worker, and those that the writer holds.
        tasks_(std::size_t{options.threads} * 2 +
               (options.writerThread ? DestinationWriter::kPieces : 1)) {
    workers_ = StartCodecWorkers(options.threads, [this](CodecContext& codec) { Work(codec); });
  }
  ThreadedRestore(const ThreadedRestore&) = delete;
  ThreadedRestore& operator=(const ThreadedRestore&) = delete;
  ~ThreadedRestore() { Stop(); }

  bool HasWorkers() const { return !workers_.empty(); }

  // Decodes every chunk; the first failure, or Ok.
  Outcome Run() {
    DestinationWriter writer(run_.out, writerThread_);
    handedTotal_ = run_.total;
    // Tasks are handed over to the writer in chunk order, and their chunks
    // checked and their progress shown in the same order, once their output
    // is written; tasks `reported` to `consumed` - 1 are handed over and not
    // reported yet, at most writer.Ahead() of them. Task number n is the
    // writer's piece number n.
    std::uint64_t consumed = 0;
    std::uint64_t reported = 0;
    bool ended = false;  // a task handed over ends the restore by its decoding
    for (;;) {
      if (!ended) Produce();
      if (!ended && consumed < produced_) {
        Task& task = Slot(consumed);
        {
          std::unique_lock lock(mutex_);
          done_.wait(lock, [&] { return task.stage == Task::Stage::Done; });
        }
        ended = HandOver(task, writer);
        ++consumed;
        if (!ended && consumed - reported < writer.Ahead()) continue;
      }
      if (reported == consumed) return {};  // every chunk is done
      Task& task = Slot(reported);
      const BlockSink::Failure written = writer.WaitFor(reported);
      Outcome failure;
      if (Report(task, Check(task, written), failure)) return failure;
      {
        std::lock_guard lock(mutex_);
        task.stage = Task::Stage::Free;
      }
      ++reported;
    }
  }

 private:
  // How far a task's chunks hold, once its output is written.
  struct Checked {
    std::size_t holding = 0;  // chunks that hold, from the first on
    bool ends = false;        // chunk number `holding` ends the restore:
    Outcome failure;          // with this failure, or, when Ok, to be
                              // decoded in order from there on
  };

  // Hands a decoded task's output to the writer in one piece, as far as one
  // thread would have got: up to the first chunk that ends the restore by
  // its decoding, and that one's output if it decoded. True when one does.
  // (A write that fails drops every later one, so a task that a failed
  // write ends writes nothing after it.)
  bool HandOver(const Task& task, DestinationWriter& writer) {
    std::size_t outputEnd = 0;
    std::uint64_t total = handedTotal_;
    bool ends = task.endsInOrder;
    for (const TaskChunk& chunk : task.chunks) {
      if (!chunk.failure.Ok() || chunk.inOrder || chunk.decoded.namesEarlierStrings) {
        ends = true;
        break;
      }
      outputEnd = chunk.outputEnd;
      total += chunk.decoded.written;
      if (chunk.decoded.passedLimit || total != chunk.ref.total) {
        ends = true;
        break;
      }
    }
    handedTotal_ = total;
    writer.Write(task.output.data(), outputEnd);
    return ends;
  }

  // Checks a task's chunks in order, once its output is written (`written`:
  // the destination's failure then), adding the output of each that decoded
  // to the running total.
  Checked Check(const Task& task, const BlockSink::Failure& written) {
    Checked checked;
    for (const TaskChunk& chunk : task.chunks) {
      checked.failure = chunk.failure;
      if (checked.failure.Ok() && (chunk.inOrder || chunk.decoded.namesEarlierStrings)) {
        checked.ends = true;
        return checked;
      }
      if (checked.failure.Ok()) {
        run_.total += chunk.decoded.written;
        checked.failure = CheckChunk(chunk.ref, chunk.decoded, run_.total, written);
      }
      if (!checked.failure.Ok()) {
        checked.ends = true;
        return checked;
      }
      ++checked.holding;
    }
    checked.ends = task.endsInOrder;  // the rest in order, from after these
    return checked;
  }

  // Moves the progress over the chunks that hold, chunk by chunk, then
  // ends the restore where the check says: with the failure, or by decoding
  // in order from that chunk on. True when the restore has ended, with
  // `failure` its outcome.
  bool Report(const Task& task, const Checked& checked, Outcome& failure) {
    for (std::size_t k = 0; k < checked.holding; ++k) {
      run_.progress.Position(std::int64_t{task.firstChunk} + static_cast<std::int64_t>(k) + 1);
    }
    if (!checked.ends) return false;
    const std::uint32_t i = task.firstChunk + static_cast<std::uint32_t>(checked.holding);
    Stop();
    if (checked.failure.Ok()) {
      failure = ContinueInOrder(i);
      return true;
    }
    failure = checked.failure;
    run_.progress.ChunkFailed(failure);
    run_.progress.Position(std::int64_t{i} + 1);
    return true;
  }

  // The task of the ring that holds task number `sequence`.
  Task& Slot(std::uint64_t sequence) {
    return tasks_[static_cast<std::size_t>(sequence % tasks_.size())];
  }

  // Fills every free task of the ring, in chunk order.
  void Produce() {
    while (!producerDone_) {
      Task& task = Slot(produced_);
      {
        std::lock_guard lock(mutex_);
        if (task.stage != Task::Stage::Free) return;
      }
      Fill(task);
      {
        std::lock_guard lock(mutex_);
        task.stage = Task::Stage::Ready;
      }
      ready_.notify_one();
      ++produced_;
    }
  }

  // The next chunks into `task`, up to the first one that a worker cannot
  // take (after which nothing more is read). Chunks that lie back to back
  // are read straight into the task in one read, here or by the worker
  // (ReadTask); a task ends where they do not. When that read comes back
  // short, each chunk is read on its own, so that the failure lands on the
  // chunk that a read of it alone fails on.
  void Fill(Task& task) {
    task.firstChunk = nextChunk_;
    task.chunks.clear();
    task.readByWorker = false;
    task.endsInOrder = false;
    try {
      FillChunks(task);
    } catch (const std::bad_alloc&) {
      // No memory for more of the work at once: the chunks so far are the
      // task's, and the calling thread decodes the rest in order, with the
      // memory of one thread.
      task.chunks.clear();
      nextChunk_ = task.firstChunk;
      task.endsInOrder = true;
      producerDone_ = true;
    }
  }

  void FillChunks(Task& task) {
    const std::uint32_t count = run_.container.header.ChunkCount;
    std::uint64_t claimed = 0;
    std::uint64_t spanEnd = 0;
    std::size_t inputSize = 0;
    bool last = false;
    while (nextChunk_ < count && inputSize < kTaskInput && claimed < kTaskOutput &&
           task.chunks.size() < taskChunks_) {
      TaskChunk chunk;
      if (!GetChunk(table_, nextChunk_, chunk.ref)) {
        chunk.failure = Outcome(Failure::ReadContainer, run_.container.file->LastError());
      } else {
        chunk.failure = reader_.Check(chunk.ref);
        chunk.inOrder = chunk.failure.Ok() && chunk.ref.length > BlockLength;
      }
      last = !chunk.failure.Ok() || chunk.inOrder;
      if (!last) {
        if (!task.chunks.empty() && chunk.ref.offset != spanEnd) break;  // not back to back
        chunk.inputAt = static_cast<std::uint32_t>(inputSize);
        inputSize += chunk.ref.length;
        spanEnd = std::uint64_t{chunk.ref.offset} + chunk.ref.length;
      }
      // The claims that one thread would give, for chunks that all hold:
      // any chunk that does not fails before a later claim matters.
      chunk.claim = ClaimedGrowth(claimedTotal_, chunk.ref.total);
      claimedTotal_ = chunk.ref.total;
      claimed += chunk.claim;
      task.chunks.push_back(chunk);
      ++nextChunk_;
      if (last) break;
    }
    if (last || nextChunk_ == count) producerDone_ = true;
    if (inputSize == 0) return;

    // Room for the longest task at once: no task's input moves, nor is its
    // memory given back and asked for again.
    task.input.reserve(std::size_t{kTaskInput} + BlockLength);
    task.input.resize(inputSize);
    File& file = *run_.container.file;
    const std::uint32_t start = task.chunks.front().ref.offset;
    task.inputStart = start;
    task.readByWorker = workersRead_;
    if (task.readByWorker) return;
    if (file.Seek(start, SeekFrom::Start) && file.Read(task.input.data(), inputSize) == inputSize) {
      return;
    }
    for (std::size_t k = 0; k < task.chunks.size(); ++k) {
      TaskChunk& chunk = task.chunks[k];
      if (!chunk.failure.Ok() || chunk.inOrder) break;
      if (!file.Seek(chunk.ref.offset, SeekFrom::Start) ||
          file.Read(task.input.data() + chunk.inputAt, chunk.ref.length) != chunk.ref.length) {
        chunk.failure = Outcome(Failure::ReadContainer, file.LastError());
        task.chunks.resize(k + 1);
        producerDone_ = true;
        return;
      }
    }
  }

  void Work(CodecContext& codec) {
    for (;;) {
      Task* task = nullptr;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] {
          return stopping_ || Slot(taken_).stage == Task::Stage::Ready;
        });
        if (stopping_) break;
        task = &Slot(taken_);
        task->stage = Task::Stage::Taken;
        ++taken_;
      }
      DecodeTask(*task, *run_.container.file, codec);
      {
        std::lock_guard lock(mutex_);
        task->stage = Task::Stage::Done;
      }
      done_.notify_all();
    }
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

  // Rebuilds, on this thread, the codec state that decoding chunks 0 to
  // i - 1 in order leaves, and decodes the rest in order from chunk i.
  Outcome ContinueInOrder(std::uint32_t i) {
    TableCursor table(run_.container);
    ChunkReader reader(run_.container);
    NullSink discard;
    ResetByteTotal(run_.codec);
    std::uint64_t total = 0;
    for (std::uint32_t j = 0; j < i; ++j) {
      ChunkRef chunk;
      ChunkDecode decoded;
      // What was read before cannot be read again (the container changed
      // under us), or there is no memory left to read it with.
      Outcome failure(Failure::ReadContainer, run_.container.file->LastError());
      if (GetChunk(table, j, chunk)) {
        failure = reader.Decode(run_.codec, chunk, discard, ClaimedGrowth(total, chunk.total), decoded);
      }
      if (!failure.Ok()) {
        run_.progress.ChunkFailed(failure);
        run_.progress.Position(std::int64_t{i} + 1);
        return failure;
      }
      total += decoded.written;
    }
    return DecodeInOrder(run_, i);
  }

  RestoreRun& run_;
  TableCursor table_;
  ChunkReader reader_;
  const std::uint32_t taskChunks_;
  // The container can be read by position on several threads at once: each
  // worker reads its own tasks' bytes.
  const bool workersRead_;
  const bool writerThread_;
  std::vector<Task> tasks_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable ready_;  // a task became ready, or stopping_
  std::condition_variable done_;   // a task was decoded
  bool stopping_ = false;
  std::uint64_t taken_ = 0;  // tasks taken by workers
  // The producer's side, on the calling thread only.
  std::uint64_t produced_ = 0;
  std::uint32_t nextChunk_ = 0;
  std::uint64_t claimedTotal_ = 0;
  bool producerDone_ = false;
  // The running total once the tasks handed over so far are written.
  std::uint64_t handedTotal_ = 0;
};

}  // namespace

Outcome DecodeChunks(RestoreRun& run, const PipelineOptions& options) {
  if (options.threads > 1 && run.container.header.ChunkCount > 1) {
    std::unique_ptr<ThreadedRestore> threaded;
    try {
      threaded = std::make_unique<ThreadedRestore>(run, options);
    } catch (const std::bad_alloc&) {
      threaded.reset();
    }
    if (threaded && threaded->HasWorkers()) {
      try {
        return threaded->Run();
      } catch (const std::bad_alloc&) {
        return Failure::OutOfMemory;
      }
    }
  }
  return DecodeInOrder(run, 0);
}

Outcome FinishDestination(Outcome outcome, BlockSink& out, File& destination) {
  const bool flushed = out.Flush();
  const bool written = flushed && destination.Close();
  if (outcome.Ok() && !written) {
    outcome = Outcome(Failure::WriteDestination,
                      flushed ? destination.LastError() : out.FailureSoFar().Reason());
  }
  return outcome;
}

}  // namespace lzw::restore
