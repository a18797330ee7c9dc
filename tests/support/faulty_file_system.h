// A FileSystem decorator that makes a chosen call fail: the k-th call, counted
// from 1 over every open, read (Read or ReadAt), write, seek, tell and close
// of every file, in the order they happen (or, when persistent, the k-th and
// every call after it, as a disk that has died). Every call is logged with
// the path it was made on, so a test can tell which file the failure hit.
//
// Or, with a FileFault, only the calls on one file are counted and failed:
// the n-th call on it (once, or it and every later call on that file). Such
// a fault falls on the same call however the calls on different files
// interleave, as they do when the reading and the writing run apart.
//
// How each call fails: Open returns null; Read and ReadAt return 0 without
// reading; Write stores the first half of its bytes and returns false, as a
// disk that fills up part way; Seek returns false without moving; Tell
// returns -1; Close closes the file and returns false.
#ifndef LZWCONV_TESTS_FAULTY_FILE_SYSTEM_H
#define LZWCONV_TESTS_FAULTY_FILE_SYSTEM_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "container/file_system.h"

namespace lzw::testing {

enum class FsCall { Open, Read, Write, Seek, Tell, Close };
std::ostream& operator<<(std::ostream& out, FsCall call);

struct FileFault {
  std::string path;
  int failAt = 0;  // counted from 1 over the calls on `path` alone
  bool persistent = false;
};

struct FsCallRecord {
  FsCall call;
  std::string path;
  bool failed = false;
  // For a failed Read: bytes that were left to read at that point, -1 when
  // unknown. A read that fails with nothing left loses nothing.
  std::int64_t unread = -1;
};
std::ostream& operator<<(std::ostream& out, const FsCallRecord& record);

class FaultyFileSystem final : public FileSystem {
 public:
  // failAt 0: no call fails; the log then shows what a normal run does.
  explicit FaultyFileSystem(FileSystem& inner, int failAt = 0, bool persistent = false)
      : inner_(inner), failAt_(failAt), persistent_(persistent) {}
  FaultyFileSystem(FileSystem& inner, FileFault fault)
      : inner_(inner), failAt_(fault.failAt), persistent_(fault.persistent),
        faultPath_(std::move(fault.path)) {}

  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override;
  // Not one of the calls that fail: passed on as it is.
  bool SameFile(const std::string& a, const std::string& b) override {
    return inner_.SameFile(a, b);
  }

  int Calls() const;
  // Calls made on `path`.
  int CallsOn(const std::string& path) const;
  std::vector<FsCallRecord> Log() const;
  // The first call that was made to fail, if any.
  std::optional<FsCallRecord> FirstFailure() const;
  // Files opened and not yet closed or destroyed.
  int OpenHandles() const;

 private:
  class FaultyFile;
  // Counts a call and says whether it fails.
  bool Count(FsCall call, const std::string& path, std::int64_t unread = -1);

  FileSystem& inner_;
  const int failAt_;
  const bool persistent_;
  const std::string faultPath_;  // empty: every call counts
  mutable std::mutex mutex_;
  int calls_ = 0;
  int faultPathCalls_ = 0;
  int openHandles_ = 0;
  std::vector<FsCallRecord> log_;
};

}  // namespace lzw::testing

#endif  // LZWCONV_TESTS_FAULTY_FILE_SYSTEM_H
