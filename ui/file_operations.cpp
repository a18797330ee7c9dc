#include "ui/file_operations.h"

#include <optional>
#include <string>
#include <utility>

#include "container/named_output.h"
#include "container/format/names.h"

namespace lzw {
namespace {

// Progress onto the dialog's gauge, and a restore's failure at a chunk in
// its message box, before the gauge moves over that chunk.
class DialogProgress final : public ProgressSink {
 public:
  explicit DialogProgress(DialogServices& services) : services_(services) {}
  void Range(std::int64_t low, std::int64_t high) override {
    services_.SetProgressRange(low, high);
  }
  void Position(std::int64_t value) override { services_.SetProgressPosition(value); }
  void ChunkFailed(const Outcome& outcome) override {
    services_.ShowMessage(outcome.Message());
    shown_ = true;
  }
  bool MessageShown() const { return shown_; }

 private:
  DialogServices& services_;
  bool shown_ = false;
};

template <typename Options>
Options WithProcessors(Options options) {
  if (options.Processors == 0) options.Processors = UsableProcessors();
  return options;
}

// Runs `operate(input, output, progress)` on the selected file, opened for
// reading, and the output that `nameFor` gives it; `notFound` when the file
// cannot be opened. Returns the outcome, and whether a message was shown.
template <typename Operate, typename NameFor>
std::pair<Outcome, bool> OnSelected(DialogServices& services, FileSystem& files,
                                    const char* notFound, NameFor nameFor, Operate operate) {
  const std::string path = services.GetSelectedPath();
  const std::unique_ptr<File> input = files.Open(path, OpenMode::Read);
  if (!input) {
    services.ShowMessage(notFound);
    return {Outcome(), true};
  }
  NamedOutput output(files, nameFor(path), path);
  DialogProgress progress(services);
  const Outcome outcome = operate(*input, output, progress);
  // As the converter always has: the input is closed before "Done!", and
  // after any other message.
  if (outcome.Ok()) input->Close();
  if (!outcome.Ok() && !progress.MessageShown()) services.ShowMessage(outcome.Message());
  input->Close();
  return {outcome, !outcome.Ok()};
}

}  // namespace

void CompressFile(DialogServices& services, FileSystem& files, const CompressOptions& options) {
  const auto [outcome, shown] = OnSelected(
      services, files, message::kSourceNotFound,
      [](const std::string& path) { return std::optional<std::string>(ContainerPathFor(path)); },
      [&](File& source, OutputTarget& container, ProgressSink& progress) {
        return Compress(source, container, progress, WithProcessors(options));
      });
  if (!shown) services.ShowMessage(message::kDone);
}

void RestoreFile(DialogServices& services, FileSystem& files, const RestoreOptions& options) {
  const auto [outcome, shown] = OnSelected(
      services, files, message::kContainerNotFound,
      [](const std::string& path) { return RestoredPathFor(path); },
      [&](File& container, OutputTarget& destination, ProgressSink& progress) {
        return Restore(container, destination, progress, WithProcessors(options));
      });
  if (!shown) services.ShowMessage(message::kDone);
}

}  // namespace lzw
