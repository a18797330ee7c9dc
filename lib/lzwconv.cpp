// The library's calls: each one is the core's Compress, Restore or
// ReadSummary on files of the caller's choosing (the system's for the file
// forms, the caller's callbacks or memory for the others), with the outcome
// turned into the library's code.
#include "lzwconv/lzwconv.h"

#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "container/operations.h"
#include "container/named_output.h"
#include "container/format/names.h"
#include "lib/callback_files.h"
#include "platform/native_files.h"

namespace {

using lzw::Failure;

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
// number that is no code.
std::optional<Failure> FailureOf(lzwconv_code code) {
  for (int kind = 0; kind <= static_cast<int>(lzw::kLastFailure); ++kind) {
    if (CodeOf(static_cast<Failure>(kind)) == code) return static_cast<Failure>(kind);
  }
  return std::nullopt;
}

constexpr const char* kUnknown = "Unknown error";

// Progress to the caller's callback: position 0 with the whole once, then
// the position after each chunk.
class CallProgress final : public lzw::ProgressSink {
 public:
  explicit CallProgress(const lzwconv_options* options) : options_(options) {}
  void Range(std::int64_t, std::int64_t high) override {
    total_ = high > 0 ? static_cast<std::uint64_t>(high) : 0;
    Report(0);
  }
  void Position(std::int64_t value) override {
    Report(value > 0 ? static_cast<std::uint64_t>(value) : 0);
  }

 private:
  void Report(std::uint64_t position) {
    if (options_ != nullptr && options_->progress != nullptr) {
      options_->progress(options_->progress_context, position, total_);
    }
  }

  const lzwconv_options* options_;
  std::uint64_t total_ = 0;
};

unsigned ThreadsOf(const lzwconv_options* options) {
  return options != nullptr ? options->threads : 0u;
}
lzw::CompressOptions CompressSettings(const lzwconv_options* options) {
  lzw::CompressOptions settings;
  settings.Threads = ThreadsOf(options);
  settings.Processors = lzw::UsableProcessors();
  return settings;
}
lzw::RestoreOptions RestoreSettings(const lzwconv_options* options) {
  lzw::RestoreOptions settings;
  settings.Threads = ThreadsOf(options);
  settings.Processors = lzw::UsableProcessors();
  return settings;
}

std::string PathOf(const char* path) { return path != nullptr ? path : ""; }

// Runs `call`, turning what the C interface cannot carry into codes.
template <typename Call>
lzwconv_code Guarded(Call call) noexcept {
  try {
    const lzw::Outcome outcome = call();
    return CodeOf(outcome.failure);
  } catch (const std::bad_alloc&) {
    return LZWCONV_E_OUT_OF_MEMORY;
  } catch (...) {
    return LZWCONV_E_OTHER;
  }
}

// The input of a callback form: none without a read callback.
std::unique_ptr<lzw::File> InputOf(const lzwconv_input* input) {
  if (input == nullptr || input->read == nullptr) return nullptr;
  return lzw::api::CallbackInput(*input);
}

lzw::Outcome Compress(const lzwconv_input* input, const lzwconv_output* output,
                      const lzwconv_options* options) {
  const std::unique_ptr<lzw::File> source = InputOf(input);
  if (!source) return Failure::SourceNotFound;
  lzw::api::CallbackOutput container(output);
  CallProgress progress(options);
  return lzw::Compress(*source, container, progress, CompressSettings(options));
}

lzw::Outcome Restore(const lzwconv_input* input, const lzwconv_output* output,
                     const lzwconv_options* options) {
  const std::unique_ptr<lzw::File> container = InputOf(input);
  if (!container) return Failure::ContainerNotFound;
  lzw::api::CallbackOutput destination(output);
  CallProgress progress(options);
  return lzw::Restore(*container, destination, progress, RestoreSettings(options));
}

lzw::Outcome Summarise(lzw::File* container, Failure notFound, lzwconv_summary* summary) {
  if (container == nullptr) return notFound;
  lzw::ContainerSummary read;
  const lzw::Outcome outcome = lzw::ReadSummary(*container, read);
  if (outcome.Ok() && summary != nullptr) {
    *summary = lzwconv_summary{read.ChunkCount, read.SourceSize,
                               static_cast<std::uint64_t>(read.FileSize)};
  }
  return outcome;
}

// The file at `path`, open for reading; null when it cannot be opened.
std::unique_ptr<lzw::File> OpenFile(const std::string& path) {
  std::error_code reason;
  return lzw::OpenForReading(path, reason);
}

// Runs `run` on the file at `path`, open for reading, and closes it after;
// `notFound` when it cannot be opened.
template <typename Run>
lzw::Outcome OnFile(const char* path, Failure notFound, Run run) {
  const std::string name = PathOf(path);
  const std::unique_ptr<lzw::File> input = OpenFile(name);
  if (!input) return notFound;
  const lzw::Outcome outcome = run(name, *input);
  input->Close();
  return outcome;
}

// The buffer forms: the callback forms over memory.
template <typename Run>
lzwconv_code IntoBuffer(const void* data, std::size_t size, void** output,
                        std::size_t* outputSize, const lzwconv_options* options, Run run) {
  if (output != nullptr) *output = nullptr;
  if (outputSize != nullptr) *outputSize = 0;
  const lzwconv_input input = lzw::api::MemoryInput(data, size);
  const bool readable = data != nullptr || size == 0;
  lzw::api::MemoryOutput memory(options != nullptr ? options->max_output_size : 0);
  const lzwconv_output callbacks = memory.Callbacks();
  const bool writable = output != nullptr && outputSize != nullptr;
  const lzwconv_code code = Guarded(
      [&] { return run(readable ? &input : nullptr, writable ? &callbacks : nullptr, options); });
  if (code == LZWCONV_OK) *output = memory.Release(*outputSize);
  return code;
}

}  // namespace

extern "C" {

const char* lzwconv_message(lzwconv_code code) {
  const std::optional<Failure> failure = FailureOf(code);
  return failure ? lzw::MessageOf(*failure) : kUnknown;
}

const char* lzwconv_version(void) { return LZWCONV_VERSION_STRING; }

lzwconv_code lzwconv_compress_file(const char* path, const lzwconv_options* options) {
  return Guarded([&] {
    return OnFile(path, Failure::SourceNotFound, [&](const std::string& name, lzw::File& source) {
      lzw::NamedOutput container(lzw::NativeFileSystem(), lzw::ContainerPathFor(name), name);
      CallProgress progress(options);
      return lzw::Compress(source, container, progress, CompressSettings(options));
    });
  });
}

lzwconv_code lzwconv_restore_file(const char* path, const lzwconv_options* options) {
  return Guarded([&] {
    return OnFile(path, Failure::ContainerNotFound, [&](const std::string& name, lzw::File& container) {
      lzw::NamedOutput destination(lzw::NativeFileSystem(), lzw::RestoredPathFor(name), name);
      CallProgress progress(options);
      return lzw::Restore(container, destination, progress, RestoreSettings(options));
    });
  });
}

lzwconv_code lzwconv_test_file(const char* path, const lzwconv_options* options) {
  return Guarded([&]() -> lzw::Outcome {
    const std::unique_ptr<lzw::File> container = OpenFile(PathOf(path));
    if (!container) return Failure::ContainerNotFound;
    // Whatever the restore writes goes nowhere.
    const lzwconv_output discard{nullptr, nullptr};
    lzw::api::CallbackOutput destination(&discard);
    CallProgress progress(options);
    return lzw::Restore(*container, destination, progress, RestoreSettings(options));
  });
}

lzwconv_code lzwconv_list_file(const char* path, lzwconv_summary* summary) {
  return Guarded([&] {
    const std::unique_ptr<lzw::File> container = OpenFile(PathOf(path));
    return Summarise(container.get(), Failure::ContainerNotFound, summary);
  });
}

lzwconv_code lzwconv_compress(const lzwconv_input* input, const lzwconv_output* output,
                              const lzwconv_options* options) {
  return Guarded([&] { return Compress(input, output, options); });
}

lzwconv_code lzwconv_restore(const lzwconv_input* input, const lzwconv_output* output,
                             const lzwconv_options* options) {
  return Guarded([&] { return Restore(input, output, options); });
}

lzwconv_code lzwconv_test(const lzwconv_input* input, const lzwconv_options* options) {
  return Guarded([&] {
    const lzwconv_output discard{nullptr, nullptr};
    return Restore(input, &discard, options);
  });
}

lzwconv_code lzwconv_list(const lzwconv_input* input, lzwconv_summary* summary) {
  return Guarded([&] {
    const std::unique_ptr<lzw::File> container = InputOf(input);
    return Summarise(container.get(), Failure::ContainerNotFound, summary);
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

void lzwconv_free(void* buffer) { std::free(buffer); }

}  // extern "C"
