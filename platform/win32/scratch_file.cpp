#include "platform/scratch_file.h"

#include <cerrno>
#include <cstdio>

#include "platform/stdio_file.h"

namespace lzw {

std::unique_ptr<File> CreateScratchFile(std::error_code& reason) {
  std::FILE* stream = std::tmpfile();
  if (!stream) {
    reason = platform::ReasonOf(errno);
    return nullptr;
  }
  return std::make_unique<platform::StdioFile>(stream);
}

}  // namespace lzw
