// The files of one conversion as the command line sets it up: the one input
// (a file, or standard input), and the one output (a file, standard output,
// or nothing at all, for -t). An output file is written under a temporary
// name and takes its own name only in Finish, once the operation has
// succeeded.
#ifndef LZWCONV_CLI_CONVERSION_H
#define LZWCONV_CLI_CONVERSION_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "container/operations.h"
#include "platform/atomic_output.h"
#include "platform/native_files.h"

namespace lzw::cli {

struct Endpoint {
  enum class Kind { File, Standard, Nothing };
  Kind kind = Kind::File;
  std::string path;  // for Kind::File: where it is, as messages name it
  Place place;       // for Kind::File: how it is reached

  static Endpoint FileAt(const std::string& at) { return {Kind::File, at, Place::AtPath(at)}; }
  // A file in a held folder: reached through the folder, never a link.
  static Endpoint FileIn(Place place) { return {Kind::File, place.Path(), std::move(place)}; }
  static Endpoint StandardStream() { return {Kind::Standard, {}, {}}; }
  static Endpoint None() { return {Kind::Nothing, {}, {}}; }
};

// The input, open for reading. Standard input that is not a regular file
// is taken into memory when it ends within a bound (16 MiB): it is then
// converted as a file of those bytes would be, with the same bytes and
// messages. A longer one is read as it comes (`streamed`): its container
// restored chunk by chunk, its source compressed as it comes. `metadata`,
// for a file, is filled in for the output to copy. Null with `reason` set
// when it cannot be opened; `readFailed` then tells a read that failed from
// an input that could not be opened. `restore`: a container is expected,
// and a stream that does not begin like one is held no further.
std::unique_ptr<File> OpenInput(const Endpoint& input, bool restore, std::error_code& reason,
                                std::optional<FileMetadata>& metadata, bool& streamed,
                                bool& readFailed);

// The length of an open input, leaving it at its start; 0 if unknown.
std::uint64_t LengthOf(File& file);

class ConversionOutput final : public OutputTarget {
 public:
  // `input`: the input's endpoint, whose file an output file must not be.
  // `replace`: an existing output file may be replaced (a link at its name
  // is replaced, never written through). `metadata`: what an output file
  // copies from the input.
  ConversionOutput(Endpoint output, const Endpoint& input, bool restore, bool replace,
                   std::optional<FileMetadata> metadata);

  std::unique_ptr<File> Create(OpenMode mode, std::error_code& reason) override;

  // Makes the output final after an operation that succeeded: renames the
  // file over its name, or copies a container to standard output. Returns
  // the failure's line, or "" when the output is in place.
  std::string Finish();

  // For -v: the bytes written to the output.
  std::uint64_t Size() const { return size_; }

  // The line for an operation's failure: a failure to create or write a
  // container held in a scratch file names the scratch folder.
  std::string Describe(const Outcome& outcome) const;

 private:
  Endpoint output_;
  std::optional<Place> input_;  // of an input file
  bool restore_;
  std::optional<AtomicOutput> file_;
  std::unique_ptr<File> scratch_;  // a container on its way to standard output
  bool heldInScratch_ = false;
  std::uint64_t size_ = 0;
};

// The message for "an output exists and -f was not given".
std::string ExistsMessage(const std::string& output);

}  // namespace lzw::cli

#endif  // LZWCONV_CLI_CONVERSION_H
