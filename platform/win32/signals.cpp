#include <io.h>

#include <atomic>
#include <csignal>

#include "platform/signals.h"
#include "platform/temporary_files.h"

namespace lzw {
namespace {

std::atomic<bool> gLineToErase{false};
constexpr char kEraseLine[] = "\r\033[K";

extern "C" void OnSignal(int signal) {
  if (gLineToErase.load()) _write(2, kEraseLine, sizeof kEraseLine - 1);
  platform::RemoveTemporaryFiles();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void InstallSignalCleanup() {
  for (const int signal : {SIGINT, SIGTERM, SIGBREAK}) std::signal(signal, OnSignal);
}

void SetLineToErase(bool pending) { gLineToErase.store(pending); }

}  // namespace lzw
