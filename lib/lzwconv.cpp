// The library's calls: each one is a run of CompressFile or RestoreFile (or
// ReadContainerSummary) with a provider of the four services that keeps the
// one message, and a file system of the caller's choosing: the system's for
// the file forms, the caller's callbacks for the others.
#include "lzwconv/lzwconv.h"

#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "container/file_operations.h"
#include "container/names.h"
#include "lib/callback_files.h"

namespace {

using lzw::api::CallbackFileSystem;

struct CodeText {
  lzwconv_code code;
  const char* text;
};

// Read in both directions: CodeOf goes from text to code, lzwconv_message from code to text. A
// message without a row here comes out as LZWCONV_E_OTHER, so a new message needs a code and a
// row.
constexpr CodeText kMessages[] = {
    {LZWCONV_OK, lzw::message::kDone},
    {LZWCONV_E_OUT_OF_MEMORY, lzw::message::kOutOfMemory},
    {LZWCONV_E_SOURCE_NOT_FOUND, lzw::message::kSourceNotFound},
    {LZWCONV_E_CREATE_CONTAINER, lzw::message::kCreateContainer},
    {LZWCONV_E_WRITE_CONTAINER, lzw::message::kWriteContainer},
    {LZWCONV_E_READ_SOURCE, lzw::message::kReadSource},
    {LZWCONV_E_SOURCE_TOO_LARGE, lzw::message::kSourceTooLarge},
    {LZWCONV_E_CONTAINER_TOO_LARGE, lzw::message::kContainerTooLarge},
    {LZWCONV_E_CONTAINER_NOT_FOUND, lzw::message::kContainerNotFound},
    {LZWCONV_E_READ_CONTAINER, lzw::message::kReadContainer},
    {LZWCONV_E_WRONG_FORMAT, lzw::message::kWrongFormat},
    {LZWCONV_E_CREATE_DESTINATION, lzw::message::kCreateDestination},
    {LZWCONV_E_WRITE_DESTINATION, lzw::message::kWriteDestination},
    {LZWCONV_E_DECOMPRESS, lzw::message::kDecompress},
};
constexpr const char* kUnknown = "Unknown error";

lzwconv_code CodeOf(const std::string& text) {
  for (const CodeText& entry : kMessages) {
    if (text == entry.text) return entry.code;
  }
  return LZWCONV_E_OTHER;
}

// The services of one call: the path it was given, progress to the caller's
// callback, and the message kept as the call's outcome.
class CallServices final : public lzw::DialogServices {
 public:
  CallServices(std::string path, const lzwconv_options* options)
      : path_(std::move(path)), options_(options) {}

  std::string GetSelectedPath() override { return path_; }
  void SetProgressRange(std::int64_t, std::int64_t high) override {
    // Stored before Report, so that the first callback already carries the whole: a high end of
    // 500 reports position 0 of 500. A negative value counts as 0, since converting it to unsigned
    // would give a huge number.
    total_ = high > 0 ? static_cast<std::uint64_t>(high) : 0;
    Report(0);
  }
  void SetProgressPosition(std::int64_t value) override {
    Report(value > 0 ? static_cast<std::uint64_t>(value) : 0);
  }
  void ShowMessage(const std::string& text) override {
    // The first message decides the outcome; later ones change nothing.
    if (!shown_) code_ = CodeOf(text);
    shown_ = true;
  }

  lzwconv_code Outcome() const { return code_; }

 private:
  void Report(std::uint64_t position) {
    if (options_ != nullptr && options_->progress != nullptr) {
      options_->progress(options_->progress_context, position, total_);
    }
  }

  std::string path_;
  // Borrowed, not copied, which is enough because the object lives only within one library call.
  const lzwconv_options* options_;
  std::uint64_t total_ = 0;
  bool shown_ = false;
  lzwconv_code code_ = LZWCONV_E_OTHER;  // an operation always shows a message
};

unsigned ThreadsOf(const lzwconv_options* options) {
  return options != nullptr ? options->threads : 0u;
}
lzw::CompressOptions CompressSettings(const lzwconv_options* options) {
  lzw::CompressOptions settings;
  // Only the thread count comes from the caller; the other fields keep the defaults of
  // CompressOptions.
  settings.Threads = ThreadsOf(options);
  return settings;
}
lzw::RestoreOptions RestoreSettings(const lzwconv_options* options) {
  lzw::RestoreOptions settings;
  settings.Threads = ThreadsOf(options);
  return settings;
}

// Constructing a std::string from a null pointer is undefined, hence the check.
std::string PathOf(const char* path) { return path != nullptr ? path : ""; }

// Runs `call`, turning what the C interface cannot carry into codes.
template <typename Call>
lzwconv_code Guarded(lzwconv_code outOfMemory, Call call) noexcept {
  // An exception must not cross into a C caller, and as the function is noexcept, one that escaped
  // would end the process.
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return outOfMemory;
  } catch (...) {
    return LZWCONV_E_OTHER;
  }
}

// The names under which the callback forms hand their input and output to
// the file operations; they reach no disk.
constexpr const char* kSourceName = "source";
// Compressing appends the suffix to kSourceName and restoring strips it again, while
// CallbackFileSystem::Open compares whole names, so the two constants must keep this relation.
constexpr const char* kContainerName = "source.LZW";

lzwconv_code Compress(const lzwconv_input* input, const lzwconv_output* output,
                      const lzwconv_options* options) {
  CallServices services(kSourceName, options);
  CallbackFileSystem files(kSourceName, input, kContainerName, output);
  lzw::CompressFile(services, files, CompressSettings(options));
  return services.Outcome();
}

lzwconv_code Restore(const lzwconv_input* input, const lzwconv_output* output,
                     const lzwconv_options* options) {
  CallServices services(kContainerName, options);
  // The names swap roles against Compress: the container is read and the source is written. A null
  // input or output is passed on as it is, and Open then returns null for it.
  CallbackFileSystem files(kContainerName, input, kSourceName, output);
  lzw::RestoreFile(services, files, RestoreSettings(options));
  return services.Outcome();
}

lzwconv_code Summarise(const std::string& path, lzw::FileSystem& files, lzwconv_summary* summary) {
  lzw::ContainerSummary read;
  std::string error;
  // A listing has no services to show a message; its failure arrives as text and goes through the
  // same table, with the caller's summary untouched.
  if (!lzw::ReadContainerSummary(path, read, error, files)) return CodeOf(error);
  if (summary != nullptr) {
    *summary = lzwconv_summary{read.ChunkCount, read.SourceSize,
                               static_cast<std::uint64_t>(read.FileSize)};
  }
  return LZWCONV_OK;
}

// The buffer forms: the callback forms over memory.
template <typename Run>
lzwconv_code IntoBuffer(const void* data, std::size_t size, void** output,
                        std::size_t* outputSize, const lzwconv_options* options, Run run) {
  // Cleared before anything can fail, so that an error code or an exception leaves the caller with
  // null and 0 rather than stale values.
  if (output != nullptr) *output = nullptr;
  if (outputSize != nullptr) *outputSize = 0;
  const lzwconv_input input = lzw::api::MemoryInput(data, size);
  // Null data with size 0 is a valid empty input: InputFile returns before calling ReadMemory, so
  // the pointer is not used.
  const bool readable = data != nullptr || size == 0;
  // Lives until after the run because the callbacks point at it. On a failure, or while an
  // exception unwinds, its destructor frees the partial output.
  lzw::api::MemoryOutput memory(options != nullptr ? options->max_output_size : 0);
  const lzwconv_output callbacks = memory.Callbacks();
  const bool writable = output != nullptr && outputSize != nullptr;
  const lzwconv_code code =
      run(readable ? &input : nullptr, writable ? &callbacks : nullptr, options);
  // Ownership passes to the caller only on success. If either output pointer is null, the run gets
  // a null output, which Open refuses, so success implies that both can be dereferenced here.
  if (code == LZWCONV_OK) *output = memory.Release(*outputSize);
  return code;
}

}  // namespace

extern "C" {

const char* lzwconv_message(lzwconv_code code) {
  for (const CodeText& entry : kMessages) {
    if (code == entry.code) return entry.text;
  }
  return kUnknown;
}

// Compiled into the library, so a program can compare it with the LZWCONV_VERSION_STRING of the
// header it was built with.
const char* lzwconv_version(void) { return LZWCONV_VERSION_STRING; }

lzwconv_code lzwconv_compress_file(const char* path, const lzwconv_options* options) {
  return Guarded(LZWCONV_E_OUT_OF_MEMORY, [&] {
    CallServices services(PathOf(path), options);
    lzw::CompressFile(services, lzw::NativeFileSystem(), CompressSettings(options));
    return services.Outcome();
  });
}

lzwconv_code lzwconv_restore_file(const char* path, const lzwconv_options* options) {
  return Guarded(LZWCONV_E_OUT_OF_MEMORY, [&] {
    CallServices services(PathOf(path), options);
    lzw::RestoreFile(services, lzw::NativeFileSystem(), RestoreSettings(options));
    return services.Outcome();
  });
}

lzwconv_code lzwconv_test_file(const char* path, const lzwconv_options* options) {
  return Guarded(LZWCONV_E_OUT_OF_MEMORY, [&] {
    const std::string name = PathOf(path);
    CallServices services(name, options);
    // The container from the disk; whatever the restore writes, to nothing.
    const lzwconv_output discard{nullptr, nullptr};
    // Open accepts an output only under the name it was built with, so the name that the restore
    // will ask for is worked out first: report.txt.LZW gives report.txt.
    const std::optional<std::string> destination = lzw::RestoredPathFor(name);
    // The input callbacks can be null because Open turns to the native file system before it looks
    // at them.
    CallbackFileSystem files(name, nullptr, destination.value_or(""), &discard,
                             &lzw::NativeFileSystem());
    lzw::RestoreFile(services, files, RestoreSettings(options));
    return services.Outcome();
  });
}

lzwconv_code lzwconv_list_file(const char* path, lzwconv_summary* summary) {
  return Guarded(LZWCONV_E_OUT_OF_MEMORY,
                 [&] { return Summarise(PathOf(path), lzw::NativeFileSystem(), summary); });
}

lzwconv_code lzwconv_compress(const lzwconv_input* input, const lzwconv_output* output,
                              const lzwconv_options* options) {
  return Guarded(LZWCONV_E_OUT_OF_MEMORY, [&] { return Compress(input, output, options); });
}

lzwconv_code lzwconv_restore(const lzwconv_input* input, const lzwconv_output* output,
                             const lzwconv_options* options) {
  return Guarded(LZWCONV_E_OUT_OF_MEMORY, [&] { return Restore(input, output, options); });
}

lzwconv_code lzwconv_test(const lzwconv_input* input, const lzwconv_options* options) {
  return Guarded(LZWCONV_E_OUT_OF_MEMORY, [&] {
    // With a null write, OutputFile accepts the decoded bytes and drops them, so the restore runs
    // its usual course.
    const lzwconv_output discard{nullptr, nullptr};
    return Restore(input, &discard, options);
  });
}

lzwconv_code lzwconv_list(const lzwconv_input* input, lzwconv_summary* summary) {
  return Guarded(LZWCONV_E_OUT_OF_MEMORY, [&] {
    // A listing writes nothing, so the output is null. The input's name must equal the path given
    // to Summarise, or Open would refuse it.
    CallbackFileSystem files(kContainerName, input, kSourceName, nullptr);
    return Summarise(kContainerName, files, summary);
  });
}

lzwconv_code lzwconv_compress_buffer(const void* data, size_t size, void** output,
                                     size_t* output_size, const lzwconv_options* options) {
  return Guarded(LZWCONV_E_OUT_OF_MEMORY, [&] {
    return IntoBuffer(data, size, output, output_size, options, &Compress);
  });
}

lzwconv_code lzwconv_restore_buffer(const void* data, size_t size, void** output,
                                    size_t* output_size, const lzwconv_options* options) {
  return Guarded(LZWCONV_E_OUT_OF_MEMORY, [&] {
    return IntoBuffer(data, size, output, output_size, options, &Restore);
  });
}

// Pairs with the realloc in MemoryOutput. Freeing inside the library keeps both on one C runtime,
// which a Windows program and a DLL need not share.
void lzwconv_free(void* buffer) { std::free(buffer); }

}  // extern "C"
