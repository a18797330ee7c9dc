// Windows' heap keeps freed blocks for reuse by itself.
#include "platform/process.h"

namespace lzw {

void KeepFreedMemoryForReuse() {}

}  // namespace lzw
