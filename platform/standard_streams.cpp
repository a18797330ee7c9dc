#include "platform/standard_streams.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/scratch_file.h"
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

// Copies `input` into `copy` and leaves the copy at its start: at most
// `limit` bytes, or what `limitForHeader` allows once `headerSize` bytes are
// in. False with `reason` set on a failed read or write.
bool Spool(File& input, File& copy, std::uint64_t limit, std::size_t headerSize,
           HeaderLimit limitForHeader, std::error_code& reason) {
  std::vector<std::uint8_t> buffer(1u << 16);
  // Reads up to `size` bytes, as many as come before the end; false on a
  // failed read.
  const auto readSome = [&](std::uint8_t* data, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
      const std::size_t more = input.Read(data + got, size - got);
      if (more == 0) {
        reason = input.LastError();
        return !reason;
      }
      got += more;
    }
    return true;
  };
  const auto write = [&](const std::uint8_t* data, std::size_t size) {
    if (copy.Write(data, size)) return true;
    reason = copy.LastError();
    return false;
  };
  std::uint64_t copied = 0;
  std::size_t got = 0;
  if (limitForHeader != nullptr && headerSize > 0 && headerSize <= buffer.size() &&
      headerSize <= limit) {
    if (!readSome(buffer.data(), headerSize, got) || !write(buffer.data(), got)) return false;
    copied = got;
    limit = got == headerSize ? std::min(limit, limitForHeader(buffer.data())) : copied;
  }
  while (copied < limit) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - copied));
    if (!readSome(buffer.data(), want, got) || !write(buffer.data(), got)) return false;
    copied += got;
    if (got < want) break;
  }
  if (!copy.Seek(0, SeekFrom::Start)) {
    reason = copy.LastError();
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<File> OpenStandardInput(std::uint64_t limit, std::size_t headerSize,
                                        HeaderLimit limitForHeader, std::error_code& reason) {
  std::unique_ptr<platform::StdioFile> input =
      platform::FileOver(platform::StandardDescriptor(StandardStream::Input), "rb", reason);
  if (!input) return nullptr;
  if (platform::IsRegularDescriptor(input->Descriptor())) {
    const std::int64_t base = input->Tell();
    if (base < 0) {
      reason = input->LastError();
      return nullptr;
    }
    return std::make_unique<OffsetFile>(std::move(input), base);
  }
  std::unique_ptr<File> copy = CreateScratchFile(reason);
  if (!copy || !Spool(*input, *copy, limit, headerSize, limitForHeader, reason)) return nullptr;
  return copy;
}

std::unique_ptr<File> OpenStandardOutput(std::error_code& reason) {
  return platform::FileOver(platform::StandardDescriptor(StandardStream::Output), "wb", reason);
}

int TerminalColumns() {
  if (const int columns = platform::SystemTerminalColumns(); columns > 0) return columns;
  if (const char* columns = std::getenv("COLUMNS")) {
    const int value = std::atoi(columns);
    if (value > 0) return value;
  }
  return 80;
}

}  // namespace lzw
