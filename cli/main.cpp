// lzwconv: converts each file named on the command line, in the direction its
// name calls for (or -d and -z say), through the same operations as the
// converter window, with outputs that appear whole or not at all.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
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
#include "container/streaming.h"
#include "lzwconv/version.h"
#include "platform/native_files.h"
#include "platform/process.h"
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

void Complain(const std::string& name, const std::string& text) {
  std::fprintf(stderr, "lzwconv: %s: %s\n", lzw::cli::Printable(name).c_str(), text.c_str());
}

// Flushes what the program printed itself (the list, the help, the
// version); false, with the reason said, if any of it could not be written.
bool WroteStandardOutput() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "lzwconv: error writing standard output (%s)\n",
               std::strerror(error != 0 ? error : EIO));
  return false;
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
  // `silent`: says nothing, for a walk that only counts.
  explicit Program(const Options& options, bool silent = false)
      : options_(options), silent_(silent), progress_(lzw::IsTerminal(lzw::StandardStream::Error)) {}

  int Main() {
    std::vector<std::string> inputs = options_.files;
    if (inputs.empty()) inputs.push_back("-");
    if (!CheckStandardOutput(inputs)) return 2;
    for (const std::string& input : inputs) {
      if (options_.recursive && input != "-" && IsFolder(input)) {
        std::error_code reason;
        const std::shared_ptr<const lzw::Folder> folder = lzw::Folder::Open(input, reason);
        if (!folder) {
          Fail(input, "cannot read the folder (" + reason.message() + ")");
          continue;
        }
        Walk(folder, [&](const lzw::Place& place) { Take(place, false); });
      } else {
        Take(lzw::Place::AtPath(input), input == "-");
      }
    }
    if (options_.action == Action::List && listed_ > 1) PrintTotals();
    return WroteStandardOutput() ? !succeeded_ ? 1 : warned_ ? 2 : 0 : 1;
  }

 private:
  // Runs the action on one input.
  void Take(const lzw::Place& input, bool fromStandard) {
    bool ok = false;
    switch (options_.action) {
      case Action::Convert: ok = Convert(input, fromStandard); break;
      case Action::Test: ok = Test(input, fromStandard); break;
      case Action::List: ok = List(input, fromStandard); break;
      case Action::Recover:
        ok = lzw::cli::RecoverInput(options_, fromStandard ? "-" : input.Path(),
                                    progress_ && !options_.quiet);
        break;
      case Action::Help:
      case Action::Version: break;
    }
    succeeded_ = succeeded_ && ok;
  }

  static bool IsFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(path, error));
  }

  void Fail(const std::string& name, const std::string& text) {
    if (!silent_) Complain(name, text);
    succeeded_ = false;
  }
  // Something passed over that the user may have meant: said unless -q,
  // and the exit status is 2 if nothing failed.
  void Warn(const std::string& name, const std::string& text) {
    if (!options_.quiet && !silent_) Complain(name, text);
    warned_ = true;
  }

  // Of the files found in a folder, those go that the action and -d or -z
  // call for: containers to restore or test, other files to compress.
  bool Wanted(const std::string& name) const {
    const bool container = lzw::IsContainerName(name);
    return options_.action != Action::Convert               ? container
           : options_.direction == Direction::Restore  ? container
           : options_.direction == Direction::Compress ? !container
                                                       : true;
  }

  // Each FILE that is a folder stands for the files found in it and below,
  // in the order of their paths, walked through the folders themselves:
  // each is opened as it is reached, never through a link, and its files
  // are opened and written in it. A folder that cannot be read is named
  // and passed over; links and special files are not followed, and named.
  template <typename Visit>
  void Walk(const std::shared_ptr<const lzw::Folder>& folder, Visit visit) {
    std::error_code reason;
    std::vector<lzw::Folder::Entry> entries = folder->List(reason);
    if (reason) {
      std::string path = folder->Path();
      if (path.size() > 1) path.pop_back();
      Fail(path, "cannot read the folder (" + reason.message() + ")");
      return;
    }
    // As the paths sort: a folder's files come where its name and a
    // separator would.
    const auto key = [](const lzw::Folder::Entry& e) {
      return e.kind == lzw::Folder::Kind::Folder ? e.name + '/' : e.name;
    };
    std::sort(entries.begin(), entries.end(),
              [&](const auto& a, const auto& b) { return key(a) < key(b); });
    for (const lzw::Folder::Entry& entry : entries) {
      const lzw::Place place{folder, entry.name};
      switch (entry.kind) {
        case lzw::Folder::Kind::File:
          if (Wanted(entry.name)) visit(place);
          break;
        case lzw::Folder::Kind::Folder: {
          const std::shared_ptr<const lzw::Folder> child = folder->OpenChild(entry.name, reason);
          if (child) {
            Walk(child, visit);
          } else if (reason == std::errc::too_many_symbolic_link_levels) {
            Fail(place.Path(), "replaced by a symbolic link since it was listed; not entered");
          } else {
            Fail(place.Path(), "cannot read the folder (" + reason.message() + ")");
          }
          break;
        }
        case lzw::Folder::Kind::Link:
          if (Wanted(entry.name)) Warn(place.Path(), "symbolic link not followed; skipped");
          break;
        case lzw::Folder::Kind::Other:
          if (Wanted(entry.name)) Warn(place.Path(), "not a regular file or folder; skipped");
          break;
      }
    }
  }

  bool Restores(const std::string& input) const {
    if (options_.direction != Direction::ByName) return options_.direction == Direction::Restore;
    return input != "-" && lzw::IsContainerName(input);
  }
  bool WritesStandardOutput(const std::string& input) const {
    return !options_.output ? options_.toStandardOutput || input == "-" : *options_.output == "-";
  }

  // Containers written one after another to standard output could not be
  // restored as one: -c compresses one input at a time. The folders of -r
  // are counted by what they hold.
  bool CheckStandardOutput(const std::vector<std::string>& inputs) {
    if (options_.action != Action::Convert) return true;
    int compressedToOutput = 0;
    const auto count = [&](const std::string& input) {
      if (WritesStandardOutput(input) && !Restores(input)) ++compressedToOutput;
    };
    for (const std::string& input : inputs) {
      if (options_.recursive && input != "-" && WritesStandardOutput(input) && IsFolder(input)) {
        // Only counted: what a walk finds wrong is said when it converts.
        std::error_code reason;
        if (const auto folder = lzw::Folder::Open(input, reason)) {
          Program counter(options_, true);
          counter.Walk(folder, [&](const lzw::Place& place) { count(place.name); });
        }
      } else {
        count(input);
      }
    }
    if (compressedToOutput > 1) {
      std::fprintf(stderr,
                   "lzwconv: only one input can be compressed to standard output\n"
                   "Try 'lzwconv --help'.\n");
      return false;
    }
    return true;
  }

  // Standard input is read only when it is not a terminal.
  bool StandardInputUsable() {
    if (!lzw::IsTerminal(lzw::StandardStream::Input)) return true;
    Complain(kStandardInputName,
             "not read from a terminal (give a FILE, or redirect standard input)");
    return false;
  }

  bool Convert(const lzw::Place& input, bool fromStandard) {
    const std::string name = fromStandard ? kStandardInputName : input.Path();
    const bool restore = Restores(fromStandard ? "-" : input.name);
    const auto beside = [&](std::string path) {
      return Endpoint::FileIn(lzw::Place{input.folder, std::move(path)});
    };
    Endpoint output;
    if (WritesStandardOutput(fromStandard ? "-" : input.name)) {
      // Like gzip: a container is never written to a terminal.
      if (!restore && lzw::IsTerminal(lzw::StandardStream::Output)) {
        Complain(name,
                 "a container is not written to a terminal (redirect standard output, or use -o)");
        return false;
      }
      output = Endpoint::StandardStream();
    } else if (options_.output) {
      // A device takes the output as it is (-o /dev/null), replacing
      // nothing.
      output = lzw::IsCharacterDevice(*options_.output) ? Endpoint::DeviceAt(*options_.output)
                                                         : Endpoint::FileAt(*options_.output);
    } else if (!restore) {
      output = beside(lzw::ContainerPathFor(input.name));
    } else if (!lzw::IsContainerName(input.name)) {
      Complain(name, "name does not end in .lzw: give -c or -o to restore it");
      return false;
    } else if (const std::optional<std::string> restored = lzw::cli::RestoredName(input.name)) {
      output = beside(*restored);
    } else {
      Complain(name, lzw::message::kCreateDestination);
      return false;
    }
    if (fromStandard && !StandardInputUsable()) return false;
    // Unlike the window, never overwrite without being asked; a source that
    // cannot be read gets the operation's own message instead.
    if (!options_.force && output.kind == Endpoint::Kind::File &&
        (fromStandard || lzw::IsRegularFile(input)) && lzw::Exists(output.place)) {
      Complain(name, lzw::cli::ExistsMessage(output.path));
      return false;
    }
    return Run(name, fromStandard ? Endpoint::StandardStream() : Endpoint::FileIn(input), output,
               restore);
  }

  bool Test(const lzw::Place& input, bool fromStandard) {
    if (fromStandard && !StandardInputUsable()) return false;
    return Run(fromStandard ? kStandardInputName : input.Path(),
               fromStandard ? Endpoint::StandardStream() : Endpoint::FileIn(input),
               Endpoint::None(), true);
  }

  // Runs one operation from `input` to `output`, under `name` in the
  // messages; true when it succeeded and the output is in place.
  bool Run(const std::string& name, const Endpoint& input, const Endpoint& output, bool restore) {
    lzw::cli::OpenedInput opened = lzw::cli::OpenInput(input, restore);
    const std::unique_ptr<lzw::File> in = std::move(opened.file);
    if (!in) {
      Complain(name, lzw::cli::OpenFailure(opened, restore).Describe());
      return false;
    }
    const bool streamed = opened.streamed;
    std::uint64_t inputSize = options_.verbose && !streamed ? lzw::cli::LengthOf(*in) : 0;
    ConversionOutput out(output, input, restore, options_.force, opened.metadata);
    // As zcat -f: -dcf passes what is not a container through as it is.
    const bool passThrough = restore && options_.force && output.kind == Endpoint::Kind::Standard &&
                             !opened.beginsLikeContainer;
    lzw::Outcome outcome;
    bool trailing = false;
    {
      ConsoleProgress progress(name, stderr, progress_ && !options_.quiet);
      if (passThrough) {
        outcome = PassThrough(*in, out);
      } else if (restore) {
        lzw::RestoreOptions settings;
        settings.Threads = options_.threads;
        settings.Processors = processors_;
        // A container read as it comes is restored chunk by chunk, on one
        // thread; containers one after another are restored one after
        // another.
        outcome = lzw::cli::RestoreEach(*in, streamed, out, progress, settings, trailing);
      } else {
        lzw::CompressOptions settings;
        settings.Threads = options_.threads;
        settings.Processors = processors_;
        outcome = lzw::Compress(*in, out, progress, settings);
      }
    }
    if (streamed) inputSize = static_cast<std::uint64_t>(std::max<std::int64_t>(in->Tell(), 0));
    in->Close();
    if (!outcome.Ok()) {
      Complain(name, out.Describe(outcome));
      return false;
    }
    if (const std::string failure = out.Finish(); !failure.empty()) {
      Complain(name, failure);
      return false;
    }
    if (!options_.quiet) Complain(name, DoneLine(output, restore, inputSize, out.Size()));
    // As gzip: bytes after the containers that begin no other are a
    // warning, said after the file's outcome.
    if (trailing) Warn(name, "bytes after the container ignored");
    return true;
  }

  // "Done!", and with -v the sizes, the ratio and the output's name.
  std::string DoneLine(const Endpoint& output, bool restore, std::uint64_t inputSize,
                       std::uint64_t written) const {
    std::string line = lzw::message::kDone;
    if (options_.verbose) {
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
    return line;
  }

  // Copies `in` to the output as it is.
  static lzw::Outcome PassThrough(lzw::File& in, lzw::OutputTarget& target) {
    std::error_code reason;
    const std::unique_ptr<lzw::File> out = target.Create(lzw::OpenMode::Write, reason);
    if (!out) return {lzw::Failure::CreateDestination, reason};
    std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
    for (;;) {
      const std::size_t got = in.Read(buffer.data(), buffer.size());
      if (got == 0) break;
      if (!out->Write(buffer.data(), got)) {
        return {lzw::Failure::WriteDestination, out->LastError()};
      }
    }
    if (const std::error_code failed = in.LastError(); failed && failed != std::errc::invalid_seek) {
      return {lzw::Failure::ReadContainer, failed};
    }
    if (!out->Close()) return {lzw::Failure::WriteDestination, out->LastError()};
    return {};
  }

  bool List(const lzw::Place& input, bool fromStandard) {
    if (fromStandard && !StandardInputUsable()) return false;
    const std::string name = fromStandard ? kStandardInputName : input.Path();
    const Endpoint from = fromStandard ? Endpoint::StandardStream() : Endpoint::FileIn(input);
    const lzw::cli::OpenedInput opened = lzw::cli::OpenInput(from, true);
    lzw::ContainerSummary summary;
    const lzw::Outcome outcome =
        !opened.file      ? lzw::cli::OpenFailure(opened, true)
        : opened.streamed ? lzw::ReadSummaryStream(*opened.file, summary)
                          : lzw::ReadSummary(*opened.file, summary);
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
  const bool silent_;
  const bool progress_;
  const unsigned processors_ = lzw::UsableProcessors();
  bool succeeded_ = true;
  bool warned_ = false;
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
    return WroteStandardOutput() ? 0 : 1;
  }
  if (options.action == Action::Version) {
    std::fputs(kVersion, stdout);
    return WroteStandardOutput() ? 0 : 1;
  }
  lzw::InstallSignalCleanup();
  lzw::KeepFreedMemoryForReuse();
  lzw::UseSmallThreadStacks();
  return Program(options).Main();
}
