// The C library's allocator, where it can be tuned.
#include "platform/process.h"

#include <cstdlib>  // says whether this is the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lzw {

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  // The heap grows and shrinks by 4 MiB more than it must: a conversion's
  // buffers (its codec state, its read and write buffers) fit in that pad.
  mallopt(M_TOP_PAD, 4 << 20);
#endif
}

}  // namespace lzw
