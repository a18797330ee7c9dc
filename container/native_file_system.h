// What the operating system's files offer the command line beyond the seam:
// the reason a call failed, outputs that appear whole or not at all, and the
// standard streams as files. The converter window uses none of it: it keeps
// NativeFileSystem(), which overwrites in place.
#ifndef LZWCONV_CONTAINER_NATIVE_FILE_SYSTEM_H
#define LZWCONV_CONTAINER_NATIVE_FILE_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "container/failure_reason.h"  // the reason each failed call notes
#include "container/file_system.h"

namespace lzw {

// A file system whose outputs are written under a temporary name in the
// output's folder, created exclusively and never through a link, and that
// take the final name only on Commit. Until then nothing under the final
// name changes; Discard, the destructor, and RemoveTemporaryFiles (from a
// signal handler) remove the temporary. Reads go to the native files.
// One output at a time; not thread-safe.
class AtomicOutputFileSystem final : public FileSystem {
 public:
  // `replace`: Commit may replace an existing file (or link) of the final
  // name; without it Commit leaves one alone. `copyMetadata`: the output
  // gets the permission bits (without set-id bits), the owner and group
  // where the process may set them, and the access and modification times
  // of the last file opened for reading.
  AtomicOutputFileSystem(bool replace, bool copyMetadata);
  ~AtomicOutputFileSystem() override;
  AtomicOutputFileSystem(const AtomicOutputFileSystem&) = delete;
  AtomicOutputFileSystem& operator=(const AtomicOutputFileSystem&) = delete;

  // Write and Update refuse a final name that is a directory, or anything
  // but a regular file or a link; without `replace`, also one that exists.
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override;
  // True when `output`, not followed if it is a link, is the file `source`
  // leads to: replacing it would take the source's own name (the same path,
  // or a hard link). A symbolic link at `output` is only replaced.
  bool SameFile(const std::string& source, const std::string& output) override;

  enum class CommitResult { Done, Exists, Failed };
  // Gives the pending output its metadata and renames it over its final
  // name. Exists: `replace` is off and something took that name meanwhile;
  // Failed: LastFailureReason() says why. Either way the temporary is gone.
  CommitResult Commit();
  // Removes the pending output, if any.
  void Discard();

 private:
  struct Pending;
  bool replace_;
  bool copyMetadata_;
  std::unique_ptr<Pending> pending_;
  struct SourceMetadata;
  std::unique_ptr<SourceMetadata> source_;
};

// Removes every temporary output that has not been committed or discarded.
// Safe to call from a signal handler.
void RemoveTemporaryFiles() noexcept;

// Standard input as a file that can seek: itself when it is a regular file
// (offsets counted from where it stood), otherwise a copy of it in an
// anonymous temporary file that nothing can see and that goes when closed,
// even if the process is killed. The copy takes at most `limit` bytes; when
// `headerSize` bytes are in, `limitForHeader(header)`, if given, may lower
// it. Clears the failure reason first; null on a failed read or write,
// with LastFailureReason() set.
using HeaderLimit = std::uint64_t (*)(const std::uint8_t* header);
std::unique_ptr<File> OpenStandardInput(std::uint64_t limit, std::size_t headerSize = 0,
                                        HeaderLimit limitForHeader = nullptr);
// Standard output, written front to back; it cannot seek.
std::unique_ptr<File> OpenStandardOutput();
// An anonymous temporary file for reading and writing, gone when closed.
std::unique_ptr<File> CreateScratchFile();

enum class StandardStream { Input = 0, Output = 1, Error = 2 };
bool IsTerminal(StandardStream stream);

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_NATIVE_FILE_SYSTEM_H
