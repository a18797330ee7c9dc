// RestoreStream on arbitrary bytes read as a pipe hands them over (pieces
// of a size taken from the input), with the command line's loop over
// containers that follow one another: the bytes read past each table put
// back, and the next container restored from them.
//
// Checked: the heap stays within a few MiB besides the output held in
// memory, whatever the bytes; no output passes 2^32 - 1 bytes in all; and
// a single container that the stream restores to "Done!" with nothing after
// it is restored to "Done!" from a file of the same bytes too, into the
// very same bytes (the stream never accepts what the file form refuses).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "container/named_output.h"
#include "container/operations.h"
#include "container/streaming.h"
#include "fuzz_check.h"
#include "heap_count.h"
#include "support/memory_file_system.h"

namespace {

using lzw::testing::MemoryFileSystem;

// The bytes front to back, at most `most` a read.
class PipeFile final : public lzw::File {
 public:
  PipeFile(const std::uint8_t* data, std::size_t size, std::size_t most)
      : data_(data), size_(size), most_(most) {}
  std::size_t Read(void* to, std::size_t size) override {
    const std::size_t got = std::min({size, most_, size_ - at_});
    if (got > 0) std::memcpy(to, data_ + at_, got);
    at_ += got;
    return got;
  }
  bool Write(const void*, std::size_t) override { return false; }
  bool Seek(std::int64_t, lzw::SeekFrom) override {
    error_ = std::make_error_code(std::errc::invalid_seek);
    return false;
  }
  std::int64_t Tell() override { return -1; }
  bool Close() override { return true; }
  std::error_code LastError() const override { return error_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t most_;
  std::size_t at_ = 0;
  std::error_code error_;
};

constexpr std::int64_t kHeapBound = std::int64_t{12} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t most = size == 0 ? 1 : std::size_t{1} + data[size - 1] % 64 * 97;
  MemoryFileSystem files;
  PipeFile pipe(data, size, most);
  lzw::PushbackStream stream(pipe);
  lzw::NoProgress progress;
  std::uint64_t written = 0;
  bool single = true;
  lzw::Outcome first;
  std::vector<std::uint8_t> firstBytes;
  {
    const std::int64_t before = gLive.load();
    gPeak.store(before);
    for (int member = 0;; ++member) {
      const std::string name = "out" + std::to_string(member);
      lzw::NamedOutput output(files, name, "");
      std::vector<std::uint8_t> rest;
      const lzw::Outcome outcome = lzw::RestoreStream(stream, output, progress, &rest);
      written += files.files[name].size();
      FUZZ_CHECK(written <= 0xFFFFFFFFull * (member + 1));
      if (member == 0) {
        first = outcome;
        firstBytes = files.files[name];
      }
      // Held memory: the outputs, and a bound besides.
      std::int64_t outputs = 0;
      for (const auto& file : files.files) outputs += static_cast<std::int64_t>(file.second.capacity());
      FUZZ_CHECK(gPeak.load() - before <= kHeapBound + 2 * outputs);
      files.files.erase(name);
      if (!outcome.Ok() || rest.empty()) break;
      single = false;
      if (rest.size() < 2 || rest[0] != 'R' || rest[1] != 'S') break;
      stream.Unread(std::move(rest));
    }
  }
  if (first.Ok() && single) {
    MemoryFileSystem fromFile;
    fromFile.files["in"] = std::vector<std::uint8_t>(data, data + size);
    const std::unique_ptr<lzw::File> in = fromFile.Open("in", lzw::OpenMode::Read);
    lzw::NamedOutput output(fromFile, "out", "in");
    lzw::RestoreOptions options;
    options.Threads = 1;
    const lzw::Outcome outcome = lzw::Restore(*in, output, progress, options);
    FUZZ_CHECK(outcome.Ok());
    FUZZ_CHECK(fromFile.files["out"] == firstBytes);
  }
  return 0;
}
