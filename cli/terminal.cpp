/*
 * Finds the width for output on standard error and cleans up when a signal ends the program.
 * SetBarShown keeps an atomic flag that the handler reads to decide whether a line needs erasing
 * before it removes the temporary files.
 */
#include "cli/terminal.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "container/native_file_system.h"

#ifdef _WIN32
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace lzw::cli {
namespace {

std::atomic<bool> gBarShown{false};
constexpr char kEraseLine[] = "\r\033[K";

extern "C" void OnSignal(int signal) {
  if (gBarShown.load()) {
#ifdef _WIN32
    _write(2, kEraseLine, sizeof kEraseLine - 1);
#else
    [[maybe_unused]] const auto written = ::write(2, kEraseLine, sizeof kEraseLine - 1);
#endif
  }
  RemoveTemporaryFiles();
  // With the default action back, raising the signal again ends the process by it, so the parent
  // sees the true cause.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

int TerminalColumns() {
#ifndef _WIN32
  struct winsize size {};
  if (::ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
  if (const char* columns = std::getenv("COLUMNS")) {
    const int value = std::atoi(columns);
    if (value > 0) return value;
  }
  return 80;
}

void InstallSignalCleanup() {
#ifdef _WIN32
  for (const int signal : {SIGINT, SIGTERM, SIGBREAK}) std::signal(signal, OnSignal);
#else
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  // Blocking all four while the handler runs keeps a second signal from interrupting the cleanup;
  // the raised one takes effect when the handler returns.
  for (const int signal : signals) sigaddset(&action.sa_mask, signal);
  for (const int signal : signals) {
    struct sigaction old {};
    // A signal ignored when the program was started (nohup) stays ignored.
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
#endif
}

void SetBarShown(bool shown) { gBarShown.store(shown); }

}  // namespace lzw::cli
