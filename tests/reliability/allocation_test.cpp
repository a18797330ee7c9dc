// Restoration never allocates from header or table values it has not checked
// against the file: a table or chunk that does not lie within the file is
// refused before anything of its size is asked for. The global allocator is
// replaced in this program to record the largest request.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "ui/file_operations.h"
#include "container/format/format.h"
#include "support/recording_services.h"
#include "support/scratch_dir.h"

namespace {
std::atomic<bool> gWatching{false};
std::atomic<std::size_t> gLargest{0};

void* Allocate(std::size_t size) {
  if (gWatching.load()) {
    std::size_t seen = gLargest.load();
    while (size > seen && !gLargest.compare_exchange_weak(seen, size)) {
    }
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace lzw {
namespace {

using testing::Bytes;

// Header plus a table of `entries`, with the given fields.
Bytes Container(std::uint32_t count, std::uint32_t tableOffset,
                const std::vector<ChunkEntry>& entries, std::size_t chunkBytes = 0) {
  Bytes out(kHeaderSize);
  const HeaderBytes header = EncodeHeader({kContainerMagic, count, tableOffset, 0});
  std::copy(header.begin(), header.end(), out.begin());
  out.resize(out.size() + chunkBytes, 0x80);
  for (const ChunkEntry& e : entries) {
    const EntryBytes bytes = EncodeEntry(e);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

TEST(AllocationTest, HostileSizesAreRefusedBeforeAllocation) {
  struct Case { const char* name; Bytes container; const char* message; };
  const Case cases[] = {
      {"count all ones", Container(0xFFFFFFFFu, 14, {{14, 0}}), message::kReadContainer},
      {"count whose table is 4 GiB", Container(0x1FFFFFFFu, 14, {{14, 0}}), message::kReadContainer},
      {"count whose table wraps", Container(0x20000000u, 14, {{14, 0}}), message::kReadContainer},
      {"chunk reaching 2 GiB past the end", Container(2, 30, {{14, 0}, {0x7FFFFFF0u, 1}}, 16), message::kReadContainer},
      {"chunk of nearly 4 GiB (offsets decreasing)", Container(2, 30, {{15, 0}, {14, 1}}, 16), message::kReadContainer},
      {"last chunk reaching back past the start", Container(1, 30, {{31, 0}}, 16), message::kReadContainer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    testing::WriteFile(dir / "h.lzw", c.container);
    testing::RecordingServices services(dir / "h.lzw");
    gLargest = 0;
    gWatching = true;
    RestoreFile(services);
    gWatching = false;
    EXPECT_EQ(services.Messages(), std::vector<std::string>{c.message});
    // The streams' own buffers are the largest thing a restore needs here.
    EXPECT_LT(gLargest.load(), std::size_t{64} << 20);
  }
}

}  // namespace
}  // namespace lzw
