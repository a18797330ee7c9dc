// What each system provides to the portable part of the platform layer:
// opening and creating files, what a name holds, renaming over a name,
// metadata, descriptors, the terminal and the signals. One definition per
// system, in posix/ or win32/; callers never test which system it is.
#ifndef LZWCONV_PLATFORM_SYSTEM_H
#define LZWCONV_PLATFORM_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "platform/folders.h"
#include "platform/native_files.h"
#include "platform/standard_streams.h"
#include "platform/stdio_file.h"

namespace lzw::platform {

// A binary stream over a descriptor that it owns; null (the descriptor
// closed) if none can be had. A descriptor of -1 fails with errno's reason.
std::unique_ptr<StdioFile> FileOver(int fd, const char* mode, std::error_code& reason);

// Opens an existing regular file for reading, without waiting on a FIFO,
// and fills `metadata` in when given. In a held folder, a link is refused
// (std::errc::too_many_symbolic_link_levels).
std::unique_ptr<StdioFile> OpenRegularForReading(const Place& place, std::error_code& reason,
                                                 FileMetadata* metadata);

// Creates or truncates a file for writing ("wb") or for reading and writing
// ("w+b", `update`), never waiting on a FIFO; "w+b" refuses a FIFO or socket.
std::unique_ptr<StdioFile> OpenForWriting(const std::string& path, bool update,
                                          std::error_code& reason);

// True when `a` and `b`, links followed, are one and the same file.
bool SameFileFollowed(const std::string& a, const std::string& b);

// Creates a new file exclusively, for reading and writing, readable and
// writable by its owner only: fails on an existing name, a link included.
// A descriptor, or -1 with errno set.
int CreateExclusively(const Place& place);
// Another descriptor of the same open file, or -1 with errno set.
int DuplicateDescriptor(int fd);
// False with errno set if it could not be closed cleanly.
bool CloseDescriptor(int fd);

// What a name holds, a link not followed.
enum class NameHolds { Nothing, File, Folder, Other };
// Nothing also when the name cannot be looked up for another reason than
// its absence; then `reason` is set.
NameHolds WhatIsAt(const Place& place, std::error_code& reason);

// Where the folder part of `path` ends: just past its last separator, 0 for
// a bare name.
std::size_t FolderEnd(const std::string& path);

// Gives the open file `fd` the metadata of an input (see AtomicOutput), or,
// without one, the permissions a new file gets. What the process may not
// set is left as it is.
void ApplyMetadata(int fd, const std::optional<FileMetadata>& metadata);

enum class Renamed { Done, Exists, Failed };
// Renames `from` over `to`, both in the same folder: replacing what is
// there when `replace`, otherwise failing with Exists when something is.
Renamed RenameOver(const Place& from, const Place& to, bool replace, std::error_code& reason);

// The signal mask of a thread, as it was before HoldCleanupSignals.
struct SignalMask {
  alignas(8) unsigned char bytes[256];
};
// Holds off the signals that remove the temporaries, and returns the mask
// before; nothing on a system whose handlers cannot come between two calls
// of the same thread.
SignalMask HoldCleanupSignals();
void RestoreSignals(const SignalMask& before);

// Runs `work` with the cleanup signals held off, so that a handler never
// sees a temporary half created and registered, or half renamed and
// forgotten.
template <typename Work>
void WithCleanupSignalsHeld(Work work) {
  const SignalMask before = HoldCleanupSignals();
  try {
    work();
  } catch (...) {
    RestoreSignals(before);
    throw;
  }
  RestoreSignals(before);
}

// A new descriptor of the standard stream.
int StandardDescriptor(StandardStream stream);
bool IsRegularDescriptor(int fd);
// Whether writes to `fd` can go back over what was written: a regular file
// that can seek, not opened to append. The mode for fdopen in `mode` ("wb",
// or "r+b" when the descriptor may also be read).
bool CanRewrite(int fd, const char*& mode);
// The terminal's width on standard error as the system tells it; 0 when it
// does not.
int SystemTerminalColumns();
// Writes `size` bytes to standard error. Safe in a signal handler.
void WriteToStandardError(const char* data, std::size_t size) noexcept;
// Installs `handler` for each signal that ends a program from outside,
// but for one that was ignored when the program started.
void InstallHandlers(void (*handler)(int));

}  // namespace lzw::platform

#endif  // LZWCONV_PLATFORM_SYSTEM_H
