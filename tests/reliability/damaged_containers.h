// The damaged containers of the restore tests: a real container of three
// chunks (767, 767 and 466 source bytes, from a source in which no pair of
// neighbouring bytes repeats) with one field or a few bytes wrong, each with
// the message that restoring it gives and what it leaves behind. Shared by
// bad_container_test and write_damaged_containers, which writes them out for
// the other front ends' tests.
#ifndef LZWCONV_TESTS_RELIABILITY_DAMAGED_CONTAINERS_H
#define LZWCONV_TESTS_RELIABILITY_DAMAGED_CONTAINERS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/test_data.h"

namespace lzw::testing::damaged {

struct Real {
  Bytes source;
  Bytes container;
  std::uint32_t table = 0;  // TableOffset
};

// Made once, by CompressFile, in a scratch directory.
const Real& RealContainer();

// What the destination holds afterwards.
struct Left {
  enum class Kind { Nothing, Exactly, StartsWith } kind;
  std::size_t bytes = 0;  // of the source
};

struct Case {
  const char* name;
  std::function<void(Bytes&)> damage;  // applied to a copy of the real container
  const char* message;
  Left left;
  int positions;  // -1: the progress range is never set
};

std::vector<Case> Cases();

}  // namespace lzw::testing::damaged

#endif  // LZWCONV_TESTS_RELIABILITY_DAMAGED_CONTAINERS_H
