/*
 * Keeps one failure reason per thread, which each NoteFailure overwrites and reading leaves in
 * place.
 */
#include "container/failure_reason.h"

#include <cerrno>
#include <system_error>

namespace lzw {
namespace {

thread_local FailureReason tFailure = 0;

}  // namespace

void NoteFailure(FailureReason reason) { tFailure = reason != 0 ? reason : EIO; }

std::string LastFailureReason() {
  if (tFailure == 0) return {};
  // This value is no errno, so it needs its own text before the system's lookup.
  if (tFailure == kNotRegularFile) return "Not a regular file";
  return std::generic_category().message(tFailure);
}

void ClearFailureReason() { tFailure = 0; }

FailureReason LatestFailure() { return tFailure; }

}  // namespace lzw
