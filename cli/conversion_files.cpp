#include "cli/conversion_files.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "container/file_operations.h"
#include "container/format.h"

namespace lzw::cli {
namespace {

// A source or container from standard input is taken up to the largest
// file the format can address and one byte more, so that a larger one meets
// the same message as a file of that size ("Source file too large", or a
// table that does not lie within the file).
constexpr std::uint64_t kInputLimit = std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1;

// A container needs nothing past its table; one byte more keeps what tells
// a complete container from one with bytes after it. A file that does not
// begin like a container needs no more than its first bytes to be refused.
std::uint64_t ContainerLength(const std::uint8_t* headerBytes) {
  const ContainerHeader header = DecodeHeader(headerBytes);
  if (header.Magic != kContainerMagic) return kHeaderSize;
  return std::uint64_t{header.TableOffset} + std::uint64_t{header.ChunkCount} * kEntrySize + 1;
}

// Hands every call on to a file, owned or not, and keeps the highest offset
// written, which is the output's length.
class TrackedFile final : public File {
 public:
  TrackedFile(File& file, std::unique_ptr<File> owned, std::uint64_t& length)
      : file_(file), owned_(std::move(owned)), length_(length) {}
  std::size_t Read(void* data, std::size_t size) override {
    const std::size_t got = file_.Read(data, size);
    at_ += got;
    return got;
  }
  bool Write(const void* data, std::size_t size) override {
    const bool ok = file_.Write(data, size);
    if (ok) {
      at_ += size;
      length_ = std::max(length_, at_);
    }
    return ok;
  }
  bool Seek(std::int64_t offset, SeekFrom from) override {
    if (!file_.Seek(offset, from)) return false;
    const std::int64_t at = file_.Tell();
    at_ = at < 0 ? 0 : static_cast<std::uint64_t>(at);
    return true;
  }
  std::int64_t Tell() override { return file_.Tell(); }
  bool WritesOnAnyThread() const override { return file_.WritesOnAnyThread(); }
  // A scratch file stays open for Finish, which copies it on.
  bool Close() override { return owned_ ? owned_->Close() : true; }

 private:
  File& file_;
  std::unique_ptr<File> owned_;
  std::uint64_t& length_;
  std::uint64_t at_ = 0;
};

// Takes every write and keeps nothing, for a test of a container.
class DiscardFile final : public File {
 public:
  std::size_t Read(void*, std::size_t) override { return 0; }
  bool Write(const void*, std::size_t) override { return true; }
  bool Seek(std::int64_t, SeekFrom) override { return true; }
  std::int64_t Tell() override { return 0; }
  bool Close() override { return true; }
};

// The length of an open file, leaving it at its start; 0 if unknown.
std::uint64_t LengthOf(File& file) {
  if (!file.Seek(0, SeekFrom::End)) return 0;
  const std::int64_t length = file.Tell();
  file.Seek(0, SeekFrom::Start);
  return length < 0 ? 0 : static_cast<std::uint64_t>(length);
}

std::string WithReason(const char* message) {
  const std::string reason = LastFailureReason();
  return reason.empty() ? message : std::string(message) + " (" + reason + ")";
}

}  // namespace

std::string ExistsMessage(const std::string& output) {
  return output + " already exists; not overwritten (use -f to overwrite)";
}

ConversionFiles::ConversionFiles(Endpoint input, Endpoint output, bool restore, bool replace)
    : input_(std::move(input)), output_(std::move(output)), restore_(restore),
      files_(replace, input_.kind == Endpoint::Kind::File) {}

ConversionFiles::~ConversionFiles() = default;

std::unique_ptr<File> ConversionFiles::Open(const std::string&, OpenMode mode) {
  if (mode == OpenMode::Read) {
    std::unique_ptr<File> file =
        input_.kind == Endpoint::Kind::File
            ? files_.Open(input_.path, OpenMode::Read)
            : OpenStandardInput(kInputLimit, restore_ ? kHeaderSize : 0,
                                restore_ ? ContainerLength : nullptr);
    if (file) inputSize_ = LengthOf(*file);
    return file;
  }
  outputSize_ = 0;
  switch (output_.kind) {
    case Endpoint::Kind::Nothing: {
      // Counted all the same, for the sizes that -v prints.
      auto discard = std::make_unique<DiscardFile>();
      File& inner = *discard;
      return std::make_unique<TrackedFile>(inner, std::move(discard), outputSize_);
    }
    case Endpoint::Kind::File: {
      std::unique_ptr<File> file = files_.Open(output_.path, mode);
      if (!file) return nullptr;
      File& inner = *file;
      return std::make_unique<TrackedFile>(inner, std::move(file), outputSize_);
    }
    case Endpoint::Kind::Standard: {
      if (mode == OpenMode::Write) {
        std::unique_ptr<File> file = OpenStandardOutput();
        if (!file) return nullptr;
        File& inner = *file;
        return std::make_unique<TrackedFile>(inner, std::move(file), outputSize_);
      }
      // The container's header is written last, at its start: it is put
      // together in a scratch file and copied out whole.
      scratch_ = CreateScratchFile();
      if (!scratch_) return nullptr;
      return std::make_unique<TrackedFile>(*scratch_, nullptr, outputSize_);
    }
  }
  return nullptr;
}

bool ConversionFiles::SameFile(const std::string&, const std::string&) {
  return input_.kind == Endpoint::Kind::File && output_.kind == Endpoint::Kind::File &&
         files_.SameFile(input_.path, output_.path);
}

std::string ConversionFiles::Finish() {
  const char* const createFailure =
      restore_ ? message::kCreateDestination : message::kCreateContainer;
  if (output_.kind == Endpoint::Kind::File) {
    switch (files_.Commit()) {
      case AtomicOutputFileSystem::CommitResult::Done: return {};
      case AtomicOutputFileSystem::CommitResult::Exists: return ExistsMessage(output_.path);
      case AtomicOutputFileSystem::CommitResult::Failed: return WithReason(createFailure);
    }
  }
  if (!scratch_) return {};
  ClearFailureReason();
  const std::unique_ptr<File> out = OpenStandardOutput();
  if (!out || !scratch_->Seek(0, SeekFrom::Start)) return WithReason(message::kWriteContainer);
  std::vector<std::uint8_t> buffer(1u << 18);
  for (;;) {
    const std::size_t got = scratch_->Read(buffer.data(), buffer.size());
    if (got == 0) break;
    if (!out->Write(buffer.data(), got)) return WithReason(message::kWriteContainer);
  }
  if (!LastFailureReason().empty() || !out->Close()) return WithReason(message::kWriteContainer);
  scratch_.reset();
  return {};
}

}  // namespace lzw::cli
