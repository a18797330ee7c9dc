#include <algorithm>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "codec/decoder.h"
#include "codec/dictionary.h"
#include "container/file_operations.h"
#include "container/file_streams.h"
#include "container/format.h"
#include "container/names.h"

namespace lzw {
namespace {

// Entries of the chunk table held at a time; the table is read in windows of
// this many, so that a large container does not hold its table in memory.
constexpr std::uint32_t kTableWindow = 8192;
// Container bytes read at a time for the chunks that lie back to back.
constexpr std::size_t kReadWindow = 1u << 20;
// A task of the threaded restore closes at this many container bytes, or at
// this many expected output bytes, or at this many chunks.
constexpr std::size_t kTaskInput = 128u << 10;
constexpr std::uint64_t kTaskOutput = 256u << 10;
constexpr std::size_t kTaskChunks = 2048;
constexpr unsigned kMostThreads = 64;
constexpr std::uint32_t kChunksPerThread = 1024;

// An open container whose header has been read and checked.
struct OpenedContainer {
  std::unique_ptr<File> file;
  ContainerHeader header;
  std::int64_t size = 0;
};

// Opens the container at `path` and reads its header and its length. Returns
// the failure's message, or null.
const char* OpenContainer(FileSystem& files, const std::string& path,
                          OpenedContainer& opened) {
  opened.file = files.Open(path, OpenMode::Read);
  if (!opened.file) return message::kContainerNotFound;
  HeaderBytes bytes{};
  if (opened.file->Read(bytes.data(), bytes.size()) != bytes.size()) {
    return message::kReadContainer;
  }
  opened.header = DecodeHeader(bytes.data());
  if (opened.header.Magic != kContainerMagic) return message::kWrongFormat;
  if (!opened.file->Seek(0, SeekFrom::End)) return message::kReadContainer;
  opened.size = opened.file->Tell();
  if (opened.size < 0) return message::kReadContainer;
  return nullptr;
}

// The chunk table, read front to back in windows of kTableWindow entries.
// Entry ChunkCount is the sentinel whose DataOffset is TableOffset, and the
// last real entry's RunningTotal comes with the one added back.
class TableCursor {
 public:
  explicit TableCursor(const OpenedContainer& container)
      : file_(*container.file), header_(container.header) {}

  // Entry `i`, 0 to ChunkCount; false if its window could not be read.
  bool Get(std::uint32_t i, ChunkEntry& entry) {
    if (i == header_.ChunkCount) {
      entry = ChunkEntry{header_.TableOffset, 0};
      return true;
    }
    if (i < first_ || i - first_ >= count_) {
      if (!Load(i)) return false;
    }
    entry = window_[i - first_];
    return true;
  }

 private:
  bool Load(std::uint32_t first) {
    const std::uint32_t count = std::min(kTableWindow, header_.ChunkCount - first);
    bytes_.resize(std::size_t{count} * kEntrySize);
    window_.resize(count);
    count_ = 0;
    if (!file_.Seek(std::int64_t{header_.TableOffset} + std::int64_t{first} * kEntrySize,
                    SeekFrom::Start) ||
        file_.Read(bytes_.data(), bytes_.size()) != bytes_.size()) {
      return false;
    }
    for (std::uint32_t k = 0; k < count; ++k) {
      window_[k] = DecodeEntry(&bytes_[std::size_t{k} * kEntrySize]);
    }
    if (first + count == header_.ChunkCount) window_[count - 1].RunningTotal += 1;
    first_ = first;
    count_ = count;
    return true;
  }

  File& file_;
  const ContainerHeader& header_;
  std::vector<std::uint8_t> bytes_;
  std::vector<ChunkEntry> window_;
  std::uint32_t first_ = 0;
  std::uint32_t count_ = 0;
};

// Checks that the whole table lies within the file and can be read, before
// anything is created.
const char* CheckTable(const OpenedContainer& container) {
  const ContainerHeader& header = container.header;
  const std::uint64_t tableEnd =
      std::uint64_t{header.TableOffset} + std::uint64_t{header.ChunkCount} * kEntrySize;
  if (tableEnd > static_cast<std::uint64_t>(container.size)) return message::kReadContainer;
  // No chunks but bytes after the header: the provisional header of a
  // compression that never finished, in front of the chunks it got to write.
  // Restoring it to an empty file would claim a success.
  if (header.ChunkCount == 0 && container.size > static_cast<std::int64_t>(kHeaderSize)) {
    return message::kReadContainer;
  }
  try {
    TableCursor cursor(container);
    ChunkEntry entry;
    for (std::uint32_t i = 0; i < header.ChunkCount; i += kTableWindow) {
      if (!cursor.Get(i, entry)) return message::kReadContainer;
    }
  } catch (const std::bad_alloc&) {
    return message::kOutOfMemory;
  }
  return nullptr;
}

// One chunk as the table describes it.
struct ChunkRef {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::uint32_t total = 0;  // the table's running total after the chunk
};

bool GetChunk(TableCursor& table, std::uint32_t i, ChunkRef& chunk) {
  ChunkEntry entry;
  ChunkEntry next;
  if (!table.Get(i, entry) || !table.Get(i + 1, next)) return false;
  chunk = ChunkRef{entry.DataOffset, next.DataOffset - entry.DataOffset, entry.RunningTotal};
  return true;
}

// Reads chunks from the container, a large window at a time when they lie
// back to back. A failure is the one a seek and read of the chunk alone would
// meet: when a window comes back short, the chunk is read on its own.
class ChunkReader {
 public:
  explicit ChunkReader(const OpenedContainer& container)
      : file_(*container.file), size_(container.size) {}

  // The failure that keeps the chunk from being decoded, or null with `bytes`
  // at its `length` bytes, valid until the next call.
  const char* Read(const ChunkRef& chunk, const std::uint8_t*& bytes) {
    if (const char* failure = Check(chunk)) return failure;
    const std::uint64_t end = std::uint64_t{chunk.offset} + chunk.length;
    if (chunk.offset >= windowStart_ && end <= windowStart_ + windowSize_) {
      bytes = window_.data() + (chunk.offset - windowStart_);
      return nullptr;
    }
    try {
      window_.resize(std::max<std::size_t>(kReadWindow, chunk.length));
    } catch (const std::bad_alloc&) {
      window_.clear();
      windowSize_ = 0;
      return message::kOutOfMemory;
    }
    windowStart_ = chunk.offset;
    windowSize_ = 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(
        window_.size(), static_cast<std::uint64_t>(size_) - chunk.offset));
    std::size_t got = 0;
    if (file_.Seek(chunk.offset, SeekFrom::Start)) got = file_.Read(window_.data(), want);
    if (got < chunk.length) {
      got = 0;
      if (file_.Seek(chunk.offset, SeekFrom::Start)) {
        got = file_.Read(window_.data(), chunk.length);
      }
      if (got != chunk.length) return message::kReadContainer;
    }
    windowSize_ = got;
    bytes = window_.data();
    return nullptr;
  }

  // The failures found from the table alone: a chunk of length 0 is "Out of
  // memory"; one that reaches past the end of the file is a short read; one
  // that lies within the file but is more than one buffer can hold is "Out of
  // memory" again.
  const char* Check(const ChunkRef& chunk) const {
    if (chunk.length == 0) return message::kOutOfMemory;
    if (std::uint64_t{chunk.offset} + chunk.length > static_cast<std::uint64_t>(size_)) {
      return message::kReadContainer;
    }
    if (chunk.length > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
      return message::kOutOfMemory;
    }
    return nullptr;
  }

 private:
  File& file_;
  std::int64_t size_;
  std::vector<std::uint8_t> window_;
  std::uint64_t windowStart_ = 0;
  std::size_t windowSize_ = 0;
};

// Everything one restore works with, on the calling thread.
struct Restore {
  DialogServices& services;
  const OpenedContainer& container;
  FileSink& out;
};

// Decodes chunk `i` into the destination and checks its total.
const char* DecodeOne(Restore& run, TableCursor& table, ChunkReader& reader,
                      std::uint32_t i) {
  ChunkRef chunk;
  if (!GetChunk(table, i, chunk)) return message::kReadContainer;
  const std::uint8_t* bytes = nullptr;
  if (const char* failure = reader.Read(chunk, bytes)) return failure;
  const std::uint32_t total =
      DecodeChunk(bytes, static_cast<std::int32_t>(chunk.length), run.out);
  if (run.out.Failed()) return message::kWriteDestination;
  if (total != chunk.total) return message::kDecompress;
  return nullptr;
}

// The chunk loop on this thread alone, from chunk `first` on, with the codec
// state that the chunks before it left. Returns the first failure, or null.
const char* DecodeInOrder(Restore& run, std::uint32_t first) {
  TableCursor table(run.container);
  ChunkReader reader(run.container);
  const char* failure = nullptr;
  for (std::uint32_t i = first; i < run.container.header.ChunkCount && failure == nullptr;
       ++i) {
    try {
      failure = DecodeOne(run, table, reader, i);
    } catch (const std::bad_alloc&) {
      failure = message::kOutOfMemory;
    }
    if (failure != nullptr) run.services.ShowMessage(failure);
    run.services.SetProgressPosition(std::int64_t{i} + 1);
  }
  return failure;
}

// Takes the decoder's writes of one task, remembering where each one ends,
// so that they can be handed to the destination as the same writes later.
class RecordingSink final : public ByteSink {
 public:
  RecordingSink(std::vector<std::uint8_t>& bytes, std::vector<std::uint32_t>& ends)
      : bytes_(bytes), ends_(ends) {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    bytes_.insert(bytes_.end(), data, data + size);
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  }

 private:
  std::vector<std::uint8_t>& bytes_;
  std::vector<std::uint32_t>& ends_;
};

// One chunk of a task.
struct TaskChunk {
  ChunkRef ref;
  const char* failure = nullptr;  // found before decoding: the chunk is not decoded
  bool inOrder = false;  // longer than a block: decoded on the calling thread
  std::uint32_t inputAt = 0;
  // Filled in by the worker.
  bool namesEarlierStrings = false;
  std::uint32_t decoded = 0;     // bytes it decoded to, modulo 2^32
  std::uint32_t firstWrite = 0;  // its writes in Task::writeEnds
  std::uint32_t writeCount = 0;
};

// A run of consecutive chunks that one worker decodes.
struct Task {
  enum class Stage { Free, Ready, Taken, Done };
  Stage stage = Stage::Free;
  std::uint32_t firstChunk = 0;
  std::vector<TaskChunk> chunks;
  std::vector<std::uint8_t> input;
  std::vector<std::uint8_t> output;
  std::vector<std::uint32_t> writeEnds;  // ends of the decoder's writes in `output`
};

void DecodeTask(Task& task) {
  task.output.clear();
  task.writeEnds.clear();
  RecordingSink sink(task.output, task.writeEnds);
  for (TaskChunk& chunk : task.chunks) {
    if (chunk.failure != nullptr || chunk.inOrder) break;
    chunk.firstWrite = static_cast<std::uint32_t>(task.writeEnds.size());
    ResetByteTotal();
    try {
      chunk.decoded = DecodeChunk(task.input.data() + chunk.inputAt,
                                  static_cast<std::int32_t>(chunk.ref.length), sink,
                                  chunk.namesEarlierStrings);
    } catch (const std::bad_alloc&) {
      chunk.failure = message::kOutOfMemory;
      break;
    }
    chunk.writeCount = static_cast<std::uint32_t>(task.writeEnds.size()) - chunk.firstWrite;
  }
}

// Chunks decoded side by side. The calling thread reads the table and the
// chunks, in order, into a bounded ring of tasks; workers decode the tasks,
// each with its own codec state; the calling thread takes the results in
// chunk order, hands the decoder's writes to the destination exactly as one
// thread would have made them, checks the totals and moves the progress. A
// chunk whose output depends on the chunks before it (a block's first code
// names an earlier block's string), or one longer than a block, stops the
// workers: the calling thread then decodes the chunks before it once more to
// rebuild the state that one thread would have at that point, and goes on
// alone.
class ThreadedRestore {
 public:
  ThreadedRestore(Restore& run, unsigned threads)
      : run_(run), table_(run.container), reader_(run.container),
        tasks_(std::size_t{threads} * 2 + 1) {
    for (unsigned t = 0; t < threads; ++t) {
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  ThreadedRestore(const ThreadedRestore&) = delete;
  ThreadedRestore& operator=(const ThreadedRestore&) = delete;
  ~ThreadedRestore() { Stop(); }

  bool HasWorkers() const { return !workers_.empty(); }

  const char* Run() {
    std::uint32_t total = 0;  // the running total of decoded bytes
    std::uint64_t consumed = 0;
    for (;;) {
      Produce();
      if (consumed == produced_) return nullptr;  // every chunk is done
      Task& task = Slot(consumed);
      {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return task.stage == Task::Stage::Done; });
      }
      for (std::size_t k = 0; k < task.chunks.size(); ++k) {
        const TaskChunk& chunk = task.chunks[k];
        const std::uint32_t i = task.firstChunk + static_cast<std::uint32_t>(k);
        const char* failure = chunk.failure;
        if (failure == nullptr && (chunk.inOrder || chunk.namesEarlierStrings)) {
          Stop();
          return ContinueInOrder(i);
        }
        if (failure == nullptr) {
          std::uint32_t at = chunk.firstWrite > 0 ? task.writeEnds[chunk.firstWrite - 1] : 0;
          for (std::uint32_t w = 0; w < chunk.writeCount; ++w) {
            const std::uint32_t end = task.writeEnds[chunk.firstWrite + w];
            run_.out.Write(task.output.data() + at, end - at);
            at = end;
          }
          total += chunk.decoded;
          if (run_.out.Failed()) {
            failure = message::kWriteDestination;
          } else if (total != chunk.ref.total) {
            failure = message::kDecompress;
          }
        }
        if (failure != nullptr) {
          Stop();
          run_.services.ShowMessage(failure);
          run_.services.SetProgressPosition(std::int64_t{i} + 1);
          return failure;
        }
        run_.services.SetProgressPosition(std::int64_t{i} + 1);
      }
      {
        std::lock_guard lock(mutex_);
        task.stage = Task::Stage::Free;
      }
      ++consumed;
    }
  }

 private:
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
  // are read straight into the task in one read; a task ends where they do
  // not. When that read comes back short, each chunk is read on its own, so
  // that the failure lands on the chunk that a read of it alone fails on.
  void Fill(Task& task) {
    const std::uint32_t count = run_.container.header.ChunkCount;
    task.firstChunk = nextChunk_;
    task.chunks.clear();
    std::uint64_t expected = 0;
    std::uint64_t spanEnd = 0;
    std::size_t inputSize = 0;
    bool last = false;
    while (nextChunk_ < count && inputSize < kTaskInput && expected < kTaskOutput &&
           task.chunks.size() < kTaskChunks) {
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
      // What the table promises; damaged tables may promise anything.
      expected += std::min<std::uint32_t>(chunk.ref.total - previousTotal_, 4u << 20);
      previousTotal_ = chunk.ref.total;
      task.chunks.push_back(chunk);
      ++nextChunk_;
      if (last) break;
    }
    if (last || nextChunk_ == count) producerDone_ = true;
    if (inputSize == 0) return;

    try {
      task.input.resize(inputSize);
    } catch (const std::bad_alloc&) {
      task.chunks.front().failure = message::kOutOfMemory;
      task.chunks.resize(1);
      producerDone_ = true;
      return;
    }
    File& file = *run_.container.file;
    const std::uint32_t start = task.chunks.front().ref.offset;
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
      DecodeTask(*task);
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
    for (std::uint32_t j = 0; j < i; ++j) {
      ChunkRef chunk;
      const std::uint8_t* bytes = nullptr;
      if (!GetChunk(table, j, chunk) || reader.Read(chunk, bytes) != nullptr) {
        // The container changed under us: what was read before cannot be
        // read again.
        run_.services.ShowMessage(message::kReadContainer);
        run_.services.SetProgressPosition(std::int64_t{i} + 1);
        return message::kReadContainer;
      }
      DecodeChunk(bytes, static_cast<std::int32_t>(chunk.length), discard);
    }
    return DecodeInOrder(run_, i);
  }

  Restore& run_;
  TableCursor table_;
  ChunkReader reader_;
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
  std::uint32_t previousTotal_ = 0;
  bool producerDone_ = false;
};

// Decodes every chunk into `out`, setting the position after each one.
// Returns the first failure's message, or null.
const char* DecodeChunks(Restore& run, unsigned threads) {
  if (threads > 1 && run.container.header.ChunkCount > 1) {
    std::unique_ptr<ThreadedRestore> threaded;
    try {
      threaded = std::make_unique<ThreadedRestore>(run, threads);
    } catch (const std::bad_alloc&) {
      threaded.reset();
    }
    if (threaded && threaded->HasWorkers()) return threaded->Run();
  }
  return DecodeInOrder(run, 0);
}

}  // namespace

unsigned DefaultRestoreThreads() {
  const unsigned hardware = std::thread::hardware_concurrency();
  return std::clamp(hardware, 1u, kMostThreads);
}

void RestoreFile(DialogServices& services, FileSystem& files, const RestoreOptions& options) {
  const std::string path = services.GetSelectedPath();
  OpenedContainer container;
  const char* failure = OpenContainer(files, path, container);
  if (failure == nullptr) failure = CheckTable(container);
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
  ResetByteTotal();
  // By default, no more threads than the container has work for: a thread
  // for fewer chunks than kChunksPerThread costs more than it decodes (a
  // container of runs holds few chunks that decode to a great deal, which one
  // thread copies out faster than several hand over).
  const unsigned threads =
      options.Threads == 0
          ? std::max(1u, std::min(DefaultRestoreThreads(),
                                  container.header.ChunkCount / kChunksPerThread))
          : std::min(options.Threads, kMostThreads);
  bool failed = false;
  {
    FileSink out(*destination);
    Restore run{services, container, out};
    failed = DecodeChunks(run, threads) != nullptr;
    const bool written = out.Flush() && destination->Close();
    if (!written && !failed) {
      services.ShowMessage(message::kWriteDestination);
      failed = true;
    }
  }
  FreeDictionary();
  container.file->Close();
  if (!failed) services.ShowMessage(message::kDone);
}

bool ReadContainerSummary(const std::string& path, ContainerSummary& summary,
                          std::string& error, FileSystem& files) {
  OpenedContainer container;
  const char* failure = OpenContainer(files, path, container);
  if (failure == nullptr) failure = CheckTable(container);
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
