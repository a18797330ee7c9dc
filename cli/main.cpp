// lzwconv: converts each file named on the command line, in the direction its
// name calls for, through the same file operations as the converter window.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/console_services.h"
#include "cli/conversion_files.h"
#include "cli/options.h"
#include "cli/terminal.h"
#include "container/file_operations.h"
#include "container/names.h"
#include "container/native_file_system.h"

namespace {

using lzw::cli::Action;
using lzw::cli::ConsoleServices;
using lzw::cli::ConversionFiles;
using lzw::cli::Endpoint;
using lzw::cli::Options;

constexpr const char* kVersion = "lzwconv 1.0.0 (container version v01.00)\n";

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
  std::fprintf(stderr, "lzwconv: %s: %s\n", lzw::cli::Printable(path).c_str(), text.c_str());
}

// The file a container restores to: its name without the extension; none
// when that leaves no name (".lzw", "sub/.LZW").
std::optional<std::string> RestoredName(const std::string& path) {
  std::optional<std::string> name = lzw::RestoredPathFor(path);
  if (name && (name->empty() || name->back() == '/')) return std::nullopt;
  return name;
}

// The file operations form their output's name from the path they are
// given, but every file they open is the one ConversionFiles was set up
// with: the path only has to leave them a name to form.
std::string OperationPath(const std::string& path, bool restore) {
  return restore && !lzw::RestoredPathFor(path) ? path + ".lzw" : path;
}

// Runs one file operation from `input` to `output`, under `name` in the
// messages; true when it ended with "Done!" and the output is in place.
bool Run(const std::string& name, const Endpoint& input, const Endpoint& output, bool restore,
         const Options& options, bool progress) {
  lzw::ClearFailureReason();
  ConversionFiles files(input, output, restore, options.force);
  ConsoleServices::Hooks hooks;
  hooks.finish = [&files] { return files.Finish(); };
  ConsoleServices services(OperationPath(name, restore), name, stderr, progress, options.quiet,
                           hooks);
  if (restore) {
    lzw::RestoreFile(services, files, lzw::RestoreOptions{options.threads});
  } else {
    lzw::CompressFile(services, files);
  }
  return services.Succeeded();
}

// Converts one file; true when it ended with "Done!".
bool Convert(const std::string& path, const Options& options, bool progress) {
  const bool restore = lzw::IsContainerName(path);
  const std::optional<std::string> output =
      restore ? RestoredName(path) : std::optional(lzw::ContainerPathFor(path));
  if (!output) {
    Complain(path, lzw::message::kCreateDestination);
    return false;
  }
  // Unlike the window, never overwrite without being asked; a source that
  // cannot be read gets the operation's own message instead.
  if (!options.force && IsRegularFile(path) && Exists(*output)) {
    Complain(path, lzw::cli::ExistsMessage(*output));
    return false;
  }
  return Run(path, Endpoint::FileAt(path), Endpoint::FileAt(*output), restore, options, progress);
}

bool Test(const std::string& path, const Options& options, bool progress) {
  return Run(path, Endpoint::FileAt(path), Endpoint::None(), true, options, progress);
}

bool List(const std::string& path, bool& headerPrinted) {
  lzw::ContainerSummary summary;
  std::string error;
  lzw::ClearFailureReason();
  if (!lzw::ReadContainerSummary(path, summary, error)) {
    const std::string reason = lzw::LastFailureReason();
    Complain(path, reason.empty() ? error : error + " (" + reason + ")");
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
  lzw::cli::InstallSignalCleanup();
  const bool progress = lzw::IsTerminal(lzw::StandardStream::Error);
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
