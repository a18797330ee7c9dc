// The list of temporary outputs that a signal handler removes, and their
// names. Portable; RemovePath is the system's own.
#ifndef LZWCONV_PLATFORM_TEMPORARY_FILES_H
#define LZWCONV_PLATFORM_TEMPORARY_FILES_H

#include <string>

namespace lzw::platform {

// Registers `path` for removal by RemoveTemporaryFiles; returns its slot,
// or -1 when every slot is taken (the temporary is then removed only by its
// owner).
int RegisterTemporary(const std::string& path);
// Takes the path of `slot` off the list (nothing for -1).
void ForgetTemporary(int slot);
// Removes every file on the list. Safe to call from a signal handler.
void RemoveTemporaryFiles() noexcept;

// Six characters that make a name unlikely to be taken; each call differs.
std::string RandomSuffix();

// Removes the file `path` (not a folder); 0 on success. Safe to call from a
// signal handler. One per system.
int RemovePath(const char* path) noexcept;

}  // namespace lzw::platform

#endif  // LZWCONV_PLATFORM_TEMPORARY_FILES_H
