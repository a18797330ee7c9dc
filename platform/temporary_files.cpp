/*
 * Keeps a fixed table of atomic pointers to the temporaries that a signal handler must remove.
 * RegisterTemporary builds a whole record and swaps it into an empty slot, ForgetTemporary takes
 * it out and frees it, and RemoveTemporaryFiles walks the table without locks or allocation.
 * RandomSuffix stands apart and makes name endings.
 */
#include "platform/temporary_files.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace lzw::platform {
namespace {

// Enough for the outputs of one conversion at a time, with room to spare.
constexpr std::size_t kTemporarySlots = 8;
// What a slot points to, made whole before it is published: the handler
// reads it through the one pointer.
struct Temporary {
  int folder;
  char* name;
};
std::array<std::atomic<Temporary*>, kTemporarySlots> gTemporaries{};

void Release(Temporary* temporary) {
  if (temporary == nullptr) return;
  delete[] temporary->name;
  delete temporary;
}

}  // namespace

int RegisterTemporary(int folder, const std::string& name) {
  // The name has an owner until the record exists, so that it is not leaked if allocating the
  // record throws.
  std::unique_ptr<char[]> text(new char[name.size() + 1]);
  name.copy(text.get(), name.size());
  text[name.size()] = '\0';
  auto* copy = new Temporary{folder, text.get()};
  text.release();
  for (std::size_t slot = 0; slot < kTemporarySlots; ++slot) {
    Temporary* expected = nullptr;
    // The exchange succeeds only on a null slot, so two threads cannot claim the same one.
    if (gTemporaries[slot].compare_exchange_strong(expected, copy)) return static_cast<int>(slot);
  }
  Release(copy);
  return -1;
}

void ForgetTemporary(int slot) {
  if (slot < 0) return;
  // The slot is emptied before the record is freed, so a handler that starts later finds null
  // there.
  Release(gTemporaries[static_cast<std::size_t>(slot)].exchange(nullptr));
}

void RemoveTemporaryFiles() noexcept {
  for (std::atomic<Temporary*>& slot : gTemporaries) {
    // The records stay in their slots, since freeing memory is not safe in a signal handler.
    if (const Temporary* temporary = slot.load()) RemoveIn(temporary->folder, temporary->name);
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
    // The divisor is 62, which leaves out the terminating null: a remainder of 2 picks 'c'.
    suffix += kLetters[x % (sizeof kLetters - 1)];
  }
  return suffix;
}

}  // namespace lzw::platform
