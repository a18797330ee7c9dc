// Plain checks for the Windows test programs, which run under Wine without a
// test framework: each failed check prints where and what, and the program
// ends with the number of failures as its exit code (0: all passed).
#ifndef LZWCONV_TESTS_WINDOWS_CHECK_H
#define LZWCONV_TESTS_WINDOWS_CHECK_H

#include <cstdio>
#include <sstream>
#include <string>

namespace lzw::wintest {

inline int& FailureCount() {
  static int count = 0;
  return count;
}

inline void Fail(const char* file, int line, const std::string& what) {
  ++FailureCount();
  std::fprintf(stderr, "%s:%d: FAILED: %s\n", file, line, what.c_str());
  std::fflush(stderr);
}

template <typename A, typename B>
bool CheckEqual(const A& actual, const B& expected, const char* text, const char* file, int line) {
  if (actual == expected) return true;
  std::ostringstream out;
  out << text << "\n    actual:   " << actual << "\n    expected: " << expected;
  Fail(file, line, out.str());
  return false;
}

inline int Result(const char* name) {
  if (FailureCount() == 0) {
    std::printf("%s: all checks passed\n", name);
  } else {
    std::printf("%s: %d check(s) failed\n", name, FailureCount());
  }
  std::fflush(stdout);
  return FailureCount() == 0 ? 0 : 1;
}

}  // namespace lzw::wintest

#define WCHECK(cond) \
  ((cond) ? true : (::lzw::wintest::Fail(__FILE__, __LINE__, #cond), false))
#define WCHECK_EQ(actual, expected) \
  ::lzw::wintest::CheckEqual((actual), (expected), #actual " == " #expected, __FILE__, __LINE__)

#endif  // LZWCONV_TESTS_WINDOWS_CHECK_H
