// Windows' heap keeps freed blocks for reuse by itself.
#include "platform/process.h"

namespace lzw {

void KeepFreedMemoryForReuse() {}

// Threads take the stack size that the program's header gives.
void UseSmallThreadStacks() {}

}  // namespace lzw
