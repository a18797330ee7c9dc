#include "support/datagen.h"

#include <array>
#include <cassert>

namespace lzw::datagen {
namespace {

class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint32_t Below(std::uint32_t bound) {
    return static_cast<std::uint32_t>((Next() >> 32) * bound >> 32);
  }

 private:
  std::uint64_t state_;
};

constexpr std::array<std::string_view, 64> kWords = {
    "the", "of", "and", "to", "a", "in", "is", "file", "that", "for", "it", "as",
    "with", "be", "on", "not", "this", "by", "are", "or", "from", "an", "which",
    "option", "can", "if", "output", "input", "when", "data", "each", "chunk",
    "compress", "restore", "table", "code", "byte", "string", "dictionary", "block",
    "size", "stream", "error", "message", "directory", "default", "value", "command",
    "line", "program", "system", "user", "read", "write", "number", "bits", "entry",
    "header", "offset", "total", "format", "container", "source", "destination"};

std::vector<std::uint8_t> Text(std::size_t size, SplitMix64& rng) {
  std::vector<std::uint8_t> out;
  out.reserve(size + 32);
  std::size_t lineLength = 0;
  while (out.size() < size) {
    // Favour the first words, as natural text favours a few.
    const std::uint32_t pick = rng.Below(64);
    const std::string_view word = kWords[rng.Below(pick + 1)];
    out.insert(out.end(), word.begin(), word.end());
    lineLength += word.size();
    const std::uint32_t punctuation = rng.Below(16);
    if (punctuation == 0) out.push_back('.');
    if (punctuation == 1) out.push_back(',');
    if (lineLength > 60 + rng.Below(12)) {
      out.push_back('\n');
      lineLength = 0;
    } else {
      out.push_back(' ');
      ++lineLength;
    }
  }
  out.resize(size);
  return out;
}

// Words of 1 to 6 letters drawn evenly from 'a' to 'r': short strings that
// recur often and long ones that hardly ever do, so that nearly every other
// byte ends a string.
std::vector<std::uint8_t> Words(std::size_t size, SplitMix64& rng) {
  std::vector<std::uint8_t> out;
  out.reserve(size + 16);
  std::size_t lineLength = 0;
  while (out.size() < size) {
    const std::uint32_t length = 1 + rng.Below(6);
    for (std::uint32_t k = 0; k < length; ++k) out.push_back(static_cast<std::uint8_t>('a' + rng.Below(18)));
    lineLength += length + 1;
    if (lineLength > 70) {
      out.push_back('\n');
      lineLength = 0;
    } else {
      out.push_back(' ');
    }
  }
  out.resize(size);
  return out;
}

}  // namespace

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::Text: return "text";
    case Kind::Random: return "random";
    case Kind::Run: return "run";
    case Kind::Words: return "words";
  }
  return "?";
}

std::vector<std::uint8_t> Generate(Kind kind, std::size_t size, std::uint64_t seed) {
  SplitMix64 rng(seed);
  switch (kind) {
    case Kind::Text: return Text(size, rng);
    case Kind::Words: return Words(size, rng);
    case Kind::Random: {
      std::vector<std::uint8_t> out(size);
      for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(rng.Next() >> 56);
      return out;
    }
    case Kind::Run:
      return std::vector<std::uint8_t>(size, static_cast<std::uint8_t>(rng.Next() >> 56));
  }
  return {};
}

std::vector<std::uint8_t> DistinctPairs(std::size_t size) {
  // The Lyndon words over 256 symbols whose length divides 2, in order:
  // 0, 0 1, 0 2, ..., 0 255, 1, 1 2, ..., 255. Laid end to end they form a
  // de Bruijn sequence; the first byte again at the end closes the cycle.
  assert(size <= 65537);
  std::vector<std::uint8_t> out;
  out.reserve(65537);
  for (int a = 0; a < 256; ++a) {
    out.push_back(static_cast<std::uint8_t>(a));
    for (int b = a + 1; b < 256; ++b) {
      out.push_back(static_cast<std::uint8_t>(a));
      out.push_back(static_cast<std::uint8_t>(b));
    }
  }
  out.push_back(0);
  out.resize(size);
  return out;
}

}  // namespace lzw::datagen
