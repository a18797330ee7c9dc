// Outputs that appear whole or not at all: written under a temporary name in
// the output's folder, created anew and never through a link, and renamed
// over the final name only by Commit. Until then nothing under the final
// name changes; Discard, the destructor, and a signal that ends the process
// (InstallSignalCleanup) remove the temporary.
#ifndef LZWCONV_PLATFORM_ATOMIC_OUTPUT_H
#define LZWCONV_PLATFORM_ATOMIC_OUTPUT_H

#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "container/operations.h"
#include "platform/folders.h"
#include "platform/native_files.h"

namespace lzw {

// One output at a time; not thread-safe. The file that Create returns may
// be written on any thread.
class AtomicOutput final : public OutputTarget {
 public:
  // `replace`: Commit may replace an existing file (or link) of the final
  // name; without it Commit leaves one alone. `metadata`, when given, is
  // what the output gets: the permission bits (without set-id bits), the
  // owner and group where the process may set them, and the times.
  // Without it the output gets the permissions a new file gets.
  AtomicOutput(std::string path, bool replace, std::optional<FileMetadata> metadata);
  // An output at `place`: in a held folder, the temporary is made in, and
  // renamed or removed in, that very folder.
  AtomicOutput(Place place, bool replace, std::optional<FileMetadata> metadata);
  ~AtomicOutput() override;
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  // Refuses a final name that is a folder, or anything but a regular file
  // or a link; without `replace`, also one that exists. The temporary is
  // always opened for reading and writing, whatever `mode` asks.
  std::unique_ptr<File> Create(OpenMode mode, std::error_code& reason) override;

  enum class CommitResult { Done, Exists, Failed };
  // Gives the pending output its metadata and renames it over its final
  // name. Exists: `replace` is off and something took that name meanwhile;
  // Failed: `reason` says why. Either way the temporary is gone.
  CommitResult Commit(std::error_code& reason);
  // Removes the pending output, if any.
  void Discard();

  // The final name's path, for messages.
  std::string Path() const { return place_.Path(); }

 private:
  struct Pending;
  Place place_;
  bool replace_;
  std::optional<FileMetadata> metadata_;
  std::unique_ptr<Pending> pending_;
};

}  // namespace lzw

#endif  // LZWCONV_PLATFORM_ATOMIC_OUTPUT_H
