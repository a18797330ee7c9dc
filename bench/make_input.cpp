// make_input KIND SIZE [SEED]: writes SIZE bytes of a seeded input of the kind
// (text, random, run or words) to standard output, the same for the same seed.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "support/datagen.h"

int main(int argc, char** argv) {
  using lzw::datagen::Kind;
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: make_input text|random|run|words SIZE [SEED]\n");
    return 2;
  }
  const std::string_view name = argv[1];
  Kind kind = Kind::Text;
  if (name == "random") {
    kind = Kind::Random;
  } else if (name == "run") {
    kind = Kind::Run;
  } else if (name == "words") {
    kind = Kind::Words;
  } else if (name != "text") {
    std::fprintf(stderr, "make_input: unknown kind %s\n", argv[1]);
    return 2;
  }
  const auto size = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
  const std::uint64_t seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
  const auto bytes = lzw::datagen::Generate(kind, size, seed);
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return 1;
  return std::fflush(stdout) == 0 ? 0 : 1;
}
