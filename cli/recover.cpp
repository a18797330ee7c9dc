#include "cli/recover.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "cli/console_progress.h"
#include "cli/conversion.h"
#include "container/format/names.h"
#include "container/outcome.h"
#include "container/recover/recover.h"
#include "platform/native_files.h"
#include "platform/scratch_file.h"
#include "platform/standard_streams.h"

namespace lzw::cli {
namespace {

constexpr const char* kStandardInputName = "(standard input)";

void Complain(const std::string& name, const std::string& text) {
  std::fprintf(stderr, "lzwconv: %s: %s\n", Printable(name).c_str(), text.c_str());
}

// Prints each loss as it is found, after taking the progress bar away.
class LossPrinter final : public LossSink {
 public:
  LossPrinter(std::string name, ConsoleProgress& progress)
      : name_(std::move(name)), progress_(progress) {}
  void Lost(const LostRange& range) override {
    progress_.Clear();
    Complain(name_, range.Describe());
  }

 private:
  std::string name_;
  ConsoleProgress& progress_;
};

// A copy of the stream `in` in a scratch file, at its start; at most 4 GiB
// and a byte, which is more than any container holds. Null with `reason` set
// when a read or a write fails.
std::unique_ptr<File> Spooled(File& in, std::error_code& reason) {
  constexpr std::uint64_t kLimit = (std::uint64_t{1} << 32) + 1;
  std::unique_ptr<File> copy = CreateScratchFile(reason);
  if (!copy) return nullptr;
  std::vector<std::uint8_t> buffer(std::size_t{1} << 18);
  for (std::uint64_t copied = 0; copied < kLimit;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), kLimit - copied));
    const std::size_t got = in.Read(buffer.data(), want);
    if (got == 0) break;
    if (!copy->Write(buffer.data(), got)) {
      reason = copy->LastError();
      return nullptr;
    }
    copied += got;
  }
  if (const std::error_code failed = in.LastError(); failed && failed != std::errc::invalid_seek) {
    reason = failed;
    return nullptr;
  }
  if (!copy->Seek(0, SeekFrom::Start)) {
    reason = copy->LastError();
    return nullptr;
  }
  return copy;
}

}  // namespace

bool RecoverInput(const Options& options, const std::string& input, bool showProgress) {
  const bool fromStandard = input == "-";
  const std::string name = fromStandard ? kStandardInputName : input;
  Endpoint output;
  if (options.output) {
    output = *options.output == "-" ? Endpoint::StandardStream() : Endpoint::FileAt(*options.output);
  } else if (options.toStandardOutput || fromStandard) {
    output = Endpoint::StandardStream();
  } else if (!IsContainerName(input)) {
    Complain(name, "name does not end in .lzw: give -c or -o to recover it");
    return false;
  } else if (const std::optional<std::string> restored = RestoredName(input)) {
    output = Endpoint::FileAt(*restored);
  } else {
    Complain(name, message::kCreateDestination);
    return false;
  }
  if (fromStandard && IsTerminal(StandardStream::Input)) {
    Complain(name, "not read from a terminal (give a FILE, or redirect standard input)");
    return false;
  }
  if (!options.force && output.kind == Endpoint::Kind::File &&
      (fromStandard || IsRegularFile(Place::AtPath(input))) && Exists(output.place)) {
    Complain(name, ExistsMessage(output.path));
    return false;
  }

  const Endpoint from = fromStandard ? Endpoint::StandardStream() : Endpoint::FileAt(input);
  // Standard input is taken whole, not as far as a header that may be
  // damaged says: the salvage reads it at any place, so a pipe longer than
  // what is held in memory is put in a scratch file first (up to 4 GiB and
  // a byte).
  OpenedInput opened = OpenInput(from, false);
  std::unique_ptr<File> in = std::move(opened.file);
  if (in && opened.streamed) {
    in = Spooled(*in, opened.reason);
    opened.readFailed = in == nullptr;
  }
  if (!in) {
    Complain(name, OpenFailure(opened, true).Describe());
    return false;
  }
  ConversionOutput out(output, from, true, options.force, opened.metadata);
  RecoverySummary summary;
  Outcome outcome;
  {
    ConsoleProgress progress(name, stderr, showProgress);
    LossPrinter losses(name, progress);
    outcome = Recover(*in, out, progress, losses, summary);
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
  if (!summary.Complete()) {
    Complain(name, summary.Describe());
    return false;
  }
  if (!options.quiet) Complain(name, message::kDone);
  return true;
}

}  // namespace lzw::cli
