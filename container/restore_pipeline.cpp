#include "container/restore_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "codec/decoder.h"
#include "codec/dictionary.h"
#include "container/codec_workers.h"
#include "container/file_operations.h"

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
  std::uint64_t claim = 0;        // the decoder's bound
  const char* failure = nullptr;  // the chunk is not decoded
  bool inOrder = false;           // longer than a block: decoded on the calling thread
  bool unread = false;            // the worker's read of it failed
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
  std::vector<std::uint8_t> output;
};

// Reads the task's bytes from the container by position. When that read
// comes back short, each chunk is read on its own, so that the failure lands
// on the chunk that a read of it alone fails on; the task then ends there.
void ReadTask(Task& task, File& container) {
  if (task.input.empty() ||
      container.ReadAt(task.input.data(), task.input.size(), task.inputStart) ==
          task.input.size()) {
    return;
  }
  for (std::size_t k = 0; k < task.chunks.size(); ++k) {
    TaskChunk& chunk = task.chunks[k];
    if (chunk.failure != nullptr || chunk.inOrder) break;
    if (container.ReadAt(task.input.data() + chunk.inputAt, chunk.ref.length, chunk.ref.offset) !=
        chunk.ref.length) {
      chunk.failure = message::kReadContainer;
      chunk.unread = true;
      task.chunks.resize(k + 1);
      return;
    }
  }
}

void DecodeTask(Task& task, File& container) {
  task.output.clear();
  if (task.readByWorker) ReadTask(task, container);
  // Every task starts from nothing: what a chunk that names earlier strings
  // would see is then the same on every run, not what the worker's last
  // task left.
  FreeDictionary();
  AppendingSink sink(task.output);
  for (TaskChunk& chunk : task.chunks) {
    if (chunk.failure != nullptr || chunk.inOrder) break;
    try {
      chunk.decoded = DecodeChunkWithin(task.input.data() + chunk.inputAt,
                                        static_cast<std::int32_t>(chunk.ref.length), sink,
                                        chunk.claim, true);
    } catch (const std::bad_alloc&) {
      chunk.failure = message::kOutOfMemory;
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
        tasks_(std::size_t{options.threads} * 2 + 1) {
    workers_ = StartCodecWorkers(options.threads, [this] { Work(); });
  }
  ThreadedRestore(const ThreadedRestore&) = delete;
  ThreadedRestore& operator=(const ThreadedRestore&) = delete;
  ~ThreadedRestore() { Stop(); }

  bool HasWorkers() const { return !workers_.empty(); }

  const char* Run() {
    std::uint64_t consumed = 0;
    for (;;) {
      Produce();
      if (consumed == produced_) return nullptr;  // every chunk is done
      Task& task = Slot(consumed);
      {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return task.stage == Task::Stage::Done; });
      }
      const char* failure = nullptr;
      if (Consume(task, failure)) return failure;
      {
        std::lock_guard lock(mutex_);
        task.stage = Task::Stage::Free;
      }
      ++consumed;
    }
  }

 private:
  // Hands a decoded task's output to the destination, as far as one thread
  // would have got, in one piece, then checks its chunks and moves the
  // progress, chunk by chunk. True when the restore has ended, with
  // `failure` its message or null.
  bool Consume(Task& task, const char*& failure) {
    // The chunks up to the first one that ends the restore: those that
    // decoded and hold, and that one's output if it decoded.
    std::size_t last = task.chunks.size() - 1;
    std::size_t outputEnd = 0;
    std::uint64_t total = run_.total;
    for (std::size_t k = 0; k < task.chunks.size(); ++k) {
      const TaskChunk& chunk = task.chunks[k];
      if (chunk.failure != nullptr || chunk.inOrder || chunk.decoded.namesEarlierStrings) {
        last = k;
        break;
      }
      outputEnd = chunk.outputEnd;
      total += chunk.decoded.written;
      if (chunk.decoded.passedLimit || total != chunk.ref.total) {
        last = k;
        break;
      }
    }
    run_.out.Write(task.output.data(), outputEnd);

    for (std::size_t k = 0; k <= last; ++k) {
      const TaskChunk& chunk = task.chunks[k];
      const std::uint32_t i = task.firstChunk + static_cast<std::uint32_t>(k);
      failure = chunk.failure;
      if (failure == nullptr && (chunk.inOrder || chunk.decoded.namesEarlierStrings)) {
        Stop();
        failure = ContinueInOrder(i);
        return true;
      }
      if (failure == nullptr) {
        run_.total += chunk.decoded.written;
        failure = CheckChunk(chunk.ref, chunk.decoded, run_.total, run_.out);
      }
      if (failure != nullptr) {
        Stop();
        // The reason that the command line gives with the message is taken
        // from this thread's latest failed call: the worker's read is made
        // again here.
        if (chunk.unread) ReadAgain(chunk.ref);
        run_.services.ShowMessage(failure);
      }
      run_.services.SetProgressPosition(std::int64_t{i} + 1);
      if (failure != nullptr) return true;
    }
    return false;
  }

  void ReadAgain(const ChunkRef& chunk) {
    std::uint8_t bytes[BlockLength];
    run_.container.file->ReadAt(bytes, std::min<std::size_t>(chunk.length, sizeof bytes),
                                chunk.offset);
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
    const std::uint32_t count = run_.container.header.ChunkCount;
    task.firstChunk = nextChunk_;
    task.chunks.clear();
    task.readByWorker = false;
    std::uint64_t claimed = 0;
    std::uint64_t spanEnd = 0;
    std::size_t inputSize = 0;
    bool last = false;
    while (nextChunk_ < count && inputSize < kTaskInput && claimed < kTaskOutput &&
           task.chunks.size() < taskChunks_) {
      TaskChunk chunk;
      if (!GetChunk(table_, nextChunk_, chunk.ref)) {
        chunk.failure = message::kReadContainer;
      } else {
        chunk.failure = reader_.Check(chunk.ref);
        chunk.inOrder = chunk.failure == nullptr && chunk.ref.length > BlockLength;
      }
      last = chunk.failure != nullptr || chunk.inOrder;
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

    try {
      // Room for the longest task at once: no task's input moves, nor is
      // its memory given back and asked for again.
      task.input.reserve(std::size_t{kTaskInput} + BlockLength);
      task.input.resize(inputSize);
    } catch (const std::bad_alloc&) {
      task.chunks.front().failure = message::kOutOfMemory;
      task.chunks.resize(1);
      producerDone_ = true;
      return;
    }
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
      if (chunk.failure != nullptr || chunk.inOrder) break;
      if (!file.Seek(chunk.ref.offset, SeekFrom::Start) ||
          file.Read(task.input.data() + chunk.inputAt, chunk.ref.length) != chunk.ref.length) {
        chunk.failure = message::kReadContainer;
        task.chunks.resize(k + 1);
        producerDone_ = true;
        return;
      }
    }
  }

  void Work() {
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
      DecodeTask(*task, *run_.container.file);
      {
        std::lock_guard lock(mutex_);
        task->stage = Task::Stage::Done;
      }
      done_.notify_all();
    }
    FreeDictionary();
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
  const char* ContinueInOrder(std::uint32_t i) {
    TableCursor table(run_.container);
    ChunkReader reader(run_.container);
    NullSink discard;
    ResetByteTotal();
    std::uint64_t total = 0;
    for (std::uint32_t j = 0; j < i; ++j) {
      ChunkRef chunk;
      ChunkDecode decoded;
      if (!GetChunk(table, j, chunk) ||
          reader.Decode(chunk, discard, ClaimedGrowth(total, chunk.total), decoded) != nullptr) {
        // The container changed under us: what was read before cannot be
        // read again.
        run_.services.ShowMessage(message::kReadContainer);
        run_.services.SetProgressPosition(std::int64_t{i} + 1);
        return message::kReadContainer;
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
};

}  // namespace

const char* DecodeChunks(RestoreRun& run, const PipelineOptions& options) {
  if (options.threads > 1 && run.container.header.ChunkCount > 1) {
    std::unique_ptr<ThreadedRestore> threaded;
    try {
      threaded = std::make_unique<ThreadedRestore>(run, options);
    } catch (const std::bad_alloc&) {
      threaded.reset();
    }
    if (threaded && threaded->HasWorkers()) return threaded->Run();
  }
  return DecodeInOrder(run, 0);
}

}  // namespace lzw::restore
