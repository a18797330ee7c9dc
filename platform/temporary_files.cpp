#include "platform/temporary_files.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace lzw::platform {
namespace {

// Enough for the outputs of one conversion at a time, with room to spare.
constexpr std::size_t kTemporarySlots = 8;
std::array<std::atomic<char*>, kTemporarySlots> gTemporaries{};

}  // namespace

int RegisterTemporary(const std::string& path) {
  char* copy = new char[path.size() + 1];
  path.copy(copy, path.size());
  copy[path.size()] = '\0';
  for (std::size_t slot = 0; slot < kTemporarySlots; ++slot) {
    char* expected = nullptr;
    if (gTemporaries[slot].compare_exchange_strong(expected, copy)) return static_cast<int>(slot);
  }
  delete[] copy;
  return -1;
}

void ForgetTemporary(int slot) {
  if (slot < 0) return;
  delete[] gTemporaries[static_cast<std::size_t>(slot)].exchange(nullptr);
}

void RemoveTemporaryFiles() noexcept {
  for (std::atomic<char*>& slot : gTemporaries) {
    if (const char* path = slot.load()) RemovePath(path);
  }
}

std::string RandomSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t x = static_cast<std::uint64_t>(
                        std::chrono::steady_clock::now().time_since_epoch().count()) ^
                    (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^
                    reinterpret_cast<std::uintptr_t>(&x);
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    suffix += kLetters[x % (sizeof kLetters - 1)];
  }
  return suffix;
}

}  // namespace lzw::platform
