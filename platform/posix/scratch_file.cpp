/*
 * Makes a uniquely named file in the folder from ScratchFolder and unlinks it at once, so that its
 * storage lasts only while a descriptor is open on it.
 */
#include "platform/scratch_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/system.h"

namespace lzw {

std::string ScratchFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

std::unique_ptr<File> CreateScratchFile(std::error_code& reason) {
  std::string path = ScratchFolder();
  path += "/lzwconv-XXXXXX";
  // mkostemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    reason = platform::ReasonOf(errno);
    return nullptr;
  }
  ::unlink(name.data());  // from now on only this descriptor reaches it
  return platform::FileOver(fd, "w+b", reason);
}

}  // namespace lzw
