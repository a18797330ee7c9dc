// Shared set-up for the file operation tests: a scratch directory, running an
// operation with the recording fake, and editing container fields by hand.
#ifndef LZWCONV_TESTS_CONTAINER_FIXTURE_H
#define LZWCONV_TESTS_CONTAINER_FIXTURE_H

#include <gtest/gtest.h>

#include "ui/file_operations.h"
#include "support/memory_file_system.h"
#include "support/recording_services.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"

namespace lzw::testing {

// Container fields are 32-bit numbers stored low byte first, so the bytes 10 00 00 00 read as 16;
// the helpers for them do not check that four bytes are there. The fixture runs an operation on a
// path and returns the recording services, from which a test reads the calls and messages. A test
// may pass its own file system to make files misbehave.
inline std::uint32_t Get32(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

inline void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  // The cast keeps the low 8 bits of each shift, so 0x01020304 is stored as 04 03 02 01.
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The container that compressing `source` gives, made in a memory file
// system.
inline Bytes CompressedInMemory(const Bytes& source) {
  MemoryFileSystem files;
  files.files["source"] = source;
  RecordingServices services("source");
  CompressFile(services, files);
  EXPECT_EQ(services.Messages(), std::vector<std::string>{message::kDone});
  return files.files["source.LZW"];
}

// What a whole restore of `container` in a memory file system writes, and
// its message.
struct Restored {
  Bytes bytes;
  std::string message;
};
inline Restored RestoreWhole(const Bytes& container) {
  MemoryFileSystem files;
  files.files["source.LZW"] = container;
  RecordingServices services("source.LZW");
  RestoreFile(services, files);
  return {files.files["source"], services.Messages().front()};
}

class ContainerTest : public ::testing::Test {
 protected:
  RecordingServices Compress(const std::string& path, FileSystem& files = NativeFileSystem()) {
    RecordingServices services(path);
    CompressFile(services, files);
    return services;
  }
  RecordingServices Restore(const std::string& path, FileSystem& files = NativeFileSystem()) {
    RecordingServices services(path);
    RestoreFile(services, files);
    return services;
  }
  // The container that compressing `source` gives.
  Bytes ContainerOf(const Bytes& source) {
    const std::string path = dir / "made";
    WriteFile(path, source);
    const RecordingServices services = Compress(path);
    EXPECT_EQ(services.Messages(), std::vector<std::string>{"Done!"});
    Bytes container = *ReadFile(path + ".LZW");
    // Both files go, so that a test's directory holds only what it writes itself.
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".LZW");
    return container;
  }

  ScratchDir dir;
};

}  // namespace lzw::testing

#endif  // LZWCONV_TESTS_CONTAINER_FIXTURE_H
