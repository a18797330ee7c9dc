// The signals that end the command line from outside: Ctrl+C, Ctrl+Break
// and termination. Their handler runs on a thread of its own, which no mask
// holds off; the list of temporaries it reads is atomic.
#include <io.h>

#include <csignal>

#include "platform/system.h"

namespace lzw::platform {

SignalMask HoldCleanupSignals() { return SignalMask{}; }
void RestoreSignals(const SignalMask&) {}

void WriteToStandardError(const char* data, std::size_t size) noexcept {
  _write(2, data, static_cast<unsigned>(size));
}

void InstallHandlers(void (*handler)(int)) {
  for (const int signal : {SIGINT, SIGTERM, SIGBREAK}) std::signal(signal, handler);
}

}  // namespace lzw::platform
