/*
 * Turns a dictionary entry back into an empty string.
 */
#include "codec/dictionary.h"

#include <cstdint>
#include <vector>

namespace lzw {

void ClearEntry(DictEntry& entry) {
  // Swapping with a temporary frees the memory; clear() would keep the capacity.
  std::vector<std::uint8_t>().swap(entry.Data);
  entry.Length = 0;
}

}  // namespace lzw
