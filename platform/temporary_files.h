// The list of temporary outputs that a signal handler removes, and their
// names. Portable; RemoveIn is the system's own.
#ifndef LZWCONV_PLATFORM_TEMPORARY_FILES_H
#define LZWCONV_PLATFORM_TEMPORARY_FILES_H

#include <string>

namespace lzw::platform {

// Registers the file `name` in the folder of descriptor `folder` (-1: a
// path, from the working folder) for removal by RemoveTemporaryFiles;
// returns its slot, or -1 when every slot is taken (the temporary is then
// removed only by its owner). The folder must stay open while registered.
int RegisterTemporary(int folder, const std::string& name);
// Takes `slot` off the list (nothing for -1).
void ForgetTemporary(int slot);
// Removes every file on the list. Safe to call from a signal handler.
void RemoveTemporaryFiles() noexcept;

// Six characters that make a name unlikely to be taken; each call differs.
std::string RandomSuffix();

// Removes the file `name` (not a folder) of the folder of descriptor
// `folder`, or the path `name` for -1; 0 on success. Safe to call from a
// signal handler. One per system.
int RemoveIn(int folder, const char* name) noexcept;

}  // namespace lzw::platform

#endif  // LZWCONV_PLATFORM_TEMPORARY_FILES_H
