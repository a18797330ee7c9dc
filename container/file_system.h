// The operations' only way to the files they convert: open files (File)
// with read, write, seek, tell and close behind an interface, so that tests
// can stand in files that fail on any call, and each face brings files of its
// own (the system's, a caller's callbacks, a browser's Blob). FileSystem opens
// files by path, for the converter dialog's operations.
#ifndef LZWCONV_CONTAINER_FILE_SYSTEM_H
#define LZWCONV_CONTAINER_FILE_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

namespace lzw {

enum class OpenMode {
  Read,    // "rb": an existing regular file, for reading
  Write,   // "wb": created or truncated, for writing
  Update,  // "w+b": created or truncated, for reading and writing
};

enum class SeekFrom { Start, End };

// One open file. Not thread-safe, but for ReadAt where the file says so.
// Destroying it closes it; call Close to learn whether everything written
// reached the file. A call that fails keeps its reason for LastError.
class File {
 public:
  virtual ~File() = default;
  // Reads up to `size` bytes; fewer at the end of the file or on an error.
  virtual std::size_t Read(void* data, std::size_t size) = 0;
  // Writes all `size` bytes; false if any of them could not be written.
  virtual bool Write(const void* data, std::size_t size) = 0;
  virtual bool Seek(std::int64_t offset, SeekFrom from) = 0;
  // Reads up to `size` bytes from `offset` on; fewer at the end of the file
  // or on an error. Where ReadsAtOffsetsConcurrently() is true, it leaves the
  // position alone and may be called from several threads at once, while
  // one thread goes on with the other calls. This default seeks and reads,
  // moving the position, and is for one thread only.
  // A read that fails sets `error` to its reason, not LastError, which
  // concurrent calls would share.
  virtual std::size_t ReadAt(void* data, std::size_t size, std::int64_t offset,
                             std::error_code& error) {
    const std::size_t got = Seek(offset, SeekFrom::Start) ? Read(data, size) : 0;
    if (got < size) error = LastError();
    return got;
  }
  virtual bool ReadsAtOffsetsConcurrently() const { return false; }
  // Whether Write may be called on a thread other than the one that opened
  // the file (never beside another call on it). False where every call must
  // come from the caller's thread, as calls into a caller's own code must.
  virtual bool WritesOnAnyThread() const { return false; }
  // The current position; -1 on an error.
  virtual std::int64_t Tell() = 0;
  // Closes the file; false if it could not be closed cleanly. Later calls
  // return true and do nothing.
  virtual bool Close() = 0;
  // Why the latest call that failed failed, in the system's terms; empty
  // when none did, or when its failure has no reason of the system's.
  virtual std::error_code LastError() const { return {}; }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens `path` (8-bit text, passed to the system as it is); null if it
  // cannot be opened. Read refuses anything but a regular file (a directory,
  // a FIFO, a device) without waiting on it. Write and Update never wait on a
  // FIFO either: one without a reader cannot be opened, and Update refuses
  // FIFOs and sockets, which cannot seek.
  virtual std::unique_ptr<File> Open(const std::string& path, OpenMode mode) = 0;
  // True when `a` and `b` name one and the same file (through a link, say),
  // so that creating one would truncate the other. False when either does not
  // exist, or when it cannot be told.
  virtual bool SameFile(const std::string& a, const std::string& b) {
    static_cast<void>(a);
    static_cast<void>(b);
    return false;
  }
};

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_FILE_SYSTEM_H
