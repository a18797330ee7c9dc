#include "platform/signals.h"

#include <atomic>
#include <csignal>

#include "platform/system.h"
#include "platform/temporary_files.h"

namespace lzw {
namespace {

std::atomic<bool> gLineToErase{false};
constexpr char kEraseLine[] = "\r\033[K";

extern "C" void OnSignal(int signal) {
  if (gLineToErase.load()) platform::WriteToStandardError(kEraseLine, sizeof kEraseLine - 1);
  platform::RemoveTemporaryFiles();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void InstallSignalCleanup() { platform::InstallHandlers(OnSignal); }

void SetLineToErase(bool pending) { gLineToErase.store(pending); }

}  // namespace lzw
