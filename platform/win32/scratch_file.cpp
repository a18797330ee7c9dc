#include "platform/scratch_file.h"

#include <cerrno>
#include <cstdio>

#include "platform/win32/native_file.h"

namespace lzw {

std::unique_ptr<File> CreateScratchFile(std::error_code& reason) {
  std::FILE* stream = std::tmpfile();
  if (!stream) {
    reason = win32::ReasonOf(errno);
    return nullptr;
  }
  return std::make_unique<win32::NativeFile>(stream);
}

}  // namespace lzw
