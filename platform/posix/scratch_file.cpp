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

std::unique_ptr<File> CreateScratchFile(std::error_code& reason) {
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  path += "/lzwconv-XXXXXX";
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
