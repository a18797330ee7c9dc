// The standard streams' descriptors and the terminal.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system.h"

namespace lzw {

bool IsTerminal(StandardStream stream) { return ::isatty(static_cast<int>(stream)) != 0; }

namespace platform {

int StandardDescriptor(StandardStream stream) {
  // The duplicate can be closed without closing the standard stream, and close-on-exec keeps it
  // from programs started later. It still shares the stream's file offset.
  return ::fcntl(static_cast<int>(stream), F_DUPFD_CLOEXEC, 0);
}

bool IsRegularDescriptor(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

bool CanRewrite(int fd, const char*& mode) {
  const int flags = ::fcntl(fd, F_GETFL);
  // With O_APPEND each write lands at the end of the file whatever the seek, so nothing earlier
  // could be written over.
  if (flags < 0 || (flags & O_APPEND) != 0 || !IsRegularDescriptor(fd) ||
      ::lseek(fd, 0, SEEK_CUR) < 0) {
    return false;
  }
  mode = (flags & O_ACCMODE) == O_RDWR ? "r+b" : "wb";
  return true;
}

int SystemTerminalColumns() {
  struct winsize size {};
  return ::ioctl(2, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace platform
}  // namespace lzw
