// How UsableProcessors reads a control group's CPU quota.
#ifndef LZWCONV_PLATFORM_POSIX_PROCESSORS_H
#define LZWCONV_PLATFORM_POSIX_PROCESSORS_H

#include <istream>

namespace lzw::posix {

// The processors that a cgroup v2 cpu.max allows ("QUOTA PERIOD" in
// microseconds, or "max PERIOD" for no quota), rounded up to whole
// processors; 0 when it sets no quota or cannot be read.
unsigned QuotaProcessors(std::istream& cpuMax);

}  // namespace lzw::posix

#endif  // LZWCONV_PLATFORM_POSIX_PROCESSORS_H
