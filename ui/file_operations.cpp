#include "ui/file_operations.h"

#include <optional>
#include <string>
#include <utility>

#include "container/named_output.h"
#include "container/names.h"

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

}  // namespace

void CompressFile(DialogServices& services, FileSystem& files, const CompressOptions& options) {
  const std::string path = services.GetSelectedPath();
  const std::unique_ptr<File> source = files.Open(path, OpenMode::Read);
  if (!source) {
    services.ShowMessage(message::kSourceNotFound);
    return;
  }
  NamedOutput container(files, ContainerPathFor(path), path);
  DialogProgress progress(services);
  const Outcome outcome = Compress(*source, container, progress, WithProcessors(options));
  source->Close();
  services.ShowMessage(outcome.Message());
}

void RestoreFile(DialogServices& services, FileSystem& files, const RestoreOptions& options) {
  const std::string path = services.GetSelectedPath();
  const std::unique_ptr<File> container = files.Open(path, OpenMode::Read);
  if (!container) {
    services.ShowMessage(message::kContainerNotFound);
    return;
  }
  NamedOutput destination(files, RestoredPathFor(path), path);
  DialogProgress progress(services);
  const Outcome outcome = Restore(*container, destination, progress, WithProcessors(options));
  if (outcome.Ok()) {
    container->Close();
    services.ShowMessage(message::kDone);
    return;
  }
  if (!progress.MessageShown()) services.ShowMessage(outcome.Message());
  container->Close();
}

}  // namespace lzw
