// The signals that end the command line from outside, or at a limit.
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "platform/system.h"

namespace lzw::platform {
namespace {

// The signals on which the temporaries are removed before the process ends:
// those sent from outside, and those of the limits on a file's size and on
// the processor's time (a SIGXFSZ ignored from the start is a failed write).
constexpr std::array<int, 6> kCleanupSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGXCPU};

sigset_t CleanupSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kCleanupSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

static_assert(sizeof(sigset_t) <= sizeof(SignalMask::bytes));

SignalMask HoldCleanupSignals() {
  const sigset_t set = CleanupSet();
  sigset_t old;
  ::sigprocmask(SIG_BLOCK, &set, &old);
  SignalMask before{};
  std::memcpy(before.bytes, &old, sizeof old);
  return before;
}

void RestoreSignals(const SignalMask& before) {
  sigset_t old;
  std::memcpy(&old, before.bytes, sizeof old);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void WriteToStandardError(const char* data, std::size_t size) noexcept {
  [[maybe_unused]] const auto written = ::write(2, data, size);
}

void InstallHandlers(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = CleanupSet();
  for (const int signal : kCleanupSignals) {
    struct sigaction old {};
    // A signal ignored when the program was started (nohup) stays ignored.
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace lzw::platform
