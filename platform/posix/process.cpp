// The C library's allocator, where it can be tuned.
#include "platform/process.h"

#include <cstdlib>  // says whether this is the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
#endif

namespace lzw {

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  // The heap grows and shrinks by 4 MiB more than it must: a conversion's
  // buffers (its codec state, its read and write buffers) fit in that pad.
  mallopt(M_TOP_PAD, 4 << 20);
#endif
}

void UseSmallThreadStacks() {
#if defined(__GLIBC__)
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) != 0) return;
  pthread_attr_setstacksize(&attributes, std::size_t{2} << 20);
  pthread_setattr_default_np(&attributes);
  pthread_attr_destroy(&attributes);
#endif
}

}  // namespace lzw
