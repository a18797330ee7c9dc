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
  // Setting the pad stops the C library from raising its threshold for
  // mapping a block of its own as blocks are freed, so that every buffer of
  // 128 KiB or more (the encoder's table, the read and write buffers) would
  // be mapped and unmapped, and its pages cleared, for each file. Those
  // come from the heap, and stay there for the next file.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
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
