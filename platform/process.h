// What the command line asks of the process as a whole.
#ifndef LZWCONV_PLATFORM_PROCESS_H
#define LZWCONV_PLATFORM_PROCESS_H

namespace lzw {

// Keeps the memory that one conversion frees for the next, rather than
// handing it back to the system and having it cleared anew for each file:
// many small files then cost what their work costs. At most a few
// megabytes more stay with the process between conversions.
void KeepFreedMemoryForReuse();

}  // namespace lzw

#endif  // LZWCONV_PLATFORM_PROCESS_H
