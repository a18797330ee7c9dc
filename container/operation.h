// What every operation is given besides its input: where its output goes,
// and where its progress goes.
#ifndef LZWCONV_CONTAINER_OPERATION_H
#define LZWCONV_CONTAINER_OPERATION_H

#include <cstdint>
#include <memory>
#include <system_error>

#include "container/file_system.h"
#include "container/outcome.h"

namespace lzw {

// The output of an operation, created by the operation only once its input
// has passed every check that comes before anything is written, so that an
// input refused early leaves nothing behind. The operation writes the file,
// closes it, and reports a failed close; what becomes of the file then
// (kept where it was written, renamed over a name, copied on) is the
// caller's business.
class OutputTarget {
 public:
  virtual ~OutputTarget() = default;
  // Creates the output, empty: for writing (OpenMode::Write), or for reading
  // and writing (OpenMode::Update: a container's header is written again at
  // the end). Null when it cannot be created, with `reason` set when the
  // system gave one.
  virtual std::unique_ptr<File> Create(OpenMode mode, std::error_code& reason) = 0;
};

// Where an operation reports how far it has got, on the calling thread
// only. Values are byte or chunk counts, unscaled, up to 2^32 - 1.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // The range of the positions that follow; set once, before the first.
  virtual void Range(std::int64_t low, std::int64_t high) = 0;
  virtual void Position(std::int64_t value) = 0;
  // A restore that fails at a chunk counts the chunk done all the same: it
  // reports the failure here first, then the position after that chunk,
  // and then returns the same outcome. A face that shows the failure at
  // once keeps that order.
  virtual void ChunkFailed(const Outcome& outcome) { static_cast<void>(outcome); }
};

// A sink for callers that follow nothing.
class NoProgress final : public ProgressSink {
 public:
  void Range(std::int64_t, std::int64_t) override {}
  void Position(std::int64_t) override {}
};

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_OPERATION_H
