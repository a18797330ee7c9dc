#include "platform/atomic_output.h"

#include <cerrno>

#include "container/outcome.h"
#include "platform/system.h"
#include "platform/temporary_files.h"

namespace lzw {

struct AtomicOutput::Pending {
  Place final;  // the final name, in the folder held open
  Place temporary;
  int slot = -1;
  int fd = -1;  // a second descriptor of the temporary, for the metadata
};

AtomicOutput::AtomicOutput(std::string path, bool replace, std::optional<FileMetadata> metadata)
    : AtomicOutput(Place::AtPath(std::move(path)), replace, metadata) {}

AtomicOutput::AtomicOutput(Place place, bool replace, std::optional<FileMetadata> metadata)
    : place_(std::move(place)), replace_(replace), metadata_(metadata) {}

AtomicOutput::~AtomicOutput() { Discard(); }

std::unique_ptr<File> AtomicOutput::Create(OpenMode, std::error_code& reason) {
  Discard();
  // What is at the final name now: a folder, a device or a FIFO is never
  // replaced, and without `replace_` nothing is.
  const platform::NameHolds holds = platform::WhatIsAt(place_, reason);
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

  // The output's folder is held open from here on: the temporary is made,
  // renamed and removed in the folder that was there now, even if its path
  // leads elsewhere by then (a folder moved, and a link put in its place).
  auto pending = std::make_unique<Pending>();
  pending->final = place_;
  if (!place_.folder) {
    const std::size_t cut = platform::FolderEnd(place_.name);
    pending->final.folder = Folder::Open(place_.name.substr(0, cut), reason);
    if (!pending->final.folder) return nullptr;
    pending->final.name = place_.name.substr(cut);
  }
  const std::string& name = pending->final.name;
  // Short enough to fit beside a final name of the longest length.
  std::string stem = ".";
  stem.append(name, 0, 100);
  stem += '.';
  pending->temporary.folder = pending->final.folder;
  // What the handler that removes temporaries is given: the name in the
  // held folder, or, where folders are held by path, the path.
  const int folderFd = pending->final.folder->Descriptor();
  int fd = -1;
  int error = 0;
  platform::WithCleanupSignalsHeld([&] {
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      pending->temporary.name = stem + platform::RandomSuffix();
      fd = platform::CreateExclusively(pending->temporary);
      error = fd < 0 ? errno : 0;
      if (error != EEXIST) break;
    }
    if (fd >= 0) {
      pending->slot = platform::RegisterTemporary(
          folderFd, folderFd >= 0 ? pending->temporary.name : pending->temporary.Path());
    }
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
    const Place& temporary = pending_->temporary;
    const int folderFd = temporary.folder ? temporary.folder->Descriptor() : -1;
    platform::RemoveIn(folderFd, (folderFd >= 0 ? temporary.name : temporary.Path()).c_str());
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
    switch (platform::RenameOver(out.temporary, out.final, replace_, reason)) {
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
