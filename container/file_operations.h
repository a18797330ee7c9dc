// The two file operations: compress a file into a container beside it, and
// restore a container to the file it holds.
//
// Each takes its path from services.GetSelectedPath(), reports progress
// through SetProgressRange and SetProgressPosition, and ends with exactly one
// ShowMessage: "Done!", or the text of the first failure. What it opened or
// allocated is released before it returns; an output that was already being
// written stays on disk with what was written until the failure.
//
// Not thread-safe within one thread's codec state: a thread runs one
// operation at a time.
#ifndef LZWCONV_CONTAINER_FILE_OPERATIONS_H
#define LZWCONV_CONTAINER_FILE_OPERATIONS_H

#include <cstdint>
#include <string>

#include "container/dialog_services.h"
#include "container/file_system.h"

namespace lzw {

namespace message {
inline constexpr const char* kDone = "Done!";
inline constexpr const char* kOutOfMemory = "Out of memory";
// Compression.
inline constexpr const char* kSourceNotFound = "Source file not found";
inline constexpr const char* kCreateContainer = "Error creating LZW file";
inline constexpr const char* kWriteContainer = "Error writing LZW file";
inline constexpr const char* kReadSource = "Source file read error";
inline constexpr const char* kSourceTooLarge = "Source file too large";
inline constexpr const char* kContainerTooLarge = "LZW file too large";
// Restoration.
inline constexpr const char* kContainerNotFound = "LZW file not found";
inline constexpr const char* kReadContainer = "LZW file read error";
inline constexpr const char* kWrongFormat = "Wrong file format";
inline constexpr const char* kCreateDestination = "Error creating destination file";
inline constexpr const char* kWriteDestination = "Error writing destination file";
inline constexpr const char* kDecompress = "LZW decompress error";
}  // namespace message

struct CompressOptions {
  // Threads that encode (at most 64); 0 for one per hardware thread of the
  // machine, but no more than one per 2 MiB of the source. Whatever the
  // count, the container is the same to the byte, and so are the progress
  // calls, their order, the one message, and what is left on disk after a
  // failure: the source is read in the same reads, only earlier, and the
  // container gets the same writes. The services are called on the calling
  // thread only.
  unsigned Threads = 0;
  // Source bytes that each thread encodes from a guessed chunk start; 0 for
  // the default (2 MiB). Small values serve tests, which need the joins of
  // many segments on small sources.
  std::uint32_t SegmentLength = 0;
};

// Compresses the selected file into the file named ContainerPathFor(path),
// created or truncated. Sets the range 0 to the source's size and, after each
// chunk, the position to the bytes covered so far.
//
// Failures: "Source file not found" (cannot be opened: missing, unreadable,
// not a regular file), "Source file too large" (4 GiB or more; no container is
// created), "Error creating LZW file" (also for a container name that leads to
// the source itself), "Out of memory", "Error writing LZW file" (a write, seek
// or close failed), "Source file read error" (the source ended before its
// measured size), "LZW file too large" (the container would pass 4 GiB).
void CompressFile(DialogServices& services, FileSystem& files = NativeFileSystem(),
                  const CompressOptions& options = {});

// The thread count that CompressOptions{} stands for on a large source: the
// machine's hardware threads, at least 1.
unsigned DefaultCompressThreads();

struct RestoreOptions {
  // Threads that decode chunks (at most 64); 0 for one per hardware thread of
  // the machine, but no more than one per 1024 chunks of the container.
  // With more than one, chunks are decoded side by side, each thread with its
  // own codec state, and what the caller sees is exactly what one thread
  // gives: the same progress calls in the same order, the same one message,
  // the same destination file. The services are called on the calling thread
  // only.
  unsigned Threads = 0;
};

// Restores the selected container to the file named RestoredPathFor(path),
// created or truncated. Sets the range 0 to the chunk count and, after each
// chunk (a failing one too), the position to the chunks done.
//
// Failures: "LZW file not found", "LZW file read error" (a short header, a
// table or chunk not wholly within the file, a short read, or no chunks but
// bytes after the header: a compression that never finished), "Wrong file
// format", "Out of memory" (a chunk of length 0, or one that cannot be
// allocated), "Error creating destination file" (also for a path without ".",
// or a destination that is the container itself), "LZW decompress error" (a
// chunk's total differs from the table's), "Error writing destination file".
void RestoreFile(DialogServices& services, FileSystem& files = NativeFileSystem(),
                 const RestoreOptions& options = {});

// The thread count that RestoreOptions{} stands for: the machine's hardware
// threads, at least 1.
unsigned DefaultRestoreThreads();

// What the header and the table of a container say, for listing.
struct ContainerSummary {
  std::uint32_t ChunkCount = 0;
  std::uint32_t SourceSize = 0;
  std::int64_t FileSize = 0;
};

// Reads the header of the container at `path`. On failure returns false and
// sets `error` to the message RestoreFile would show for it.
bool ReadContainerSummary(const std::string& path, ContainerSummary& summary,
                          std::string& error, FileSystem& files = NativeFileSystem());

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_FILE_OPERATIONS_H
