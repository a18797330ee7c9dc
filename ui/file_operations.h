// The converter dialog's two file operations: compress the selected file
// into a container beside it, and restore a container to the file it holds.
// They are the core's Compress and Restore (container/compress.h,
// container/restore.h) on files opened by path, with the dialog's naming
// rules and its one message.
//
// Each takes its path from services.GetSelectedPath(), reports progress
// through SetProgressRange and SetProgressPosition, and ends with exactly one
// ShowMessage: "Done!", or the text of the first failure. What it opened or
// allocated is released before it returns. The output is created or
// truncated in place, as the converter always has: after a failure it stays
// on disk with what was written until then.
#ifndef LZWCONV_UI_FILE_OPERATIONS_H
#define LZWCONV_UI_FILE_OPERATIONS_H

#include "container/operations.h"
#include "container/file_system.h"
#include "platform/native_files.h"
#include "ui/dialog_services.h"

namespace lzw {

// Compresses the selected file into the file named ContainerPathFor(path),
// created or truncated. Sets the range 0 to the source's size and, after each
// chunk, the position to the bytes covered so far.
//
// Failures: "Source file not found" (cannot be opened: missing, unreadable,
// not a regular file), "Error creating LZW file" (also for a container name
// that leads to the source itself), and those of Compress.
void CompressFile(DialogServices& services, FileSystem& files = NativeFileSystem(),
                  const CompressOptions& options = {});

// Restores the selected container to the file named RestoredPathFor(path),
// created or truncated once the container's header and table have passed
// their checks. Sets the range 0 to the chunk count and, after each chunk (a
// failing one too, after its message), the position to the chunks done.
//
// Failures: "LZW file not found", "Error creating destination file" (also
// for a path without ".", or a destination that is the container itself),
// and those of Restore.
void RestoreFile(DialogServices& services, FileSystem& files = NativeFileSystem(),
                 const RestoreOptions& options = {});

}  // namespace lzw

#endif  // LZWCONV_UI_FILE_OPERATIONS_H
