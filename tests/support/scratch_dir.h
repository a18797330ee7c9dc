// A fresh directory per test, removed with everything in it afterwards, and
// whole-file helpers.
#ifndef LZWCONV_TESTS_SCRATCH_DIR_H
#define LZWCONV_TESTS_SCRATCH_DIR_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lzw::testing {

using Bytes = std::vector<std::uint8_t>;

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the directory, as text.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // Names of the directory's entries, sorted.
  std::vector<std::string> List() const;

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::string& path, const Bytes& bytes);
std::optional<Bytes> ReadFile(const std::string& path);
// Makes a FIFO at `path`; false where there are none (Windows).
bool MakeFifo(const std::string& path);

// Whether the system has FIFOs, symbolic links and the devices /dev/full and
// /dev/zero. On Windows the cases that need them are left out.
#ifdef _WIN32
inline constexpr bool kPosixFiles = false;
#else
inline constexpr bool kPosixFiles = true;
#endif

}  // namespace lzw::testing

#endif  // LZWCONV_TESTS_SCRATCH_DIR_H
