// Why the latest file call that failed on this thread failed. The native
// file system notes the reason with each call that fails; the command line
// shows it beside the message of the failure.
#ifndef LZWCONV_CONTAINER_FAILURE_REASON_H
#define LZWCONV_CONTAINER_FAILURE_REASON_H

#include <string>

namespace lzw {

// A reason: an errno value, or kNotRegularFile for a file of a kind that
// cannot be converted; 0 for none.
using FailureReason = int;
inline constexpr FailureReason kNotRegularFile = -1;

// Notes `reason` as this thread's latest; 0 is noted as EIO.
void NoteFailure(FailureReason reason);

// The latest reason noted on this thread since ClearFailureReason, in the
// system's words ("No space left on device", "Is a directory"); empty when
// none was, or the failure had no reason (a short read at the end of a file
// is no failure).
std::string LastFailureReason();
void ClearFailureReason();

// The latest reason itself, for a thread that makes file calls for another:
// the other notes it as its own, so that the failure it reports is given
// with the reason it had.
FailureReason LatestFailure();

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_FAILURE_REASON_H
