// What the command line asks of the process as a whole.
#ifndef LZWCONV_PLATFORM_PROCESS_H
#define LZWCONV_PLATFORM_PROCESS_H

namespace lzw {

// Keeps the memory that one conversion frees for the next, rather than
// handing it back to the system and having it cleared anew for each file:
// many small files then cost what their work costs. At most a few
// megabytes more stay with the process between conversions.
void KeepFreedMemoryForReuse();

// Gives the threads started from now on stacks of 2 MiB rather than the
// system's default (often 8 MiB), which is far more than the workers use:
// under a limit on the address space, more of them can start, and the
// stacks that the C library keeps for reuse after they end leave room for
// the work done on fewer threads after a failure.
void UseSmallThreadStacks();

}  // namespace lzw

#endif  // LZWCONV_PLATFORM_PROCESS_H
