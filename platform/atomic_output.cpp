#include "platform/atomic_output.h"

#include <cerrno>

#include "container/outcome.h"
#include "platform/system.h"
#include "platform/temporary_files.h"

namespace lzw {

struct AtomicOutput::Pending {
  std::string temporaryPath;
  int slot = -1;
  int fd = -1;  // a second descriptor of the temporary, for the metadata
};

AtomicOutput::AtomicOutput(std::string path, bool replace, std::optional<FileMetadata> metadata)
    : path_(std::move(path)), replace_(replace), metadata_(metadata) {}

AtomicOutput::~AtomicOutput() { Discard(); }

std::unique_ptr<File> AtomicOutput::Create(OpenMode, std::error_code& reason) {
  Discard();
  // What is at the final name now: a folder, a device or a FIFO is never
  // replaced, and without `replace_` nothing is.
  const platform::NameHolds holds = platform::WhatIsAt(path_, reason);
  if (reason) return nullptr;
  switch (holds) {
    case platform::NameHolds::Nothing: break;
    case platform::NameHolds::File:
      if (replace_) break;
      reason = std::make_error_code(std::errc::file_exists);
      return nullptr;
    case platform::NameHolds::Folder:
      reason = std::make_error_code(std::errc::is_a_directory);
      return nullptr;
    case platform::NameHolds::Other:
      reason = make_error_code(FileError::NotRegularFile);
      return nullptr;
  }

  const std::size_t cut = platform::FolderEnd(path_);
  // Short enough to fit beside a final name of the longest length.
  const std::string stem = path_.substr(0, cut) + "." + path_.substr(cut, 100) + ".";
  auto pending = std::make_unique<Pending>();
  int fd = -1;
  int error = 0;
  platform::WithCleanupSignalsHeld([&] {
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      pending->temporaryPath = stem + platform::RandomSuffix();
      fd = platform::CreateExclusively(pending->temporaryPath);
      error = fd < 0 ? errno : 0;
      if (error != EEXIST) break;
    }
    if (fd >= 0) pending->slot = platform::RegisterTemporary(pending->temporaryPath);
  });
  if (fd < 0) {
    reason = platform::ReasonOf(error);
    return nullptr;
  }
  pending->fd = platform::DuplicateDescriptor(fd);
  const int duplicateError = errno;
  std::unique_ptr<platform::StdioFile> file = platform::FileOver(fd, "w+b", reason);
  pending_ = std::move(pending);
  if (!file || pending_->fd < 0) {
    if (pending_->fd < 0) reason = platform::ReasonOf(duplicateError);
    Discard();
    return nullptr;
  }
  return file;
}

void AtomicOutput::Discard() {
  if (!pending_) return;
  if (pending_->fd >= 0) platform::CloseDescriptor(pending_->fd);
  platform::WithCleanupSignalsHeld([&] {
    platform::RemovePath(pending_->temporaryPath.c_str());
    platform::ForgetTemporary(pending_->slot);
  });
  pending_.reset();
}

AtomicOutput::CommitResult AtomicOutput::Commit(std::error_code& reason) {
  if (!pending_) {
    reason = std::make_error_code(std::errc::no_such_file_or_directory);
    return CommitResult::Failed;
  }
  Pending& out = *pending_;
  // The metadata comes last, after every write, so that the times stay.
  platform::ApplyMetadata(out.fd, metadata_);
  const bool closed = platform::CloseDescriptor(out.fd);
  out.fd = -1;
  if (!closed) {
    reason = platform::ReasonOf(errno);
    Discard();
    return CommitResult::Failed;
  }

  CommitResult result = CommitResult::Done;
  platform::WithCleanupSignalsHeld([&] {
    switch (platform::RenameOver(out.temporaryPath, path_, replace_, reason)) {
      case platform::Renamed::Done:
        platform::ForgetTemporary(out.slot);
        pending_.reset();
        break;
      case platform::Renamed::Exists: result = CommitResult::Exists; break;
      case platform::Renamed::Failed: result = CommitResult::Failed; break;
    }
  });
  if (result != CommitResult::Done) Discard();
  return result;
}

}  // namespace lzw
