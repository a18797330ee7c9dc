// What an operation ends with: success, or the first failure as a kind from
// a closed set, with the system's reason when a call to the system failed.
// Each face turns an outcome into its own words (a message box, a line on
// standard error, a return code, an exception); MessageOf gives the
// converter's own text for each kind.
#ifndef LZWCONV_CONTAINER_OUTCOME_H
#define LZWCONV_CONTAINER_OUTCOME_H

#include <cstdint>
#include <string>
#include <system_error>

namespace lzw {

namespace message {
inline constexpr const char* kDone = "Done!";
inline constexpr const char* kOutOfMemory = "Out of memory";
// Compression.
inline constexpr const char* kSourceNotFound = "Source file not found";
inline constexpr const char* kCreateContainer = "Error creating LZW file";
inline constexpr const char* kWriteContainer = "Error writing LZW file";
inline constexpr const char* kReadSource = "Source file read error";
inline constexpr const char* kSourceTooLarge = "Source file too large";
inline constexpr const char* kContainerTooLarge = "LZW file too large";
// Restoration.
inline constexpr const char* kContainerNotFound = "LZW file not found";
inline constexpr const char* kReadContainer = "LZW file read error";
inline constexpr const char* kWrongFormat = "Wrong file format";
inline constexpr const char* kCreateDestination = "Error creating destination file";
inline constexpr const char* kWriteDestination = "Error writing destination file";
inline constexpr const char* kDecompress = "LZW decompress error";
}  // namespace message

// Every way an operation can fail. The numbers are not stored anywhere; the
// library maps them onto codes of its own.
enum class Failure : std::uint8_t {
  None,  // "Done!"
  OutOfMemory,
  // Compression.
  SourceNotFound,
  CreateContainer,
  WriteContainer,
  ReadSource,
  SourceTooLarge,
  ContainerTooLarge,
  // Restoration.
  ContainerNotFound,
  ReadContainer,
  WrongFormat,
  CreateDestination,
  WriteDestination,
  Decompress,
};
// The last kind, for code that goes through them all.
inline constexpr Failure kLastFailure = Failure::Decompress;

// The converter's text for `failure`: "Done!" for Failure::None.
const char* MessageOf(Failure failure);

struct Outcome {
  Failure failure = Failure::None;
  // Why the call to the system behind the failure failed (an errno value, a
  // Windows error code, or one of FileError); empty when the failure has no
  // such reason (a damaged chunk, a file too short).
  std::error_code reason;

  Outcome() = default;
  Outcome(Failure kind, std::error_code why = {}) : failure(kind), reason(why) {}  // NOLINT

  bool Ok() const { return failure == Failure::None; }
  const char* Message() const { return MessageOf(failure); }
  // The message with the system's reason in parentheses, where there is one:
  // "Error writing LZW file (No space left on device)".
  std::string Describe() const;
};

// Reasons of the converter's own, for what the system does not count as an
// error.
enum class FileError {
  NotRegularFile = 1,  // a folder, FIFO, device or socket where a file belongs
};
const std::error_category& FileErrorCategory();
inline std::error_code make_error_code(FileError error) {
  return {static_cast<int>(error), FileErrorCategory()};
}

}  // namespace lzw

template <>
struct std::is_error_code_enum<lzw::FileError> : std::true_type {};

#endif  // LZWCONV_CONTAINER_OUTCOME_H
