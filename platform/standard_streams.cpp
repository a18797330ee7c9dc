/*
 * Opens the standard streams as files over duplicated descriptors, and answers questions about the
 * terminal. Input from a regular file, and output that can be rewritten, pass through FromHere,
 * which notes the current position and wraps the stream in an OffsetFile that counts from there.
 * Other streams are returned bare. The terminal's width comes from the system first, then from the
 * environment.
 */
#include "platform/standard_streams.h"

#include <cstdlib>
#include <string_view>

#include "platform/system.h"

namespace lzw {
namespace {

// A file read from where it stood when opened, as if that were its start.
class OffsetFile final : public File {
 public:
  OffsetFile(std::unique_ptr<platform::StdioFile> file, std::int64_t base)
      : file_(std::move(file)), base_(base) {}
  std::size_t Read(void* data, std::size_t size) override { return file_->Read(data, size); }
  bool Write(const void* data, std::size_t size) override { return file_->Write(data, size); }
  bool Seek(std::int64_t offset, SeekFrom from) override {
    // Only offsets from the start are shifted: with a base of 100, a Seek to 20 moves the stream
    // to 120, and Tell then gives 20. The end is the same place in both views.
    return from == SeekFrom::Start ? file_->Seek(base_ + offset, from) : file_->Seek(offset, from);
  }
  std::size_t ReadAt(void* data, std::size_t size, std::int64_t offset,
                     std::error_code& error) override {
    return file_->ReadAt(data, size, base_ + offset, error);
  }
  bool ReadsAtOffsetsConcurrently() const override { return file_->ReadsAtOffsetsConcurrently(); }
  bool WritesOnAnyThread() const override { return file_->WritesOnAnyThread(); }
  std::int64_t Tell() override {
    const std::int64_t at = file_->Tell();
    return at < 0 ? at : at - base_;
  }
  bool Close() override { return file_->Close(); }
  std::error_code LastError() const override { return file_->LastError(); }

 private:
  std::unique_ptr<platform::StdioFile> file_;
  std::int64_t base_;
};

// `file` seen from where it stands now on; null, with `reason` set, when
// its position cannot be told.
std::unique_ptr<File> FromHere(std::unique_ptr<platform::StdioFile> file, std::error_code& reason) {
  const std::int64_t base = file->Tell();
  if (base < 0) {
    reason = file->LastError();
    return nullptr;
  }
  return std::make_unique<OffsetFile>(std::move(file), base);
}

}  // namespace

std::unique_ptr<File> OpenStandardInput(std::error_code& reason, bool* seekable) {
  std::unique_ptr<platform::StdioFile> input =
      platform::FileOver(platform::StandardDescriptor(StandardStream::Input), "rb", reason);
  // A failed open counts as not regular, so seekable becomes false and the null pointer is
  // returned below with the reason from FileOver.
  const bool regular = input && platform::IsRegularDescriptor(input->Descriptor());
  if (seekable != nullptr) *seekable = regular;
  if (!regular) return input;
  return FromHere(std::move(input), reason);
}

std::unique_ptr<File> OpenStandardOutput(std::error_code& reason) {
  return platform::FileOver(platform::StandardDescriptor(StandardStream::Output), "wb", reason);
}

std::unique_ptr<File> OpenStandardOutputInPlace(std::error_code& reason) {
  const int fd = platform::StandardDescriptor(StandardStream::Output);
  const char* mode = nullptr;
  if (fd < 0 || !platform::CanRewrite(fd, mode)) {
    // FileOver owns the descriptor from its call on, even when it fails, so only this earlier exit
    // closes it by hand.
    if (fd >= 0) platform::CloseDescriptor(fd);
    return nullptr;
  }
  std::unique_ptr<platform::StdioFile> output = platform::FileOver(fd, mode, reason);
  if (!output) return nullptr;
  return FromHere(std::move(output), reason);
}

int TerminalColumns() {
  if (const int columns = platform::SystemTerminalColumns(); columns > 0) return columns;
  if (const char* columns = std::getenv("COLUMNS")) {
    // atoi gives 0 for text that does not start with a number, so a COLUMNS of "wide" falls
    // through to 80.
    const int value = std::atoi(columns);
    if (value > 0) return value;
  }
  return 80;
}

bool TerminalClearsLines() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

}  // namespace lzw
