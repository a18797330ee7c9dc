// Seeded test and benchmark inputs of a chosen kind, so that tests,
// benchmarks and fuzz seeds share data without shipping large files.
#ifndef LZWCONV_TESTS_SUPPORT_DATAGEN_H
#define LZWCONV_TESTS_SUPPORT_DATAGEN_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lzw::datagen {

enum class Kind {
  Text,    // words and punctuation in lines, like prose or a manual page
  Random,  // uniformly random bytes
  Run,     // one byte value repeated
  Words,   // short words of random letters from an 18-letter alphabet, in lines
};

std::string_view KindName(Kind kind);

// `size` bytes of the kind, the same for the same seed.
std::vector<std::uint8_t> Generate(Kind kind, std::size_t size, std::uint64_t seed = 1);

// `size` bytes (at most 65537) in which no pair of neighbouring bytes occurs
// twice: a prefix of a de Bruijn sequence of order 2 over all 256 byte values.
std::vector<std::uint8_t> DistinctPairs(std::size_t size);

}  // namespace lzw::datagen

#endif  // LZWCONV_TESTS_SUPPORT_DATAGEN_H
