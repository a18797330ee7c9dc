// UsableProcessors: the affinity mask, then the control group's CPU quota.
#include <sched.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

#include "platform/native_files.h"
#include "platform/posix/processors.h"

namespace lzw {

unsigned posix::QuotaProcessors(std::istream& cpuMax) {
  std::string quota;
  long long period = 0;
  if (!(cpuMax >> quota >> period) || quota == "max" || period <= 0) return 0;
  try {
    const long long value = std::stoll(quota);
    if (value <= 0) return 0;
    return static_cast<unsigned>(std::max(1LL, (value + period - 1) / period));
  } catch (const std::exception&) {
    return 0;
  }
}

namespace {

// The processors in the affinity mask; 0 when it cannot be read.
unsigned AffinityProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return static_cast<unsigned>(CPU_COUNT(&set));
}


// The least quota of the process's cgroup v2 and of the groups above it.
unsigned CgroupProcessors() {
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  std::string path;
  while (std::getline(groups, line)) {
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  }
  if (path.empty() || path[0] != '/') return 0;
  unsigned least = 0;
  for (;;) {
    const std::string folder = "/sys/fs/cgroup" + (path == "/" ? std::string() : path);
    std::ifstream cpuMax(folder + "/cpu.max");
    const unsigned quota = posix::QuotaProcessors(cpuMax);
    if (quota != 0) least = least == 0 ? quota : std::min(least, quota);
    if (path == "/" || path.empty()) break;
    const std::size_t cut = path.rfind('/');
    path = cut == 0 ? "/" : path.substr(0, cut);
  }
  return least;
}

}  // namespace

unsigned UsableProcessors() {
  unsigned processors = AffinityProcessors();
  if (processors == 0) processors = std::thread::hardware_concurrency();
  const unsigned quota = CgroupProcessors();
  if (quota != 0) processors = processors == 0 ? quota : std::min(processors, quota);
  return std::max(1u, processors);
}

}  // namespace lzw
