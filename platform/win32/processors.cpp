// UsableProcessors: the processors of the process's affinity mask.
#include <windows.h>

#include <algorithm>
#include <bitset>
#include <thread>

#include "platform/native_files.h"

namespace lzw {

unsigned UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace lzw
