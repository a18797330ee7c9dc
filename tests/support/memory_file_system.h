// A file system held in memory, for fuzzers and tests that must never touch
// the disk. Files are byte vectors keyed by path; paths listed in
// `otherKinds` stand for directories, FIFOs or devices and cannot be opened
// for reading. It counts open handles, so a caller can check that an
// operation closed everything it opened.
//
// Two faults tied to file positions rather than to calls, so that they fall
// on the same bytes however the caller splits its reads and writes: a read of
// a file opened for reading that would take the byte at `failReadAt` comes
// back short just before it, and a file opened for writing (or updating)
// takes writes up to `writeLimit` bytes and fails every write that would pass
// it.
#ifndef LZWCONV_TESTS_MEMORY_FILE_SYSTEM_H
#define LZWCONV_TESTS_MEMORY_FILE_SYSTEM_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "container/file_system.h"

namespace lzw::testing {

class MemoryFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::set<std::string> otherKinds;
  int openHandles = 0;
  int opens = 0;
  std::int64_t failReadAt = -1;
  std::int64_t writeLimit = -1;
  // Whether files opened for reading say that ReadAt may be called on
  // several threads at once (it may); off, a caller must read them on one.
  bool concurrentReads = true;
  // Whether files say that they may be written on another thread than the
  // one that opened them (they may).
  bool writesOnAnyThread = true;

  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override {
    if (otherKinds.count(path) != 0) return nullptr;
    auto found = files.find(path);
    if (mode == OpenMode::Read) {
      if (found == files.end()) return nullptr;
    } else {
      if (path.empty()) return nullptr;
      found = files.insert_or_assign(path, std::vector<std::uint8_t>{}).first;
    }
    ++openHandles;
    ++opens;
    return std::make_unique<MemoryFile>(*this, found->second, mode != OpenMode::Write,
                                        mode != OpenMode::Read);
  }

 private:
  class MemoryFile final : public File {
   public:
    MemoryFile(MemoryFileSystem& owner, std::vector<std::uint8_t>& data, bool readable,
               bool writable)
        : owner_(owner), data_(data), readable_(readable), writable_(writable) {}
    ~MemoryFile() override { Close(); }

    std::size_t Read(void* to, std::size_t size) override {
      if (closed_ || !readable_ || position_ >= data_.size()) return 0;
      std::size_t n = std::min(size, data_.size() - position_);
      const std::int64_t failAt = owner_.failReadAt;
      if (!writable_ && failAt >= static_cast<std::int64_t>(position_) &&
          failAt < static_cast<std::int64_t>(position_ + n)) {
        n = static_cast<std::size_t>(failAt) - position_;
      }
      if (n > 0) std::memcpy(to, data_.data() + position_, n);
      position_ += n;
      return n;
    }
    // Reads only the bytes, never the position: safe on several threads
    // as long as nothing writes to the file meanwhile.
    std::size_t ReadAt(void* to, std::size_t size, std::int64_t offset,
                       std::error_code&) override {
      if (closed_ || !readable_ || offset < 0 ||
          static_cast<std::uint64_t>(offset) >= data_.size()) {
        return 0;
      }
      const auto at = static_cast<std::size_t>(offset);
      std::size_t n = std::min(size, data_.size() - at);
      const std::int64_t failAt = owner_.failReadAt;
      if (!writable_ && failAt >= offset && failAt < static_cast<std::int64_t>(at + n)) {
        n = static_cast<std::size_t>(failAt) - at;
      }
      if (n > 0) std::memcpy(to, data_.data() + at, n);
      return n;
    }
    bool ReadsAtOffsetsConcurrently() const override {
      return !writable_ && owner_.concurrentReads;
    }
    bool WritesOnAnyThread() const override { return owner_.writesOnAnyThread; }
    bool Write(const void* from, std::size_t size) override {
      if (closed_ || !writable_) return false;
      if (owner_.writeLimit >= 0 &&
          static_cast<std::int64_t>(position_ + size) > owner_.writeLimit) {
        return false;
      }
      if (data_.size() < position_ + size) data_.resize(position_ + size);
      if (size > 0) std::memcpy(data_.data() + position_, from, size);
      position_ += size;
      return true;
    }
    bool Seek(std::int64_t offset, SeekFrom from) override {
      if (closed_) return false;
      const std::int64_t base =
          from == SeekFrom::Start ? 0 : static_cast<std::int64_t>(data_.size());
      if (base + offset < 0) return false;
      position_ = static_cast<std::size_t>(base + offset);
      return true;
    }
    std::int64_t Tell() override {
      return closed_ ? -1 : static_cast<std::int64_t>(position_);
    }
    bool Close() override {
      if (!closed_) {
        closed_ = true;
        --owner_.openHandles;
      }
      return true;
    }

   private:
    MemoryFileSystem& owner_;
    std::vector<std::uint8_t>& data_;
    bool readable_;
    bool writable_;
    bool closed_ = false;
    std::size_t position_ = 0;
  };
};

}  // namespace lzw::testing

#endif  // LZWCONV_TESTS_MEMORY_FILE_SYSTEM_H
