// The standard streams' descriptors and the terminal.
#include <io.h>
#include <sys/stat.h>

#include "platform/system.h"

namespace lzw {

bool IsTerminal(StandardStream stream) { return _isatty(static_cast<int>(stream)) != 0; }

namespace platform {

int StandardDescriptor(StandardStream stream) { return _dup(static_cast<int>(stream)); }

// The console's redirections give no sure way to tell an appending one:
// a container for standard output is always put together elsewhere first.
bool CanRewrite(int, const char*&) { return false; }

bool IsRegularDescriptor(int fd) {
  struct _stat64 info {};
  return _fstat64(fd, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
}

// A console's width is not asked for: the bar takes $COLUMNS or 80.
int SystemTerminalColumns() { return 0; }

}  // namespace platform
}  // namespace lzw
