// Scratch files: anonymous temporary files that nothing else can see.
#ifndef LZWCONV_PLATFORM_SCRATCH_FILE_H
#define LZWCONV_PLATFORM_SCRATCH_FILE_H

#include <memory>
#include <string>
#include <system_error>

#include "container/file_system.h"

namespace lzw {

// A new empty file for reading and writing, in $TMPDIR (else /tmp; on
// Windows the system's temporary folder), gone when closed, even if the
// process is killed. Null with `reason` set on failure.
std::unique_ptr<File> CreateScratchFile(std::error_code& reason);

// The folder that scratch files are made in, for messages.
std::string ScratchFolder();

}  // namespace lzw

#endif  // LZWCONV_PLATFORM_SCRATCH_FILE_H
