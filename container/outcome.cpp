/*
 * Turns a failure kind into the converter's fixed text, appends the reason where there is one, and
 * supplies the error category through which a FileError reads like any system error in Describe.
 */
#include "container/outcome.h"

namespace lzw {

const char* MessageOf(Failure failure) {
  // With no default label, a compiler that checks enum switches can point out a kind added without
  // its text.
  switch (failure) {
    case Failure::None: return message::kDone;
    case Failure::OutOfMemory: return message::kOutOfMemory;
    case Failure::SourceNotFound: return message::kSourceNotFound;
    case Failure::CreateContainer: return message::kCreateContainer;
    case Failure::WriteContainer: return message::kWriteContainer;
    case Failure::ReadSource: return message::kReadSource;
    case Failure::SourceTooLarge: return message::kSourceTooLarge;
    case Failure::ContainerTooLarge: return message::kContainerTooLarge;
    case Failure::ContainerNotFound: return message::kContainerNotFound;
    case Failure::ReadContainer: return message::kReadContainer;
    case Failure::WrongFormat: return message::kWrongFormat;
    case Failure::CreateDestination: return message::kCreateDestination;
    case Failure::WriteDestination: return message::kWriteDestination;
    case Failure::Decompress: return message::kDecompress;
  }
  return message::kDone;  // not reached: the switch names every kind
}

std::string Outcome::Describe() const {
  std::string text = Message();
  // A reason counts only when its value is nonzero; ReadSource with NotRegularFile gives "Source
  // file read error (Not a regular file)".
  if (reason) text += " (" + reason.message() + ")";
  return text;
}

namespace {

class FileErrors final : public std::error_category {
 public:
  const char* name() const noexcept override { return "lzwconv"; }
  std::string message(int value) const override {
    switch (static_cast<FileError>(value)) {
      case FileError::NotRegularFile: return "Not a regular file";
    }
    // Reached for values outside FileError, such as 0, since an error_code can pair this category
    // with any int.
    return "Unknown error";
  }
};

}  // namespace

const std::error_category& FileErrorCategory() {
  // Error categories compare by address, so every code must refer to this one object.
  static const FileErrors category;
  return category;
}

}  // namespace lzw
