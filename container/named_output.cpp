/*
 * Opens a named output unless it is missing or the input itself.
 */
#include "container/named_output.h"

namespace lzw {

std::unique_ptr<File> NamedOutput::Create(OpenMode mode, std::error_code&) {
  // The empty check comes first, since `*path_` needs a value.
  if (!path_ || files_.SameFile(input_, *path_)) return nullptr;
  return files_.Open(*path_, mode);
}

}  // namespace lzw
