/*
 * Cleans up when a signal ends the program: the handler reads the line state that SetLineToErase
 * keeps in two atomics, erases a pending line, removes the registered temporaries and raises the
 * signal again.
 */
#include "platform/signals.h"

#include <atomic>
#include <csignal>

#include "platform/system.h"
#include "platform/temporary_files.h"

namespace lzw {
namespace {

std::atomic<bool> gLineToErase{false};
std::atomic<int> gBlankColumns{0};
constexpr char kEraseLine[] = "\r\033[K";
constexpr int kMostBlanks = 512;
char gBlanks[kMostBlanks + 2];  // "\r", then spaces

void EraseLine() {
  const int columns = gBlankColumns.load();
  if (columns <= 0) {
    platform::WriteToStandardError(kEraseLine, sizeof kEraseLine - 1);
    return;
  }
  const int count = columns < kMostBlanks ? columns : kMostBlanks;
  gBlanks[0] = '\r';
  for (int i = 1; i <= count; ++i) gBlanks[i] = ' ';
  gBlanks[count + 1] = '\r';
  platform::WriteToStandardError(gBlanks, static_cast<std::size_t>(count) + 2);
}

extern "C" void OnSignal(int signal) {
  if (gLineToErase.load()) EraseLine();
  platform::RemoveTemporaryFiles();
  // With the default action back, the raised signal ends the process, rather than running this
  // handler again.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void InstallSignalCleanup() { platform::InstallHandlers(OnSignal); }

void SetLineToErase(bool pending, int blankColumns) {
  // The width is stored before the flag, so a handler that sees the flag set does not pair it with
  // an older width.
  gBlankColumns.store(blankColumns);
  gLineToErase.store(pending);
}

}  // namespace lzw
