/*
 * Puts one counter in front of another file system, which logs the calls that open or use files
 * and decides which fail. Open hands out a FaultyFile, whose operations ask Count before they
 * reach the inner file. Counters, log and handle count are shared by all open files under one
 * mutex, so the file system must outlive its files.
 */
#include "support/faulty_file_system.h"

#include <algorithm>
#include <filesystem>

namespace lzw::testing {

std::ostream& operator<<(std::ostream& out, FsCall call) {
  switch (call) {
    case FsCall::Open: return out << "open";
    case FsCall::Read: return out << "read";
    case FsCall::Write: return out << "write";
    case FsCall::Seek: return out << "seek";
    case FsCall::Tell: return out << "tell";
    case FsCall::Close: return out << "close";
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const FsCallRecord& record) {
  out << record.call << " " << record.path;
  if (record.failed) out << " (failed)";
  return out;
}

class FaultyFileSystem::FaultyFile final : public File {
 public:
  FaultyFile(FaultyFileSystem& owner, std::unique_ptr<File> inner, std::string path)
      : owner_(owner), inner_(std::move(inner)), path_(std::move(path)) {}
  ~FaultyFile() override { Release(); }

  std::size_t Read(void* data, std::size_t size) override {
    std::error_code error;
    const auto length = std::filesystem::file_size(path_, error);
    // Asks the inner file directly, so this lookup is neither logged nor counted as a Tell.
    const std::int64_t at = inner_->Tell();
    // With 100 bytes on disk and the position at 60, 40 are unread.
    const std::int64_t unread = error || at < 0 ? -1 : static_cast<std::int64_t>(length) - at;
    if (owner_.Count(FsCall::Read, path_, unread)) return 0;
    return inner_->Read(data, size);
  }
  // Counted as a read, and failing as one.
  std::size_t ReadAt(void* data, std::size_t size, std::int64_t offset,
                     std::error_code& reason) override {
    std::error_code error;
    const auto length = std::filesystem::file_size(path_, error);
    // An offset past the end gives 0, since a negative number would read as unknown.
    const std::int64_t unread = error ? -1 : std::max<std::int64_t>(
                                                 static_cast<std::int64_t>(length) - offset, 0);
    if (owner_.Count(FsCall::Read, path_, unread)) return 0;
    return inner_->ReadAt(data, size, offset, reason);
  }
  bool ReadsAtOffsetsConcurrently() const override {
    return inner_->ReadsAtOffsetsConcurrently();
  }
  bool WritesOnAnyThread() const override { return inner_->WritesOnAnyThread(); }
  bool Write(const void* data, std::size_t size) override {
    if (owner_.Count(FsCall::Write, path_)) {
      // The half is rounded down: of 5 bytes 2 are passed on, of 1 byte none.
      inner_->Write(data, size / 2);
      return false;
    }
    return inner_->Write(data, size);
  }
  bool Seek(std::int64_t offset, SeekFrom from) override {
    if (owner_.Count(FsCall::Seek, path_)) return false;
    return inner_->Seek(offset, from);
  }
  std::int64_t Tell() override {
    if (owner_.Count(FsCall::Tell, path_)) return -1;
    return inner_->Tell();
  }
  bool Close() override {
    if (closed_) return true;  // later calls do nothing, as the interface says
    const bool fail = owner_.Count(FsCall::Close, path_);
    // The inner file is closed even when this call is made to fail, so openHandles_ falls either
    // way.
    const bool ok = inner_->Close();
    Release();
    return ok && !fail;
  }

 private:
  // Lowers the handle count once per file: Close and the destructor both come here, and closed_
  // stops the second. A file destroyed without Close logs no close call.
  void Release() {
    if (closed_) return;
    closed_ = true;
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    --owner_.openHandles_;
  }

  FaultyFileSystem& owner_;
  std::unique_ptr<File> inner_;
  std::string path_;
  bool closed_ = false;
};

bool FaultyFileSystem::Count(FsCall call, const std::string& path, std::int64_t unread) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++calls_;
  int counted = calls_;
  // With failAt_ 2 and the fault on path a, calls on a, b, a give counted 1, 0, 2, so the third
  // fails. calls_ rises for b as well.
  if (!faultPath_.empty()) counted = path == faultPath_ ? ++faultPathCalls_ : 0;
  const bool fail =
      failAt_ > 0 && counted > 0 && (persistent_ ? counted >= failAt_ : counted == failAt_);
  log_.push_back(FsCallRecord{call, path, fail, unread});
  return fail;
}

std::unique_ptr<File> FaultyFileSystem::Open(const std::string& path, OpenMode mode) {
  if (Count(FsCall::Open, path)) return nullptr;
  std::unique_ptr<File> file = inner_.Open(path, mode);
  if (!file) return nullptr;
  // Locked only after Count has returned, as Count takes the same non-recursive mutex.
  std::lock_guard<std::mutex> lock(mutex_);
  ++openHandles_;
  return std::make_unique<FaultyFile>(*this, std::move(file), path);
}

int FaultyFileSystem::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

int FaultyFileSystem::CallsOn(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count_if(log_.begin(), log_.end(),
                                        [&](const FsCallRecord& r) { return r.path == path; }));
}

std::vector<FsCallRecord> FaultyFileSystem::Log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

std::optional<FsCallRecord> FaultyFileSystem::FirstFailure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Count appends under the lock that numbers the calls, so log order is call order.
  for (const FsCallRecord& record : log_) {
    if (record.failed) return record;
  }
  return std::nullopt;
}

int FaultyFileSystem::OpenHandles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return openHandles_;
}

}  // namespace lzw::testing
