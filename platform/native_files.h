// The operating system's files, for the faces: opened by path, the
// processors the process may run on, and the metadata an output copies
// from its input. Implemented once per system, in posix/ and win32/; nothing
// outside this folder includes a system header for files.
#ifndef LZWCONV_PLATFORM_NATIVE_FILES_H
#define LZWCONV_PLATFORM_NATIVE_FILES_H

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "container/file_system.h"
#include "platform/folders.h"

namespace lzw {

// The system's files by path, as the converter dialog uses them: Read opens
// an existing regular file; Write and Update create or truncate the file in
// place (see FileSystem::Open). The reasons of failed calls are kept by each
// file (File::LastError).
FileSystem& NativeFileSystem();

// What an output copies from its input: the permission bits, the owner and
// group, and the access and modification times.
struct FileMetadata {
  std::uint32_t mode = 0;  // permission bits, set-id bits included
  std::int64_t owner = -1;
  std::int64_t group = -1;
  std::int64_t accessSeconds = 0;
  std::int64_t accessNanoseconds = 0;
  std::int64_t modifySeconds = 0;
  std::int64_t modifyNanoseconds = 0;
};

// Opens an existing regular file for reading, without waiting on a FIFO; a
// folder, FIFO, device or socket is refused (std::errc::is_a_directory, or
// FileError::NotRegularFile). Null with `reason` set on failure. With
// `metadata`, also fills it in from the open file.
std::unique_ptr<File> OpenForReading(const std::string& path, std::error_code& reason,
                                     FileMetadata* metadata = nullptr);
// The same at a place; in a held folder a link is refused
// (std::errc::too_many_symbolic_link_levels), not followed.
std::unique_ptr<File> OpenForReading(const Place& place, std::error_code& reason,
                                     FileMetadata* metadata = nullptr);

// True when `output`, not followed if it is a link, is the very file that
// `input` leads to (the same path, or a hard link): writing an output there
// would take the input's own name. False when either is missing.
bool IsSameFile(const std::string& input, const std::string& output);
// The same at places; an input in a held folder is not followed either.
bool IsSameFile(const Place& input, const Place& output);

// Whether `path`, links followed, is a character device (/dev/null, a
// terminal, NUL on Windows).
bool IsCharacterDevice(const std::string& path);

// Opens `path` for writing as it is, created if it is not there: for a
// device. Null with `reason` set on failure.
std::unique_ptr<File> OpenDeviceForWriting(const std::string& path, std::error_code& reason);

// Whether something is at `place` (a link not followed). A name that
// cannot even be looked up (too long, say) counts as nothing there: the
// operation that uses it meets its own failure.
bool Exists(const Place& place);
// Whether `place` holds a regular file: followed if it is a link at a
// path, not in a held folder.
bool IsRegularFile(const Place& place);

// The processors that this process may run on, as nproc counts them: those
// of its affinity mask, no more than its control group's CPU quota allows
// (rounded up); at least 1.
unsigned UsableProcessors();

}  // namespace lzw

#endif  // LZWCONV_PLATFORM_NATIVE_FILES_H
