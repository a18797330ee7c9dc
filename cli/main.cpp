// lzwconv: converts each file named on the command line, in the direction its
// name calls for, through the same file operations as the converter window.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define LZWCONV_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define LZWCONV_ISATTY(fd) isatty(fd)
#endif

#include "cli/console_services.h"
#include "cli/options.h"
#include "container/file_operations.h"
#include "container/names.h"

namespace {

using lzw::cli::Action;
using lzw::cli::ConsoleServices;
using lzw::cli::Options;

constexpr const char* kVersion = "lzwconv 1.0.0 (container version v01.00)\n";

// Opens containers as they are and sends everything written to nothing, so
// that the restore path checks every chunk without creating a file.
class VerifyingFileSystem final : public lzw::FileSystem {
 public:
  std::unique_ptr<lzw::File> Open(const std::string& path, lzw::OpenMode mode) override {
    if (mode == lzw::OpenMode::Read) return lzw::NativeFileSystem().Open(path, mode);
    return std::make_unique<DiscardFile>();
  }

 private:
  class DiscardFile final : public lzw::File {
   public:
    std::size_t Read(void*, std::size_t) override { return 0; }
    bool Write(const void*, std::size_t size) override {
      position_ += static_cast<std::int64_t>(size);
      return true;
    }
    bool Seek(std::int64_t offset, lzw::SeekFrom from) override {
      position_ = from == lzw::SeekFrom::Start ? offset : position_;
      return true;
    }
    std::int64_t Tell() override { return position_; }
    bool Close() override { return true; }

   private:
    std::int64_t position_ = 0;
  };
};

// Whether something of that name is known to be there. A name the system
// cannot even look up (too long, say) is left for the operation to fail on
// with its own message.
bool Exists(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  return !error && std::filesystem::exists(status);
}

bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

void Complain(const std::string& path, const std::string& text) {
  std::fprintf(stderr, "lzwconv: %s: %s\n", path.c_str(), text.c_str());
}

// Converts one file; true when it ended with "Done!".
bool Convert(const std::string& path, const Options& options, bool progress) {
  const bool restore = lzw::IsContainerName(path);
  const std::optional<std::string> output =
      restore ? lzw::RestoredPathFor(path) : std::optional(lzw::ContainerPathFor(path));
  // Unlike the window, never overwrite without being asked; a source that
  // cannot be read gets the operation's own message instead.
  if (!options.force && output && IsRegularFile(path) && Exists(*output)) {
    Complain(path, *output + " already exists; not overwritten (use -f to overwrite)");
    return false;
  }
  ConsoleServices services(path, stderr, progress, options.quiet);
  if (restore) {
    lzw::RestoreFile(services, lzw::NativeFileSystem(), lzw::RestoreOptions{options.threads});
  } else {
    lzw::CompressFile(services);
  }
  return services.Succeeded();
}

bool Test(const std::string& path, const Options& options, bool progress) {
  ConsoleServices services(path, stderr, progress, options.quiet);
  VerifyingFileSystem files;
  lzw::RestoreFile(services, files, lzw::RestoreOptions{options.threads});
  return services.Succeeded();
}

bool List(const std::string& path, bool& headerPrinted) {
  lzw::ContainerSummary summary;
  std::string error;
  if (!lzw::ReadContainerSummary(path, summary, error)) {
    Complain(path, error);
    return false;
  }
  if (!headerPrinted) {
    std::printf("%10s %14s %14s %8s  %s\n", "chunks", "source", "container", "ratio", "name");
    headerPrinted = true;
  }
  char ratio[32] = "-";
  if (summary.FileSize > 0 && summary.SourceSize > 0) {
    std::snprintf(ratio, sizeof ratio, "%.3f",
                  static_cast<double>(summary.SourceSize) / static_cast<double>(summary.FileSize));
  }
  std::printf("%10" PRIu32 " %14" PRIu32 " %14" PRId64 " %8s  %s\n", summary.ChunkCount,
              summary.SourceSize, summary.FileSize, ratio, path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  std::string error;
  if (!lzw::cli::ParseOptions(args, options, error)) {
    std::fprintf(stderr, "lzwconv: %s\n%s", error.c_str(), "Try 'lzwconv --help'.\n");
    return 2;
  }
  if (options.action == Action::Help) {
    std::fputs(lzw::cli::kUsage, stdout);
    return 0;
  }
  if (options.action == Action::Version) {
    std::fputs(kVersion, stdout);
    return 0;
  }
  const bool progress = LZWCONV_ISATTY(2) != 0;
  bool allSucceeded = true;
  bool headerPrinted = false;
  for (const std::string& path : options.files) {
    bool ok = false;
    switch (options.action) {
      case Action::Convert: ok = Convert(path, options, progress); break;
      case Action::Test: ok = Test(path, options, progress); break;
      case Action::List: ok = List(path, headerPrinted); break;
      case Action::Help:
      case Action::Version: break;
    }
    allSucceeded = allSucceeded && ok;
  }
  std::fflush(stdout);
  return allSucceeded ? 0 : 1;
}
