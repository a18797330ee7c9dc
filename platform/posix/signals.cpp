#include <unistd.h>

#include <atomic>
#include <csignal>

#include "platform/posix/signal_list.h"
#include "platform/signals.h"
#include "platform/temporary_files.h"

namespace lzw {
namespace posix {

SignalBlock::SignalBlock() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kCleanupSignals) sigaddset(&set, signal);
  ::sigprocmask(SIG_BLOCK, &set, &old_);
}

SignalBlock::~SignalBlock() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace posix

namespace {

std::atomic<bool> gLineToErase{false};
constexpr char kEraseLine[] = "\r\033[K";

extern "C" void OnSignal(int signal) {
  if (gLineToErase.load()) {
    [[maybe_unused]] const auto written = ::write(2, kEraseLine, sizeof kEraseLine - 1);
  }
  platform::RemoveTemporaryFiles();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void InstallSignalCleanup() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : posix::kCleanupSignals) sigaddset(&action.sa_mask, signal);
  for (const int signal : posix::kCleanupSignals) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

void SetLineToErase(bool pending) { gLineToErase.store(pending); }

}  // namespace lzw
