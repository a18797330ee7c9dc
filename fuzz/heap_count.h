// The heap's live bytes and their peak, counted by replacing the global
// allocator, so that a fuzzer can hold an operation to a bound on memory
// whatever its input. Included by exactly one file of a fuzzer's program.
#ifndef LZWCONV_FUZZ_HEAP_COUNT_H
#define LZWCONV_FUZZ_HEAP_COUNT_H

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::int64_t> gLive{0};
std::atomic<std::int64_t> gPeak{0};

// Counted by the size that malloc gives a block, so that blocks that came
// from elsewhere (libFuzzer's own) can be freed here too.
void* Allocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  const auto grown = static_cast<std::int64_t>(malloc_usable_size(block));
  const std::int64_t live = gLive.fetch_add(grown) + grown;
  std::int64_t peak = gPeak.load();
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
  return block;
}
void Free(void* p) noexcept {
  if (p == nullptr) return;
  gLive.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
// The forms that do not throw too, so that every block that the plain
// delete may see came from malloc here.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

#endif  // LZWCONV_FUZZ_HEAP_COUNT_H
