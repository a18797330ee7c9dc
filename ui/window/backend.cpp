/*
 * Holds one unowned backend pointer for the whole process; Backend() throws while it is null.
 */
#include "ui/window/backend.h"

#include <stdexcept>

namespace ui {
namespace {
TBackend* installed = nullptr;
}  // namespace

TBackend& Backend() {
  if (installed == nullptr) throw std::logic_error("no window-system backend installed");
  return *installed;
}

void SetBackend(TBackend* backend) { installed = backend; }

std::chrono::milliseconds TBackend::Ticks() {
  // The epoch is arbitrary; only differences between readings mean anything.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace ui
