// A failed property ends the fuzzer's run with a message, so libFuzzer keeps
// the input and the replay build fails its test.
#ifndef LZWCONV_FUZZ_FUZZ_CHECK_H
#define LZWCONV_FUZZ_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                       \
  do {                                                                              \
    if (!(condition)) {                                                             \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                 \
    }                                                                               \
  } while (false)

#endif  // LZWCONV_FUZZ_FUZZ_CHECK_H
