// The library's calls: each one is a core operation (Compress, Restore,
// ReadSummary, StreamCompressor, RestoreStream, RandomAccess) on files of
// the caller's choosing: the system's for the file forms, written as the
// command line writes them, the caller's callbacks or memory for the
// others. The outcome becomes the library's code, and its reason the
// caller's lzwconv_error.
#include "lzwconv/lzwconv.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "container/format/names.h"
#include "container/operations.h"
#include "container/thread_start.h"
#include "container/random_access.h"
#include "container/streaming.h"
#include "container/thread_policy.h"
#include "lib/callback_files.h"
#include "platform/atomic_output.h"
#include "platform/native_files.h"
#include "platform/scratch_file.h"

namespace {

using lzw::Failure;
using lzw::Outcome;

// The switch has no default: a kind without a case falls through to LZWCONV_E_OTHER. FailureOf
// searches this mapping backwards, so each kind needs a code of its own; two kinds sharing one
// would make it return the lower-numbered kind for both.
lzwconv_code CodeOf(Failure failure) {
  switch (failure) {
    case Failure::None: return LZWCONV_OK;
    case Failure::OutOfMemory: return LZWCONV_E_OUT_OF_MEMORY;
    case Failure::SourceNotFound: return LZWCONV_E_SOURCE_NOT_FOUND;
    case Failure::CreateContainer: return LZWCONV_E_CREATE_CONTAINER;
    case Failure::WriteContainer: return LZWCONV_E_WRITE_CONTAINER;
    case Failure::ReadSource: return LZWCONV_E_READ_SOURCE;
    case Failure::SourceTooLarge: return LZWCONV_E_SOURCE_TOO_LARGE;
    case Failure::ContainerTooLarge: return LZWCONV_E_CONTAINER_TOO_LARGE;
    case Failure::ContainerNotFound: return LZWCONV_E_CONTAINER_NOT_FOUND;
    case Failure::ReadContainer: return LZWCONV_E_READ_CONTAINER;
    case Failure::WrongFormat: return LZWCONV_E_WRONG_FORMAT;
    case Failure::CreateDestination: return LZWCONV_E_CREATE_DESTINATION;
    case Failure::WriteDestination: return LZWCONV_E_WRITE_DESTINATION;
    case Failure::Decompress: return LZWCONV_E_DECOMPRESS;
  }
  return LZWCONV_E_OTHER;
}

// The kind that each code stands for; None for LZWCONV_OK, nothing for a
// number that is no code of a kind.
std::optional<Failure> FailureOf(lzwconv_code code) {
  // Tries each kind in turn instead of keeping a second table, so the two directions cannot drift
  // apart. The loop includes kLastFailure and casts plain numbers, so the kinds must stay numbered
  // from 0 without gaps, and that constant must move when a kind is added.
  for (int kind = 0; kind <= static_cast<int>(lzw::kLastFailure); ++kind) {
    if (CodeOf(static_cast<Failure>(kind)) == code) return static_cast<Failure>(kind);
  }
  return std::nullopt;
}

constexpr const char* kInvalidArgument = "Invalid argument";
constexpr const char* kUnknown = "Unknown error";

// The first options struct that carries its size: this version's.
constexpr std::size_t kFirstOptionsSize = sizeof(lzwconv_options);

// Rewrites the whole struct, so nothing from an earlier call survives: an empty reason leaves it
// zeroed. A null `error` is a caller who did not ask.
void Tell(const std::error_code& reason, lzwconv_error* error) {
  if (error == nullptr) return;
  *error = lzwconv_error{};
  if (!reason) return;
  // Only these two categories carry the system's own numbers. A value from another category would
  // be read as an unrelated system error, so just its text is passed on.
  if (reason.category() == std::generic_category() || reason.category() == std::system_category()) {
    error->system_error = reason.value();
  }
  // Building the text can allocate and throw. Guarded's catch handlers pass an empty reason, which
  // returns before this point; an exception from there would end the program, as Guarded is
  // noexcept.
  const std::string text = reason.message();
  // One byte is kept for the terminator, so a longer message is cut to the array's size less one.
  const std::size_t size = std::min(text.size(), sizeof error->system_message - 1);
  std::memcpy(error->system_message, text.data(), size);
  error->system_message[size] = '\0';
}

// The settings of one call, once its options are known to be sound.
struct Settings {
  unsigned threads = 0;
  lzwconv_progress_fn progress = nullptr;
  void* progressContext = nullptr;
  std::uint64_t maxOutputSize = 0;
  // Stays null without options, and Tell then does nothing.
  lzwconv_error* error = nullptr;

  // The thread count goes on as the caller gave it, 0 without options, while the processors are
  // asked for again at each call.
  lzw::CompressOptions Compress() const {
    lzw::CompressOptions options;
    options.Threads = threads;
    options.Processors = lzw::UsableProcessors();
    return options;
  }
  lzw::RestoreOptions Restore() const {
    lzw::RestoreOptions options;
    options.Threads = threads;
    options.Processors = lzw::UsableProcessors();
    return options;
  }
};

// False for options that are not sound: of an unknown size, or with a
// thread count past the limit.
bool Read(const lzwconv_options* options, Settings& settings) {
  // No options means the defaults of Settings.
  if (options == nullptr) return true;
  // The size is tested before any other field is read, since a shorter struct may not have them. A
  // larger size is accepted and its extra fields ignored. A refusal leaves `settings` untouched,
  // so the caller's error struct is not written for it. A thread count of exactly kMostThreads
  // passes.
  if (options->size < kFirstOptionsSize || options->threads > lzw::kMostThreads) return false;
  settings.threads = options->threads;
  settings.progress = options->progress;
  settings.progressContext = options->progress_context;
  settings.maxOutputSize = options->max_output_size;
  settings.error = options->error;
  return true;
}

// Progress to the caller's callback: position 0 with the whole once, then
// the position after each chunk.
class CallProgress final : public lzw::ProgressSink {
 public:
  explicit CallProgress(const Settings& settings) : settings_(settings) {}
  // The total is stored before the first report, because Report sends it along with every
  // position. The low end is ignored, and a high end of zero or less gives a total of 0.
  void Range(std::int64_t, std::int64_t high) override {
    total_ = high > 0 ? static_cast<std::uint64_t>(high) : 0;
    Report(0);
  }
  // Negative positions are reported as 0. Cast directly, -1 would reach the caller as
  // 18446744073709551615.
  void Position(std::int64_t value) override {
    Report(value > 0 ? static_cast<std::uint64_t>(value) : 0);
  }

 private:
  void Report(std::uint64_t position) {
    // The test for a missing callback sits here, so the operations can be given a CallProgress
    // whether or not the caller wants progress.
    if (settings_.progress != nullptr) settings_.progress(settings_.progressContext, position, total_);
  }

  // A reference to the Settings in Guarded's frame, so a CallProgress must not outlive the call
  // that made it.
  const Settings& settings_;
  std::uint64_t total_ = 0;
};

// Runs `call(settings)` for `options`, turning what the C interface cannot
// carry into codes, and the outcome's reason into the caller's error.
template <typename Call>
lzwconv_code Guarded(const lzwconv_options* options, Call call) noexcept {
  // Every path out of here is a return code, as an exception must not cross into a C caller.
  // Unsound options return before `call` runs and before any error struct is known.
  Settings settings;
  if (!Read(options, settings)) return LZWCONV_E_INVALID_ARGUMENT;
  // A program that loads the library at run time gets the C++ runtime with
  // it: this thread's state of it is taken before anything can throw.
  lzw::TakeThreadState();
  try {
    const Outcome outcome = call(settings);
    // Also done after a success, which clears whatever an earlier call left in the caller's
    // struct.
    Tell(outcome.reason, settings.error);
    return CodeOf(outcome.failure);
  } catch (const std::bad_alloc&) {
    Tell({}, settings.error);
    return LZWCONV_E_OUT_OF_MEMORY;
  } catch (...) {
    Tell({}, settings.error);
    return LZWCONV_E_OTHER;
  }
}

// Constructing a std::string from a null pointer is undefined, so null becomes an empty name.
std::string PathOf(const char* path) { return path != nullptr ? path : ""; }

// The input of a callback form: none without a read callback.
std::unique_ptr<lzw::File> InputOf(const lzwconv_input* input) {
  // Gives null instead of a failure because the right code depends on the caller: Compress reports
  // SourceNotFound for it, Restore and the readers ContainerNotFound.
  if (input == nullptr || input->read == nullptr) return nullptr;
  return lzw::api::CallbackInput(*input);
}

// Has the same signature as Restore below, so that IntoBuffer can take either by address. An
// overload of either name would make `&Compress` or `&Restore` ambiguous there. A null `output` is
// not tested here but handed on to CallbackOutput.
Outcome Compress(const lzwconv_input* input, const lzwconv_output* output,
                 const Settings& settings) {
  const std::unique_ptr<lzw::File> source = InputOf(input);
  if (!source) return Failure::SourceNotFound;
  lzw::api::CallbackOutput container(output);
  CallProgress progress(settings);
  return lzw::Compress(*source, container, progress, settings.Compress());
}

// Serves lzwconv_restore, the buffer form and lzwconv_test; they differ only in the output they
// pass.
Outcome Restore(const lzwconv_input* input, const lzwconv_output* output,
                const Settings& settings) {
  const std::unique_ptr<lzw::File> container = InputOf(input);
  if (!container) return Failure::ContainerNotFound;
  lzw::api::CallbackOutput destination(output);
  CallProgress progress(settings);
  return lzw::Restore(*container, destination, progress, settings.Restore());
}

// Both pointers must be non-null: the public calls test `summary`, and lzwconv_list tests the
// container, before coming here.
Outcome Summarise(lzw::File* container, lzwconv_summary* summary) {
  lzw::ContainerSummary read;
  const Outcome outcome = lzw::ReadSummary(*container, read);
  // The caller's summary is written only on success and keeps its old contents otherwise. The
  // fields are filled by position, so their order must match the declaration of lzwconv_summary.
  if (outcome.Ok()) {
    *summary = lzwconv_summary{read.ChunkCount, read.SourceSize,
                               static_cast<std::uint64_t>(read.FileSize)};
  }
  return outcome;
}

// An output written as the command line writes it, at `path` (none when
// there is no such name): whole or not at all, never through a link, and
// not over the input's own file.
class SafeOutput final : public lzw::OutputTarget {
 public:
  SafeOutput(std::optional<std::string> path, std::string input,
             std::optional<lzw::FileMetadata> metadata)
      : input_(std::move(input)) {
    // An absent or empty name leaves `file_` unset, and Create then gives no file. The failure
    // thus comes out of the operation itself and needs no code here.
    if (path && !path->empty()) file_.emplace(*path, true, metadata);
  }
  std::unique_ptr<lzw::File> Create(lzw::OpenMode mode, std::error_code& reason) override {
    // Compares the files and not just the names, before the output is created. Both refusals leave
    // `reason` as it was.
    if (!file_ || lzw::IsSameFile(input_, file_->Path())) return nullptr;
    return file_->Create(mode, reason);
  }
  // Renames the output over its name after a success; `failure` is the
  // outcome when that fails.
  Outcome Commit(const Outcome& outcome, Failure failure) {
    // A failed operation keeps its own outcome, and the rename is never tried.
    if (!outcome.Ok()) return outcome;
    std::error_code reason;
    // `file_` is used without a test: this relies on a success meaning that Create gave a file,
    // which it does only when `file_` is set.
    if (file_->Commit(reason) == lzw::AtomicOutput::CommitResult::Done) return outcome;
    return {failure, reason};
  }

 private:
  std::string input_;
  std::optional<lzw::AtomicOutput> file_;
};

// Runs `run(name, input, metadata)` on the file at `path`, open for reading,
// and closes it after; `notFound`, with the system's reason, when it cannot
// be opened.
template <typename Run>
Outcome OnFile(const char* path, Failure notFound, Run run) {
  const std::string name = PathOf(path);
  std::error_code reason;
  lzw::FileMetadata metadata;
  // The metadata is taken as the input is opened, so that `run` can give it to the output.
  const std::unique_ptr<lzw::File> input = lzw::OpenForReading(name, reason, &metadata);
  if (!input) return {notFound, reason};
  // `run` includes the output's Commit, so the rename happens while the input is still open. If it
  // throws, the unique_ptr disposes of the input instead of the Close below.
  const Outcome outcome = run(name, *input, metadata);
  input->Close();
  return outcome;
}

// The buffer forms: the callback forms over memory.
template <typename Run>
lzwconv_code IntoBuffer(const void* data, std::size_t size, void** output,
                        std::size_t* outputSize, const lzwconv_options* options, Run run) {
  // Cleared before anything can fail, so a caller who ignores the code finds null and 0 and no
  // stale pointer.
  if (output != nullptr) *output = nullptr;
  if (outputSize != nullptr) *outputSize = 0;
  const lzwconv_input input = lzw::api::MemoryInput(data, size);
  // Null data of size 0 is a valid empty input. Null data with a size, say 10, is passed to `run`
  // as a missing input and ends as SourceNotFound or ContainerNotFound.
  const bool readable = data != nullptr || size == 0;
  // Declared outside the lambda because the bytes are taken from it after Guarded returns. It is
  // made inside, where the size limit is known and a failed allocation becomes a code.
  std::unique_ptr<lzw::api::MemoryOutput> memory;
  lzwconv_output callbacks{};
  const bool writable = output != nullptr && outputSize != nullptr;
  const lzwconv_code code = Guarded(options, [&](const Settings& settings) {
    memory = std::make_unique<lzw::api::MemoryOutput>(settings.maxOutputSize);
    callbacks = memory->Callbacks();
    return run(readable ? &input : nullptr, writable ? &callbacks : nullptr, settings);
  });
  // The pointers are used without a test: success is taken to mean that `run` had an output, which
  // it gets only when both are given. Ownership passes to the caller, who returns the buffer
  // through lzwconv_free, so Release must give memory that std::free accepts.
  if (code == LZWCONV_OK) *output = memory->Release(*outputSize);
  return code;
}

// A stream source as a file read front to back.
class SourceFile final : public lzw::File {
 public:
  // Copies the struct, but its context still belongs to the caller and must last as long as this
  // object.
  explicit SourceFile(const lzwconv_source& source) : source_(source) {}
  std::size_t Read(void* data, std::size_t size) override {
    // A read of nothing does not reach the callback. The answer is capped at what was asked: a
    // callback that returns 5000 for a request of 4096 counts as 4096, so the reader does not run
    // past its buffer.
    return size == 0 ? 0 : std::min(size, source_.read(source_.context, data, size));
  }
  bool Write(const void*, std::size_t) override { return false; }
  // Seek and Tell both fail, so this file suits only an operation that reads straight through, as
  // RestoreStream does.
  bool Seek(std::int64_t, lzw::SeekFrom) override { return false; }
  std::int64_t Tell() override { return -1; }
  bool Close() override { return true; }

 private:
  lzwconv_source source_;
};

}  // namespace

// A compressor into a caller's output, or into a scratch file that goes to a
// caller's sink at the end.
struct lzwconv_compressor {
  // The output, through the caller's callbacks or into the scratch file.
  class Target final : public lzw::OutputTarget {
   public:
    // Keeps a reference to the compressor, which must therefore stay at one address; NewCompressor
    // makes it on the heap before its target.
    explicit Target(lzwconv_compressor& owner) : owner_(owner) {}
    std::unique_ptr<lzw::File> Create(lzw::OpenMode mode, std::error_code& reason) override {
      // The CallbackOutput is a temporary, but the struct it points to is the compressor's own
      // copy, which is still there when later writes arrive.
      if (!owner_.sink) return lzw::api::CallbackOutput(&owner_.output).Create(mode, reason);
      // The scratch file belongs to the compressor and not to the returned file, because Deliver
      // reads it back after the stream has finished with its output. A sink only takes bytes in
      // order, while the scratch file can also be sought.
      owner_.scratch = lzw::CreateScratchFile(reason);
      if (!owner_.scratch) return nullptr;
      return std::make_unique<Borrowed>(*owner_.scratch);
    }

   private:
    // The scratch file, which stays open when the compressor closes it.
    class Borrowed final : public lzw::File {
     public:
      explicit Borrowed(lzw::File& file) : file_(file) {}
      std::size_t Read(void* data, std::size_t size) override { return file_.Read(data, size); }
      bool Write(const void* data, std::size_t size) override { return file_.Write(data, size); }
      bool Seek(std::int64_t offset, lzw::SeekFrom from) override { return file_.Seek(offset, from); }
      std::int64_t Tell() override { return file_.Tell(); }
      bool Close() override { return true; }
      // Forwarded because the base class would otherwise answer for this wrapper, and the scratch
      // file's error would be lost.
      std::error_code LastError() const override { return file_.LastError(); }

     private:
      lzw::File& file_;
    };
    lzwconv_compressor& owner_;
  };

  // Copies the scratch file to the sink.
  Outcome Deliver() {
    // Writing has left the position elsewhere, so the copy starts by going back. This must run
    // only after Finish has succeeded, when the container is complete.
    if (!scratch->Seek(0, lzw::SeekFrom::Start)) {
      return {Failure::WriteContainer, scratch->LastError()};
    }
    // 2^18 is 262144 bytes. With full reads, a container of 600000 bytes reaches the sink as
    // 262144, 262144 and 75712.
    std::vector<std::uint8_t> buffer(std::size_t{1} << 18);
    for (;;) {
      const std::size_t got = scratch->Read(buffer.data(), buffer.size());
      // A read of 0 bytes may be the end or a failure; the LastError test after the loop tells
      // them apart.
      if (got == 0) break;
      // A sink that returns 0 stops the copy. The outcome has no system reason, as the refusal is
      // the caller's own.
      if (sink->write(sink->context, buffer.data(), got) == 0) return Failure::WriteContainer;
    }
    if (scratch->LastError()) return {Failure::WriteContainer, scratch->LastError()};
    return {};
  }

  // Used only when `sink` is empty.
  lzwconv_output output{};
  std::optional<lzwconv_sink> sink;
  std::unique_ptr<lzw::File> scratch;
  std::unique_ptr<Target> target;
  // Declared after the target and the scratch file it works through. Members are destroyed in
  // reverse order, so the stream goes first, while both still exist.
  std::unique_ptr<lzw::StreamCompressor> compressor;
  // The result of the latest call, which OnCompressor tests first; once it is a failure it stays.
  Outcome outcome;
};

// `file` must stay before `reader`: the RandomAccess is opened on `*file`, and reverse destruction
// removes it before its file.
struct lzwconv_reader {
  std::unique_ptr<lzw::File> file;
  std::unique_ptr<lzw::RandomAccess> reader;
  std::error_code reason;  // of the latest failed read
};

namespace {

lzwconv_code NewCompressor(const lzwconv_output* output, const lzwconv_sink* sink,
                           const lzwconv_options* options, lzwconv_compressor** compressor) {
  // These argument tests come before Guarded, so they give a code without filling the caller's
  // error struct.
  if (compressor == nullptr) return LZWCONV_E_INVALID_ARGUMENT;
  *compressor = nullptr;
  if (sink != nullptr && sink->write == nullptr) return LZWCONV_E_INVALID_ARGUMENT;
  std::unique_ptr<lzwconv_compressor> made;
  // The return type is spelled out because the returns mix Failure and Outcome, which the compiler
  // could not deduce as one type. The settings go unnamed: threads and progress play no part in
  // this call.
  const lzwconv_code code = Guarded(options, [&](const Settings&) -> Outcome {
    made = std::make_unique<lzwconv_compressor>();
    if (output == nullptr && sink == nullptr) return Failure::CreateContainer;
    // The structs are copied, so the caller may discard them after this call. The contexts they
    // point to must last as long as the compressor.
    if (output != nullptr) made->output = *output;
    if (sink != nullptr) made->sink = *sink;
    made->target = std::make_unique<lzwconv_compressor::Target>(*made);
    return lzw::StreamCompressor::Start(*made->target, made->compressor);
  });
  // Ownership passes to the caller only on success. Otherwise `made` destroys the half-built
  // compressor on return, and the caller's pointer stays null.
  if (code == LZWCONV_OK) *compressor = made.release();
  return code;
}

// Runs `call` on the compressor, remembering its failure.
template <typename Call>
lzwconv_code OnCompressor(lzwconv_compressor* compressor, Call call) {
  if (compressor == nullptr) return LZWCONV_E_INVALID_ARGUMENT;
  // After a failure, later calls repeat its code without running, since the container written so
  // far cannot be continued.
  if (!compressor->outcome.Ok()) return CodeOf(compressor->outcome.failure);
  // There are no options here, so Guarded has no error struct to fill. The reason stays in
  // `outcome`, where lzwconv_compressor_error finds it.
  return Guarded(nullptr, [&](const Settings&) {
    // Guarded would also turn this exception into a code, but would not record it. Caught here, it
    // makes the next write or finish fail too.
    try {
      compressor->outcome = call();
    } catch (const std::bad_alloc&) {
      compressor->outcome = Failure::OutOfMemory;
    }
    return compressor->outcome;
  });
}

// Opens a reader on the file that `open(reason)` gives: CONTAINER_NOT_FOUND,
// with the system's reason, when it gives none.
template <typename Open>
lzwconv_code OpenReader(Open open, const lzwconv_options* options, lzwconv_reader** reader) {
  if (reader == nullptr) return LZWCONV_E_INVALID_ARGUMENT;
  *reader = nullptr;
  return Guarded(options, [&](const Settings&) -> Outcome {
    std::error_code reason;
    auto made = std::make_unique<lzwconv_reader>();
    // The file is stored in the reader before RandomAccess opens on it, so that both share one
    // lifetime. `open` runs inside Guarded, which turns its exceptions into codes.
    made->file = open(reason);
    if (!made->file) return {Failure::ContainerNotFound, reason};
    const Outcome opened = lzw::RandomAccess::Open(*made->file, made->reader);
    // On failure `made` still owns everything and disposes of it, and the caller's pointer stays
    // null.
    if (opened.Ok()) *reader = made.release();
    return opened;
  });
}

}  // namespace

extern "C" {

const char* lzwconv_message(lzwconv_code code) {
  // Tested first because no Failure stands for this code: it comes from checks made before an
  // operation starts. LZWCONV_OK goes through Failure::None, and a number that FailureOf does not
  // know gets kUnknown.
  if (code == LZWCONV_E_INVALID_ARGUMENT) return kInvalidArgument;
  const std::optional<Failure> failure = FailureOf(code);
  return failure ? lzw::MessageOf(*failure) : kUnknown;
}

const char* lzwconv_version(void) { return LZWCONV_VERSION_STRING; }

lzwconv_code lzwconv_compress_file(const char* path, const lzwconv_options* options) {
  return Guarded(options, [&](const Settings& settings) {
    return OnFile(path, Failure::SourceNotFound,
                  [&](const std::string& name, lzw::File& source, const lzw::FileMetadata& metadata) {
                    // The source's name is given as well, so that Create can refuse an output that
                    // is the same file.
                    SafeOutput container(lzw::ContainerPathFor(name), name, metadata);
                    CallProgress progress(settings);
                    // The compression is an argument of Commit, so it has run to its end before
                    // the rename is considered.
                    return container.Commit(
                        lzw::Compress(source, container, progress, settings.Compress()),
                        Failure::CreateContainer);
                  });
  });
}

lzwconv_code lzwconv_restore_file(const char* path, const lzwconv_options* options) {
  return Guarded(options, [&](const Settings& settings) {
    return OnFile(path, Failure::ContainerNotFound,
                  [&](const std::string& name, lzw::File& container, const lzw::FileMetadata& metadata) {
                    // RestoredPathFor works from the container's name. When that yields no name,
                    // the restore fails at Create, before anything is written.
                    SafeOutput destination(lzw::RestoredPathFor(name), name, metadata);
                    CallProgress progress(settings);
                    return destination.Commit(
                        lzw::Restore(container, destination, progress, settings.Restore()),
                        Failure::CreateDestination);
                  });
  });
}

lzwconv_code lzwconv_test_file(const char* path, const lzwconv_options* options) {
  // A test is a complete restore, progress reports included, so it takes the same path through the
  // data as lzwconv_restore_file, without the final rename.
  return Guarded(options, [&](const Settings& settings) {
    return OnFile(path, Failure::ContainerNotFound,
                  [&](const std::string&, lzw::File& container, const lzw::FileMetadata&) {
                    // Whatever the restore writes goes nowhere.
                    const lzwconv_output discard{nullptr, nullptr};
                    lzw::api::CallbackOutput destination(&discard);
                    CallProgress progress(settings);
                    return lzw::Restore(container, destination, progress, settings.Restore());
                  });
  });
}

lzwconv_code lzwconv_list_file(const char* path, lzwconv_summary* summary) {
  if (summary == nullptr) return LZWCONV_E_INVALID_ARGUMENT;
  // Without options the caller gets only the code; the system's reason for a failed open is
  // dropped here.
  return Guarded(nullptr, [&](const Settings&) {
    return OnFile(path, Failure::ContainerNotFound,
                  [&](const std::string&, lzw::File& container, const lzw::FileMetadata&) {
                    return Summarise(&container, summary);
                  });
  });
}

lzwconv_code lzwconv_compress(const lzwconv_input* input, const lzwconv_output* output,
                              const lzwconv_options* options) {
  return Guarded(options, [&](const Settings& settings) { return Compress(input, output, settings); });
}

lzwconv_code lzwconv_restore(const lzwconv_input* input, const lzwconv_output* output,
                             const lzwconv_options* options) {
  return Guarded(options, [&](const Settings& settings) { return Restore(input, output, settings); });
}

lzwconv_code lzwconv_test(const lzwconv_input* input, const lzwconv_options* options) {
  return Guarded(options, [&](const Settings& settings) {
    // A struct with null callbacks, not a null pointer: IntoBuffer uses the null pointer for a
    // destination that is missing.
    const lzwconv_output discard{nullptr, nullptr};
    return Restore(input, &discard, settings);
  });
}

lzwconv_code lzwconv_list(const lzwconv_input* input, lzwconv_summary* summary) {
  if (summary == nullptr) return LZWCONV_E_INVALID_ARGUMENT;
  return Guarded(nullptr, [&](const Settings&) -> Outcome {
    const std::unique_ptr<lzw::File> container = InputOf(input);
    if (!container) return Failure::ContainerNotFound;
    return Summarise(container.get(), summary);
  });
}

lzwconv_code lzwconv_compress_buffer(const void* data, size_t size, void** output,
                                     size_t* output_size, const lzwconv_options* options) {
  return IntoBuffer(data, size, output, output_size, options, &Compress);
}

lzwconv_code lzwconv_restore_buffer(const void* data, size_t size, void** output,
                                    size_t* output_size, const lzwconv_options* options) {
  return IntoBuffer(data, size, output, output_size, options, &Restore);
}

// The library frees what it allocated, as the calling program may use a different C runtime with
// its own heap. Null is allowed.
void lzwconv_free(void* buffer) { std::free(buffer); }

lzwconv_code lzwconv_compressor_new(const lzwconv_output* output, const lzwconv_options* options,
                                    lzwconv_compressor** compressor) {
  return NewCompressor(output, nullptr, options, compressor);
}

lzwconv_code lzwconv_compressor_new_sink(const lzwconv_sink* sink, const lzwconv_options* options,
                                         lzwconv_compressor** compressor) {
  // NewCompressor would take two null pointers for a missing output and answer
  // LZWCONV_E_CREATE_CONTAINER, as it does for lzwconv_compressor_new; a null sink is reported as
  // a bad argument instead.
  if (sink == nullptr) return LZWCONV_E_INVALID_ARGUMENT;
  return NewCompressor(nullptr, sink, options, compressor);
}

lzwconv_code lzwconv_compressor_write(lzwconv_compressor* compressor, const void* data,
                                      size_t size) {
  // Refused before OnCompressor, so the mistake is not recorded and the compressor can still be
  // used.
  if (data == nullptr && size > 0) return LZWCONV_E_INVALID_ARGUMENT;
  return OnCompressor(compressor, [&] { return compressor->compressor->Write(data, size); });
}

lzwconv_code lzwconv_compressor_finish(lzwconv_compressor* compressor) {
  return OnCompressor(compressor, [&] {
    // A sink receives nothing until this point. Delivery follows only a successful Finish, and its
    // own failure becomes the compressor's outcome.
    const Outcome finished = compressor->compressor->Finish();
    if (!finished.Ok() || !compressor->sink) return finished;
    return compressor->Deliver();
  });
}

void lzwconv_compressor_error(const lzwconv_compressor* compressor, lzwconv_error* error) {
  if (error == nullptr) return;
  // Gives the reason kept with the failure that stopped the compressor. For a null compressor the
  // struct is just cleared.
  Tell(compressor != nullptr ? compressor->outcome.reason : std::error_code(), error);
}

// Null is allowed. A compressor with a sink that is freed before finish has sent it nothing, since
// only finish calls Deliver.
void lzwconv_compressor_free(lzwconv_compressor* compressor) { delete compressor; }

lzwconv_code lzwconv_restore_stream(const lzwconv_source* source, const lzwconv_output* output,
                                    const lzwconv_options* options) {
  // A missing callback is a bad argument here, whereas lzwconv_restore reports it as
  // LZWCONV_E_CONTAINER_NOT_FOUND.
  if (source == nullptr || source->read == nullptr) return LZWCONV_E_INVALID_ARGUMENT;
  return Guarded(options, [&](const Settings& settings) {
    SourceFile stream(*source);
    lzw::api::CallbackOutput destination(output);
    CallProgress progress(settings);
    // Takes no RestoreOptions, so the thread count has no effect on this call.
    return lzw::RestoreStream(stream, destination, progress);
  });
}

lzwconv_code lzwconv_reader_open(const lzwconv_input* input, const lzwconv_options* options,
                                 lzwconv_reader** reader) {
  // Leaves the reason empty: a missing read callback is not a system error.
  return OpenReader([&](std::error_code&) { return InputOf(input); }, options, reader);
}

lzwconv_code lzwconv_reader_open_file(const char* path, const lzwconv_options* options,
                                      lzwconv_reader** reader) {
  return OpenReader(
      [&](std::error_code& reason) { return lzw::OpenForReading(PathOf(path), reason); }, options,
      reader);
}

uint64_t lzwconv_reader_size(const lzwconv_reader* reader) {
  // The inner reader needs no test, because OpenReader hands out a handle only after
  // RandomAccess::Open succeeds.
  return reader != nullptr ? reader->reader->Size() : 0;
}

lzwconv_code lzwconv_reader_read_at(lzwconv_reader* reader, uint64_t offset, void* data,
                                    size_t size, size_t* got) {
  // Set before the arguments are judged, so a refused call also reports 0 bytes.
  if (got != nullptr) *got = 0;
  if (reader == nullptr || got == nullptr || (data == nullptr && size > 0)) {
    return LZWCONV_E_INVALID_ARGUMENT;
  }
  return Guarded(nullptr, [&](const Settings&) {
    const Outcome outcome = reader->reader->ReadAt(offset, data, size, *got);
    // Replaced after each read that returns, successful ones too, so the reason must be asked for
    // before the next read. Unlike a compressor, a reader is not stopped by a failure. As the
    // field is written without a lock, reads on one reader must not overlap.
    reader->reason = outcome.reason;
    return outcome;
  });
}

void lzwconv_reader_error(const lzwconv_reader* reader, lzwconv_error* error) {
  if (error == nullptr) return;
  Tell(reader != nullptr ? reader->reason : std::error_code(), error);
}

// Null is allowed. The file goes with the reader that owns it.
void lzwconv_reader_close(lzwconv_reader* reader) { delete reader; }

}  // extern "C"
