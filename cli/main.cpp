// lzwconv: converts each file named on the command line, in the direction its
// name calls for (or -d and -z say), through the same operations as the
// converter window, with outputs that appear whole or not at all.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/console_progress.h"
#include "cli/conversion.h"
#include "cli/options.h"
#include "cli/recover.h"
#include "container/operations.h"
#include "container/format/names.h"
#include "lzwconv/version.h"
#include "platform/native_files.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"

namespace {

namespace fs = std::filesystem;
using lzw::cli::Action;
using lzw::cli::ConsoleProgress;
using lzw::cli::ConversionOutput;
using lzw::cli::Direction;
using lzw::cli::Endpoint;
using lzw::cli::Options;

constexpr const char* kVersion = "lzwconv " LZWCONV_VERSION_STRING " (container version v01.00)\n";
constexpr const char* kStandardInputName = "(standard input)";

// Whether something of that name is known to be there. A name the system
// cannot even look up (too long, say) is left for the operation to fail on
// with its own message.
bool Exists(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  return !error && fs::exists(status);
}

bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

void Complain(const std::string& name, const std::string& text) {
  std::fprintf(stderr, "lzwconv: %s: %s\n", lzw::cli::Printable(name).c_str(), text.c_str());
}

// The file a container restores to: its name without the extension; none
// when that leaves no name (".lzw", "sub/.LZW").
std::optional<std::string> RestoredName(const std::string& path) {
  std::optional<std::string> name = lzw::RestoredPathFor(path);
  if (name && (name->empty() || name->back() == '/')) return std::nullopt;
  return name;
}

std::string Ratio(std::uint64_t plain, std::uint64_t packed) {
  if (plain == 0 || packed == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f",
                static_cast<double>(plain) / static_cast<double>(packed));
  return text;
}

class Program {
 public:
  explicit Program(const Options& options)
      : options_(options), progress_(lzw::IsTerminal(lzw::StandardStream::Error)) {}

  int Main() {
    std::vector<std::string> inputs = options_.files;
    if (inputs.empty()) inputs.push_back("-");
    if (options_.recursive) inputs = Expand(inputs);
    if (!CheckStandardOutput(inputs)) return 2;
    for (const std::string& input : inputs) {
      bool ok = false;
      switch (options_.action) {
        case Action::Convert: ok = Convert(input); break;
        case Action::Test: ok = Test(input); break;
        case Action::List: ok = List(input); break;
        case Action::Recover:
          ok = lzw::cli::RecoverInput(options_, input, progress_ && !options_.quiet);
          break;
        case Action::Help:
        case Action::Version: break;
      }
      succeeded_ = succeeded_ && ok;
    }
    if (options_.action == Action::List && listed_ > 1) PrintTotals();
    std::fflush(stdout);
    return succeeded_ ? 0 : 1;
  }

 private:
  bool Restores(const std::string& input) const {
    if (options_.direction != Direction::ByName) return options_.direction == Direction::Restore;
    return input != "-" && lzw::IsContainerName(input);
  }
  bool WritesStandardOutput(const std::string& input) const {
    return !options_.output ? options_.toStandardOutput || input == "-" : *options_.output == "-";
  }

  // Containers written one after another to standard output could not be
  // restored as one: -c compresses one input at a time.
  bool CheckStandardOutput(const std::vector<std::string>& inputs) const {
    if (options_.action != Action::Convert) return true;
    const auto compressedToOutput =
        std::count_if(inputs.begin(), inputs.end(),
                      [&](const auto& in) { return WritesStandardOutput(in) && !Restores(in); });
    if (compressedToOutput > 1) {
      std::fprintf(stderr,
                   "lzwconv: only one input can be compressed to standard output\n"
                   "Try 'lzwconv --help'.\n");
      return false;
    }
    return true;
  }

  // Each FILE that is a folder stands for the files found in it and below,
  // in name order: symbolic links are not followed, and of the files found
  // only those go that the action and -d or -z call for (containers to
  // restore or test, other files to compress).
  std::vector<std::string> Expand(const std::vector<std::string>& inputs) {
    std::vector<std::string> out;
    for (const std::string& input : inputs) {
      std::error_code error;
      if (input == "-" || !fs::is_directory(fs::symlink_status(input, error))) {
        out.push_back(input);
        continue;
      }
      std::vector<std::string> found;
      fs::recursive_directory_iterator it(input, error);
      for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
        const std::string path = it->path().string();
        const bool container = lzw::IsContainerName(path);
        const bool wanted = options_.action != Action::Convert ? container
                            : options_.direction == Direction::Restore  ? container
                            : options_.direction == Direction::Compress ? !container
                                                                        : true;
        if (wanted) found.push_back(path);
      }
      if (error) {
        Complain(input, "cannot read the folder (" + error.message() + ")");
        succeeded_ = false;
      }
      std::sort(found.begin(), found.end());
      out.insert(out.end(), found.begin(), found.end());
    }
    return out;
  }

  // Standard input is read only when it is not a terminal.
  bool StandardInputUsable() {
    if (!lzw::IsTerminal(lzw::StandardStream::Input)) return true;
    Complain(kStandardInputName,
             "not read from a terminal (give a FILE, or redirect standard input)");
    return false;
  }

  bool Convert(const std::string& input) {
    const bool restore = Restores(input);
    const bool fromStandard = input == "-";
    const std::string name = fromStandard ? kStandardInputName : input;
    Endpoint output;
    if (WritesStandardOutput(input)) {
      // Like gzip: a container is never written to a terminal.
      if (!restore && lzw::IsTerminal(lzw::StandardStream::Output)) {
        Complain(name,
                 "a container is not written to a terminal (redirect standard output, or use -o)");
        return false;
      }
      output = Endpoint::StandardStream();
    } else if (options_.output) {
      output = Endpoint::FileAt(*options_.output);
    } else if (!restore) {
      output = Endpoint::FileAt(lzw::ContainerPathFor(input));
    } else if (!lzw::IsContainerName(input)) {
      Complain(name, "name does not end in .lzw: give -c or -o to restore it");
      return false;
    } else if (const std::optional<std::string> restored = RestoredName(input)) {
      output = Endpoint::FileAt(*restored);
    } else {
      Complain(name, lzw::message::kCreateDestination);
      return false;
    }
    if (fromStandard && !StandardInputUsable()) return false;
    // Unlike the window, never overwrite without being asked; a source that
    // cannot be read gets the operation's own message instead.
    if (!options_.force && output.kind == Endpoint::Kind::File &&
        (fromStandard || IsRegularFile(input)) && Exists(output.path)) {
      Complain(name, lzw::cli::ExistsMessage(output.path));
      return false;
    }
    return Run(name, fromStandard ? Endpoint::StandardStream() : Endpoint::FileAt(input), output,
               restore);
  }

  bool Test(const std::string& input) {
    if (input == "-" && !StandardInputUsable()) return false;
    return Run(input == "-" ? kStandardInputName : input,
               input == "-" ? Endpoint::StandardStream() : Endpoint::FileAt(input),
               Endpoint::None(), true);
  }

  // Runs one operation from `input` to `output`, under `name` in the
  // messages; true when it succeeded and the output is in place.
  bool Run(const std::string& name, const Endpoint& input, const Endpoint& output, bool restore) {
    std::error_code reason;
    std::optional<lzw::FileMetadata> metadata;
    const std::unique_ptr<lzw::File> in = lzw::cli::OpenInput(input, restore, reason, metadata);
    if (!in) {
      Complain(name, lzw::Outcome(restore ? lzw::Failure::ContainerNotFound
                                          : lzw::Failure::SourceNotFound,
                                  reason)
                         .Describe());
      return false;
    }
    const std::uint64_t inputSize = options_.verbose ? lzw::cli::LengthOf(*in) : 0;
    ConversionOutput out(output, input, restore, options_.force, metadata);
    lzw::Outcome outcome;
    {
      ConsoleProgress progress(name, stderr, progress_ && !options_.quiet);
      if (restore) {
        lzw::RestoreOptions settings;
        settings.Threads = options_.threads;
        settings.Processors = processors_;
        outcome = lzw::Restore(*in, out, progress, settings);
      } else {
        lzw::CompressOptions settings;
        settings.Threads = options_.threads;
        settings.Processors = processors_;
        outcome = lzw::Compress(*in, out, progress, settings);
      }
    }
    in->Close();
    if (!outcome.Ok()) {
      Complain(name, outcome.Describe());
      return false;
    }
    if (const std::string failure = out.Finish(); !failure.empty()) {
      Complain(name, failure);
      return false;
    }
    if (options_.quiet) return true;
    std::string line = lzw::message::kDone;
    if (options_.verbose) {
      const std::uint64_t written = out.Size();
      line += ' ';
      line += std::to_string(inputSize);
      line += " -> ";
      line += std::to_string(written);
      line += " bytes, ratio ";
      line += restore ? Ratio(written, inputSize) : Ratio(inputSize, written);
      if (output.kind == Endpoint::Kind::File) {
        line += ", ";
        line += lzw::cli::Printable(output.path);
      }
    }
    Complain(name, line);
    return true;
  }

  bool List(const std::string& input) {
    if (input == "-" && !StandardInputUsable()) return false;
    const std::string name = input == "-" ? kStandardInputName : input;
    const Endpoint from = input == "-" ? Endpoint::StandardStream() : Endpoint::FileAt(input);
    std::error_code reason;
    std::optional<lzw::FileMetadata> metadata;
    const std::unique_ptr<lzw::File> in = lzw::cli::OpenInput(from, true, reason, metadata);
    lzw::ContainerSummary summary;
    const lzw::Outcome outcome =
        in ? lzw::ReadSummary(*in, summary) : lzw::Outcome(lzw::Failure::ContainerNotFound, reason);
    if (!outcome.Ok()) {
      Complain(name, outcome.Describe());
      return false;
    }
    if (listed_ == 0) {
      std::printf("%10s %14s %14s %8s  %s\n", "chunks", "source", "container", "ratio", "name");
    }
    ++listed_;
    chunks_ += summary.ChunkCount;
    sources_ += summary.SourceSize;
    containers_ += static_cast<std::uint64_t>(summary.FileSize);
    std::printf("%10" PRIu32 " %14" PRIu32 " %14" PRId64 " %8s  %s\n", summary.ChunkCount,
                summary.SourceSize, summary.FileSize,
                Ratio(summary.SourceSize, static_cast<std::uint64_t>(summary.FileSize)).c_str(),
                lzw::cli::Printable(name).c_str());
    return true;
  }

  void PrintTotals() const {
    std::printf("%10" PRIu64 " %14" PRIu64 " %14" PRIu64 " %8s  %s\n", chunks_, sources_,
                containers_, Ratio(sources_, containers_).c_str(), "(totals)");
  }

  const Options& options_;
  const bool progress_;
  const unsigned processors_ = lzw::UsableProcessors();
  bool succeeded_ = true;
  int listed_ = 0;
  std::uint64_t chunks_ = 0;
  std::uint64_t sources_ = 0;
  std::uint64_t containers_ = 0;
};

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
  lzw::InstallSignalCleanup();
  return Program(options).Main();
}
