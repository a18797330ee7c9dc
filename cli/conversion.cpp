/*
 * Opens the input of a conversion, restores the containers joined in it, and delivers the output
 * to a file, a device, standard output or nowhere. OpenInput decides whether the input can be used
 * as a file or must be streamed, and RestoreEach follows that choice, writing the contents of
 * successive containers through one JoinedOutput. ConversionOutput::Create hands out the file to
 * write, wrapped so that its length is counted. A conversion that succeeded still needs Finish,
 * which commits a named file or copies a scratch file to its destination.
 */
#include "cli/conversion.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "cli/console_progress.h"
#include "container/format/format.h"
#include "container/format/names.h"
#include "container/streaming.h"
#include "container/outcome.h"
#include "platform/scratch_file.h"
#include "platform/standard_streams.h"

namespace lzw::cli {
namespace {

// Standard input held in memory at most, to be converted as a file.
constexpr std::size_t kHeldInput = std::size_t{16} << 20;

// Hands every call on to a file, owned or not, and keeps the highest offset
// written, which is the output's length.
class TrackedFile final : public File {
 public:
  // `owned` is null when someone else keeps `file` alive. `length` is the caller's counter and
  // must outlive this object.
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
      // Takes the maximum because a writer may go back: after 1000 bytes, a seek to 0 and a write
      // of 10, at_ is 10 but the length stays 1000. Failed writes are not counted.
      length_ = std::max(length_, at_);
    }
    return ok;
  }
  bool Seek(std::int64_t offset, SeekFrom from) override {
    if (!file_.Seek(offset, from)) return false;
    // Asks the file for its position instead of computing it, since the offset may be relative to
    // the current position or the end.
    const std::int64_t at = file_.Tell();
    at_ = at < 0 ? 0 : static_cast<std::uint64_t>(at);
    return true;
  }
  std::int64_t Tell() override { return file_.Tell(); }
  bool WritesOnAnyThread() const override { return file_.WritesOnAnyThread(); }
  // A scratch file stays open for Finish, which copies it on.
  bool Close() override { return owned_ ? owned_->Close() : true; }
  std::error_code LastError() const override { return file_.LastError(); }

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

std::string FailureLine(Failure failure, std::error_code reason) {
  return Outcome(failure, reason).Describe();
}

// Whether the two bytes at `bytes` are a container's magic.
bool BeginsContainer(const std::uint8_t* bytes) {
  // The magic is stored with its low byte first.
  return bytes[0] == (kContainerMagic & 0xFF) && bytes[1] == (kContainerMagic >> 8);
}

}  // namespace

// Gives a null file with a reason on failure, so callers must check `file` before the other
// fields. The magic is looked for only when restoring. Metadata is filled in only for a named
// file.
OpenedInput OpenInput(const Endpoint& input, bool restore) {
  OpenedInput opened;
  const char magic[] = {static_cast<char>(kContainerMagic & 0xFF),
                        static_cast<char>(kContainerMagic >> 8)};
  // Whether a file that can seek begins like a container; it is left at
  // its start.
  const auto looksLikeContainer = [](File& file) {
    std::uint8_t first[2] = {};
    const bool read = file.Read(first, sizeof first) == sizeof first;
    // The check has moved the position past the magic; the conversion must see those bytes again.
    file.Seek(0, SeekFrom::Start);
    return read && BeginsContainer(first);
  };
  if (input.kind == Endpoint::Kind::File) {
    FileMetadata read;
    opened.file = OpenForReading(input.place, opened.reason, &read);
    if (opened.file) {
      opened.metadata = read;
      if (restore) opened.beginsLikeContainer = looksLikeContainer(*opened.file);
    }
    return opened;
  }
  bool seekable = false;
  opened.file = OpenStandardInput(opened.reason, &seekable);
  if (!opened.file) return opened;
  // Standard input redirected from a file can be used as it is, without being held in memory.
  if (seekable) {
    if (restore) opened.beginsLikeContainer = looksLikeContainer(*opened.file);
    return opened;
  }
  bool whole = false;
  bool begins = false;
  // Reads ahead up to 16 MiB. An input that ends within that is then treated as a file; a longer
  // one is marked as streamed. The magic is passed with an explicit size because the array has no
  // terminating zero.
  opened.file = HoldStream(std::move(opened.file), kHeldInput, whole, opened.reason,
                           restore ? std::string_view(magic, sizeof magic) : std::string_view(),
                           &begins);
  // The stream did open, so a null file here means that reading failed; OpenFailure words the two
  // cases differently.
  opened.readFailed = opened.file == nullptr;
  opened.streamed = !whole;
  opened.beginsLikeContainer = restore && begins;
  return opened;
}

Outcome OpenFailure(const OpenedInput& opened, bool restore) {
  const Failure failure = opened.readFailed
                              ? (restore ? Failure::ReadContainer : Failure::ReadSource)
                              : (restore ? Failure::ContainerNotFound : Failure::SourceNotFound);
  return {failure, opened.reason};
}

// Leaves the file at its start. Gives 0 when the length cannot be found, which a caller cannot
// tell from an empty file.
std::uint64_t LengthOf(File& file) {
  if (!file.Seek(0, SeekFrom::End)) return 0;
  const std::int64_t length = file.Tell();
  file.Seek(0, SeekFrom::Start);
  return length < 0 ? 0 : static_cast<std::uint64_t>(length);
}

// Opens the real output on the first call only. Later calls give a new wrapper on the same open
// file, so the next container's bytes follow the last one's, and their `mode` has no effect. The
// wrappers own nothing, so closing one leaves the output open until JoinedOutput::Close.
std::unique_ptr<File> JoinedOutput::Create(OpenMode mode, std::error_code& reason) {
  if (!file_) file_ = output_.Create(mode, reason);
  if (!file_) return nullptr;
  return std::make_unique<TrackedFile>(*file_, nullptr, written_);
}

Outcome JoinedOutput::Close() {
  // Having created no output counts as success.
  if (!file_ || file_->Close()) return {};
  return {Failure::WriteDestination, file_->LastError()};
}

namespace {

// A file seen from byte `base` on, as if that were its start.
class FileFrom final : public File {
 public:
  FileFrom(File& file, std::int64_t base) : file_(file), base_(base) {}
  std::size_t Read(void* data, std::size_t size) override { return file_.Read(data, size); }
  bool Write(const void* data, std::size_t size) override { return file_.Write(data, size); }
  bool Seek(std::int64_t offset, SeekFrom from) override {
    // Only offsets from the start need shifting: with a base of 500, a seek to 20 goes to byte
    // 520, and Tell then gives 20.
    return file_.Seek(from == SeekFrom::Start ? base_ + offset : offset, from);
  }
  std::size_t ReadAt(void* data, std::size_t size, std::int64_t offset,
                     std::error_code& error) override {
    return file_.ReadAt(data, size, base_ + offset, error);
  }
  bool ReadsAtOffsetsConcurrently() const override { return file_.ReadsAtOffsetsConcurrently(); }
  std::int64_t Tell() override {
    const std::int64_t at = file_.Tell();
    // A negative position is an error and is passed on unshifted.
    return at < 0 ? at : at - base_;
  }
  // The input is shared with the containers that follow, so it stays open.
  bool Close() override { return true; }
  std::error_code LastError() const override { return file_.LastError(); }

 private:
  File& file_;
  std::int64_t base_;
};

// Walks the containers by position: restores the one at `base`, works out where it ends, and goes
// on if another magic stands there. Stops at the first failure.
Outcome RestoreEachFile(File& input, OutputTarget& output, ProgressSink& progress,
                        const RestoreOptions& options, bool& trailing) {
  const std::uint64_t length = LengthOf(input);
  std::uint64_t base = 0;
  for (;;) {
    HeaderBytes bytes{};
    std::error_code ignored;
    // A header cut short leaves the rest of `bytes` zero; Restore then reads the input itself and
    // gives the outcome.
    const bool headed = input.ReadAt(bytes.data(), bytes.size(), static_cast<std::int64_t>(base),
                                     ignored) == bytes.size();
    const ContainerHeader header = DecodeHeader(bytes.data());
    std::uint8_t next[2] = {};
    // A container of no chunks, followed by another.
    if (base > 0 || headed) {
      const std::uint64_t end = base + kHeaderSize;
      if (headed && header.Magic == kContainerMagic && header.ChunkCount == 0 &&
          length >= end + 2 && input.ReadAt(next, 2, static_cast<std::int64_t>(end), ignored) == 2 &&
          BeginsContainer(next)) {
        std::error_code reason;
        // Creates the output although there is nothing to write, so that it exists even if no
        // container holds data. Then steps over the header alone, ignoring the table offset it
        // states.
        const std::unique_ptr<File> empty = output.Create(OpenMode::Write, reason);
        if (!empty) return {Failure::CreateDestination, reason};
        base = end;
        continue;
      }
    }
    FileFrom member(input, static_cast<std::int64_t>(base));
    // Finding the length or restoring the previous container has left the position elsewhere.
    if (!member.Seek(0, SeekFrom::Start)) return {Failure::ReadContainer, input.LastError()};
    const Outcome outcome = Restore(member, output, progress, options);
    if (!outcome.Ok()) return outcome;
    // Where the container ends: past its table, and never before its
    // header's end (a container of no chunks may say its table is anywhere).
    const std::uint64_t end =
        base + std::max<std::uint64_t>(kHeaderSize, std::uint64_t{header.TableOffset} +
                                                        std::uint64_t{header.ChunkCount} * kEntrySize);
    // The sum is made in 64 bits, so a large table offset or chunk count cannot wrap it. A table
    // at 1000 with 10 entries ends at base + 1000 + 10 * kEntrySize; if that is the input's
    // length, all is done.
    if (end >= length) return {};
    if (length < end + 2 || input.ReadAt(next, 2, static_cast<std::int64_t>(end), ignored) != 2 ||
        !BeginsContainer(next)) {
      // A single leftover byte, or two that are not the magic, do not fail the restore; the caller
      // learns of them through this flag.
      trailing = true;
      return {};
    }
    base = end;
  }
}

}  // namespace

// Restores a seekable input by offsets and a streamed one by passing surplus bytes from one
// container to the next. `trailing` is set when bytes that begin no container follow the last one.
Outcome RestoreEach(File& input, bool streamed, OutputTarget& output, ProgressSink& progress,
                    const RestoreOptions& options, bool& trailing) {
  trailing = false;
  JoinedOutput joined(output);
  Outcome outcome;
  if (!streamed) {
    outcome = RestoreEachFile(input, joined, progress, options, trailing);
  } else {
    PushbackStream stream(input);
    for (;;) {
      std::vector<std::uint8_t> rest;
      outcome = RestoreStream(stream, joined, progress, &rest);
      // An empty `rest` after a success means the stream ended with the container's table.
      if (!outcome.Ok() || rest.empty()) break;
      if (rest.size() < 2 || !BeginsContainer(rest.data())) {
        trailing = true;
        break;
      }
      // What was read past the table begins the next container.
      stream.Unread(std::move(rest));
    }
  }
  // Closed after a failure too, but the earlier failure is the one reported.
  const Outcome closed = joined.Close();
  return outcome.Ok() ? closed : outcome;
}

std::optional<std::string> RestoredName(const std::string& path) {
  std::optional<std::string> name = RestoredPathFor(path);
  // A name that is empty or ends in a slash names no file, so it is refused like a path with no
  // restored name.
  if (name && (name->empty() || name->back() == '/')) return std::nullopt;
  return name;
}

std::string ExistsMessage(const std::string& output) {
  return Printable(output) + " already exists; not overwritten (use -f to overwrite)";
}

ConversionOutput::ConversionOutput(Endpoint output, const Endpoint& input, bool restore,
                                   bool replace, std::optional<FileMetadata> metadata)
    : output_(std::move(output)), restore_(restore) {
  // `input_` and `file_` stay empty for other kinds of endpoint; Create and Finish test for that.
  if (input.kind == Endpoint::Kind::File) input_ = input.place;
  if (output_.kind == Endpoint::Kind::File) file_.emplace(output_.place, replace, metadata);
}

// The file returned counts into `size_`, so this object must outlive it. A null result is a
// failure, with or without a reason.
std::unique_ptr<File> ConversionOutput::Create(OpenMode mode, std::error_code& reason) {
  size_ = 0;
  switch (output_.kind) {
    case Endpoint::Kind::Nothing: {
      // Counted all the same, for the sizes that -v prints.
      auto discard = std::make_unique<DiscardFile>();
      File& inner = *discard;
      return std::make_unique<TrackedFile>(inner, std::move(discard), size_);
    }
    case Endpoint::Kind::File: {
      // Replacing the input's own name (the same path, or a hard link to
      // it) would lose the input; a symbolic link there is only replaced.
      if (input_ && IsSameFile(*input_, output_.place)) return nullptr;
      std::unique_ptr<File> file = file_->Create(mode, reason);
      if (!file) return nullptr;
      File& inner = *file;
      return std::make_unique<TrackedFile>(inner, std::move(file), size_);
    }
    case Endpoint::Kind::Device:
    case Endpoint::Kind::Standard: {
      const bool device = output_.kind == Endpoint::Kind::Device;
      // This mode needs no going back to the start, so a device or a pipe can be written directly.
      if (mode == OpenMode::Write) {
        std::unique_ptr<File> file =
            device ? OpenDeviceForWriting(output_.path, reason) : OpenStandardOutput(reason);
        if (!file) return nullptr;
        File& inner = *file;
        return std::make_unique<TrackedFile>(inner, std::move(file), size_);
      }
      // The container's header is written last, at its start: straight
      // into standard output where it can go back over what it wrote,
      // otherwise put together in a scratch file and copied out whole.
      if (std::unique_ptr<File> file = device ? nullptr : OpenStandardOutputInPlace(reason)) {
        File& inner = *file;
        return std::make_unique<TrackedFile>(inner, std::move(file), size_);
      }
      // A null file without a reason only means that standard output cannot be written in place,
      // and the scratch file is used. For a device nothing has touched `reason`, so it must come
      // in clear.
      if (reason) return nullptr;
      // Set before the scratch file is created, so that Describe names the folder even when the
      // creation fails.
      heldInScratch_ = true;
      scratch_ = CreateScratchFile(reason);
      if (!scratch_) return nullptr;
      return std::make_unique<TrackedFile>(*scratch_, nullptr, size_);
    }
  }
  return nullptr;
}

std::string ConversionOutput::Describe(const Outcome& outcome) const {
  const bool there = outcome.failure == Failure::CreateContainer ||
                     outcome.failure == Failure::WriteContainer;
  // The folder is named only when creating or writing the container failed there; failures to read
  // the source keep their usual text.
  if (!heldInScratch_ || !there) return outcome.Describe();
  std::string line = MessageOf(outcome.failure);
  line += " (";
  if (outcome.reason) {
    line += outcome.reason.message();
    line += ", ";
  }
  line += "in " + ScratchFolder() +
          ", where a container bound for a pipe or a device is put together)";
  return line;
}

// Gives an empty string once the output is in place, else the message to print. Call it only after
// the conversion has succeeded, since it publishes whatever was written.
std::string ConversionOutput::Finish() {
  const Failure createFailure = restore_ ? Failure::CreateDestination : Failure::CreateContainer;
  if (file_) {
    std::error_code reason;
    switch (file_->Commit(reason)) {
      case AtomicOutput::CommitResult::Done: return {};
      case AtomicOutput::CommitResult::Exists: return ExistsMessage(output_.path);
      case AtomicOutput::CommitResult::Failed: return FailureLine(createFailure, reason);
    }
  }
  // No scratch file means that the bytes already went straight to their destination, or were
  // discarded.
  if (!scratch_) return {};
  std::error_code reason;
  const std::unique_ptr<File> out = output_.kind == Endpoint::Kind::Device
                                        ? OpenDeviceForWriting(output_.path, reason)
                                        : OpenStandardOutput(reason);
  if (!out) return FailureLine(Failure::WriteContainer, reason);
  // The header was written last, at the start, so the position must go back to 0 before copying.
  if (!scratch_->Seek(0, SeekFrom::Start)) {
    return FailureLine(Failure::WriteContainer, scratch_->LastError());
  }
  std::vector<std::uint8_t> buffer(1u << 18);
  for (;;) {
    const std::size_t got = scratch_->Read(buffer.data(), buffer.size());
    if (got == 0) break;
    if (!out->Write(buffer.data(), got)) return FailureLine(Failure::WriteContainer, out->LastError());
  }
  // Read gives 0 both at the end and on an error; without this test a copy cut short would pass as
  // complete.
  if (scratch_->LastError()) return FailureLine(Failure::WriteContainer, scratch_->LastError());
  // A write error can surface as late as the close, so its result decides too.
  if (!out->Close()) return FailureLine(Failure::WriteContainer, out->LastError());
  // Released only after a complete copy; another call would then find nothing to copy.
  scratch_.reset();
  return {};
}

}  // namespace lzw::cli
