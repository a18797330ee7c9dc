// An output created or truncated in place under a name of a file system, as
// the converter dialog writes its outputs.
#ifndef LZWCONV_CONTAINER_NAMED_OUTPUT_H
#define LZWCONV_CONTAINER_NAMED_OUTPUT_H

#include <optional>
#include <string>

#include "container/file_system.h"
#include "container/operations.h"

namespace lzw {

// Creates the file `path` of `files`; refuses when there is no path (a
// container name without "."), or when the path leads to the input's own
// file (a link to it), which creating it would truncate before it is read.
class NamedOutput final : public OutputTarget {
 public:
  NamedOutput(FileSystem& files, std::optional<std::string> path, std::string input)
      : files_(files), path_(std::move(path)), input_(std::move(input)) {}

  std::unique_ptr<File> Create(OpenMode mode, std::error_code& reason) override;

 private:
  FileSystem& files_;
  std::optional<std::string> path_;
  std::string input_;
};

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_NAMED_OUTPUT_H
