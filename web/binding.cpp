// The page's way onto the core's operations, compiled to WebAssembly and run
// in the page's Worker. The dropped file is the input, read in slices of its
// Blob; the output, named as the command line names it, is handed to the
// Worker in parts as it is written, so that neither the input nor the output
// is ever held whole in the module's memory. Progress and the outcome are
// posted to the page, and so is the listing of a container restored or made.
// The JavaScript half of each call is in binding.js.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "container/operations.h"
#include "container/file_system.h"
#include "container/format/format.h"
#include "container/format/names.h"
#include "container/outcome.h"

extern "C" {
// Copies up to `size` bytes of the input from `offset` into `data`; returns
// how many it copied (fewer at its end, 0 when the Blob cannot be read).
std::size_t lzwweb_read(double offset, void* data, std::size_t size);
// Starts the output, named `name`, empty.
void lzwweb_create(const char* name);
// Puts `size` bytes from `data` into the output at `offset`, no further than
// its end; false if they could not be kept.
bool lzwweb_write(double offset, const void* data, std::size_t size);
void lzwweb_progress_range(double low, double high);
void lzwweb_progress_position(double value);
void lzwweb_message(const char* text);
void lzwweb_summary(double chunks, double sourceSize, double fileSize);
}

namespace {

// The most bytes an output may reach: no source of a container is larger, so
// an output past it can only come from a damaged or hostile container.
constexpr std::int64_t kMostOutput = std::numeric_limits<std::uint32_t>::max();

// A file of a known size with a position that can be set anywhere from 0.
class PositionedFile : public lzw::File {
 public:
  bool Seek(std::int64_t offset, lzw::SeekFrom from) override {
    const std::int64_t target = from == lzw::SeekFrom::Start ? offset : size_ + offset;
    if (target < 0) return false;
    position_ = target;
    return true;
  }
  std::int64_t Tell() override { return position_; }
  bool Close() override { return true; }

 protected:
  explicit PositionedFile(std::int64_t size) : size_(size) {}
  std::int64_t size_;
  std::int64_t position_ = 0;
};

// The dropped file, read in slices.
class InputFile final : public PositionedFile {
 public:
  explicit InputFile(std::int64_t size) : PositionedFile(size) {}
  std::size_t Read(void* data, std::size_t size) override {
    if (position_ >= size_) return 0;
    const std::size_t got = lzwweb_read(static_cast<double>(position_), data, size);
    position_ += static_cast<std::int64_t>(got);
    return got;
  }
  bool Write(const void*, std::size_t) override { return false; }
};

// What the output's first bytes and its size were when it was last
// written: for a container, its header.
struct OutputRecord {
  std::array<std::uint8_t, lzw::kHeaderSize> head{};
  std::int64_t size = 0;
};

// The output: its bytes live with the Worker, in parts. It can be written
// anywhere up to its end (the container's header is written again at the
// end), but not read back, which neither operation does.
class OutputFile final : public PositionedFile {
 public:
  explicit OutputFile(OutputRecord& record) : PositionedFile(0), record_(record) {}
  std::size_t Read(void*, std::size_t) override { return 0; }
  bool Write(const void* data, std::size_t size) override {
    if (position_ > size_ || kMostOutput - position_ < static_cast<std::int64_t>(size)) {
      return false;
    }
    if (!lzwweb_write(static_cast<double>(position_), data, size)) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::int64_t at = position_; at < static_cast<std::int64_t>(lzw::kHeaderSize) &&
                                      at < position_ + static_cast<std::int64_t>(size);
         ++at) {
      record_.head[static_cast<std::size_t>(at)] = bytes[at - position_];
    }
    position_ += static_cast<std::int64_t>(size);
    if (position_ > size_) size_ = position_;
    record_.size = size_;
    return true;
  }

 private:
  OutputRecord& record_;
};

// The output, under the name the command line gives it; none when there
// is no such name (a container name without ".").
class PageOutput final : public lzw::OutputTarget {
 public:
  explicit PageOutput(std::optional<std::string> name) : name_(std::move(name)) {}
  std::unique_ptr<lzw::File> Create(lzw::OpenMode, std::error_code&) override {
    if (!name_ || name_->empty()) return nullptr;
    lzwweb_create(name_->c_str());
    return std::make_unique<OutputFile>(record_);
  }
  const OutputRecord& Record() const { return record_; }

 private:
  std::optional<std::string> name_;
  OutputRecord record_;
};

// Progress goes to the page in steps of a thousandth of the range, and
// always at its end, before a message and when the operation returns: a call
// into the page for every chunk would cost more than the bar can show. A
// restore's failure at a chunk goes to the page at once, before the position
// that counts that chunk, as the window shows it.
class PageProgress final : public lzw::ProgressSink {
 public:
  void Range(std::int64_t low, std::int64_t high) override {
    high_ = high;
    step_ = std::max<std::int64_t>(1, (high - low) / 1000);
    sent_ = low;
    pending_ = false;
    lzwweb_progress_range(static_cast<double>(low), static_cast<double>(high));
  }
  void Position(std::int64_t value) override {
    position_ = value;
    pending_ = true;
    if (value >= high_ || value < sent_ || value - sent_ >= step_) Send();
  }
  void ChunkFailed(const lzw::Outcome& outcome) override { Message(outcome); }
  // The outcome, unless a failure at a chunk told it already.
  void End(const lzw::Outcome& outcome) {
    if (!shown_) Message(outcome);
    Flush();
  }

 private:
  void Message(const lzw::Outcome& outcome) {
    Flush();
    lzwweb_message(outcome.Message());
    shown_ = true;
  }
  // Sends the last position if it has not gone yet.
  void Flush() {
    if (pending_) Send();
  }
  void Send() {
    lzwweb_progress_position(static_cast<double>(position_));
    sent_ = position_;
    pending_ = false;
  }

  std::int64_t high_ = 0;
  std::int64_t step_ = 1;
  std::int64_t sent_ = 0;
  std::int64_t position_ = 0;
  bool pending_ = false;
  bool shown_ = false;
};

}  // namespace

// Converts the dropped file `name` of `size` bytes in the direction its name
// calls for, as the command line does with one thread; a container is listed
// first (nothing when its header and table cannot be read: restoring it
// then tells why), and a container made is listed before its "Done!".
extern "C" EMSCRIPTEN_KEEPALIVE void lzwweb_convert(const char* name, double size) {
  const std::string input = name;
  const auto bytes = static_cast<std::int64_t>(size);
  PageProgress progress;
  if (lzw::IsContainerName(input)) {
    {
      InputFile listed(bytes);
      lzw::ContainerSummary summary;
      if (lzw::ReadSummary(listed, summary).Ok()) {
        lzwweb_summary(summary.ChunkCount, summary.SourceSize,
                       static_cast<double>(summary.FileSize));
      }
    }
    InputFile container(bytes);
    PageOutput destination(lzw::RestoredPathFor(input));
    lzw::RestoreOptions options;
    options.Threads = 1;
    progress.End(lzw::Restore(container, destination, progress, options));
  } else {
    InputFile source(bytes);
    PageOutput container(lzw::ContainerPathFor(input));
    lzw::CompressOptions options;
    options.Threads = 1;
    const lzw::Outcome outcome = lzw::Compress(source, container, progress, options);
    if (outcome.Ok()) {
      const lzw::ContainerHeader header = lzw::DecodeHeader(container.Record().head.data());
      lzwweb_summary(header.ChunkCount, header.SourceSize,
                     static_cast<double>(container.Record().size));
    }
    progress.End(outcome);
  }
}

// The message for an output that was written but could not be kept after
// all (the browser refused the result): the one a failed write gives.
extern "C" EMSCRIPTEN_KEEPALIVE const char* lzwweb_write_failure(const char* name) {
  return lzw::IsContainerName(name) ? lzw::message::kWriteDestination
                                    : lzw::message::kWriteContainer;
}
