/*
 * Creates scratch files with tmpfile, which the C runtime deletes when they are closed, and names
 * the temporary folder, falling back to a phrase that is not a usable path.
 */
#include "platform/scratch_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/stdio_file.h"

namespace lzw {

std::string ScratchFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  return error ? std::string("the temporary folder") : folder.string();
}

std::unique_ptr<File> CreateScratchFile(std::error_code& reason) {
  std::FILE* stream = std::tmpfile();
  if (!stream) {
    reason = platform::ReasonOf(errno);
    return nullptr;
  }
  return std::make_unique<platform::StdioFile>(stream);
}

}  // namespace lzw
