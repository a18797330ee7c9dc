// What the reliability tests look at on disk: a directory's whole content,
// so a test can check that an operation changed nothing but its one output.
#ifndef LZWCONV_TESTS_RELIABILITY_FILE_CHECKS_H
#define LZWCONV_TESTS_RELIABILITY_FILE_CHECKS_H

#include <algorithm>
#include <map>
#include <string>

#include "support/scratch_dir.h"

namespace lzw::testing {

// Every entry of the directory with its bytes (empty for what is not a
// regular file).
inline std::map<std::string, Bytes> Snapshot(const ScratchDir& dir) {
  std::map<std::string, Bytes> files;
  for (const std::string& name : dir.List()) {
    files[name] = ReadFile(dir / name).value_or(Bytes{});
  }
  return files;
}

// `before` and `after` differ at most in the entry `output`.
inline bool OnlyChanged(std::map<std::string, Bytes> before, std::map<std::string, Bytes> after,
                        const std::string& output) {
  before.erase(output);
  after.erase(output);
  return before == after;
}

inline bool IsPrefix(const Bytes& part, const Bytes& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

}  // namespace lzw::testing

#endif  // LZWCONV_TESTS_RELIABILITY_FILE_CHECKS_H
