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
  // Device: written as it is, as standard output is (-o /dev/null).
  enum class Kind { File, Standard, Nothing, Device };
  Kind kind = Kind::File;
  std::string path;  // for Kind::File: where it is, as messages name it
  Place place;       // for Kind::File: how it is reached

  static Endpoint FileAt(const std::string& at) { return {Kind::File, at, Place::AtPath(at)}; }
  // A file in a held folder: reached through the folder, never a link.
  static Endpoint FileIn(Place place) { return {Kind::File, place.Path(), std::move(place)}; }
  static Endpoint DeviceAt(const std::string& at) { return {Kind::Device, at, {}}; }
  static Endpoint StandardStream() { return {Kind::Standard, {}, {}}; }
  static Endpoint None() { return {Kind::Nothing, {}, {}}; }
};

// The input, open for reading. Standard input that is not a regular file
// is taken into memory when it ends within a bound (16 MiB): it is then
// converted as a file of those bytes would be, with the same bytes and
// messages. A longer one is read as it comes (`streamed`): its container
// restored chunk by chunk, its source compressed as it comes. `metadata`,
// for a file, is filled in for the output to copy.
struct OpenedInput {
  std::unique_ptr<File> file;  // null when it could not be opened, `reason` saying why
  std::error_code reason;
  bool readFailed = false;  // the failure was a read, not the opening
  bool streamed = false;
  // When a container is expected (`restore`): whether the input begins
  // like one. A stream that does not is held no further.
  bool beginsLikeContainer = false;
  std::optional<FileMetadata> metadata;
};
OpenedInput OpenInput(const Endpoint& input, bool restore);
// Why an input that OpenInput did not open failed, as the messages say it:
// a read, or the opening, of a container (`restore`) or of a source.
Outcome OpenFailure(const OpenedInput& opened, bool restore);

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

// The output of the restores of containers that follow one another in one
// input: created by the first, each one's bytes after the last one's, and
// closed by Close.
class JoinedOutput final : public OutputTarget {
 public:
  explicit JoinedOutput(OutputTarget& output) : output_(output) {}
  std::unique_ptr<File> Create(OpenMode mode, std::error_code& reason) override;
  // WriteDestination if the output could not be closed cleanly.
  Outcome Close();

 private:
  OutputTarget& output_;
  std::unique_ptr<File> file_;
  std::uint64_t written_ = 0;  // as each part's file counts it
};

// Restores the containers that `input` holds one after another, as gzip
// restores the members of a stream, into `output`: the file form when the
// input can seek, chunk by chunk as it comes when it cannot (`streamed`).
// Bytes after the last container that do not begin another are ignored,
// and `trailing` says so.
Outcome RestoreEach(File& input, bool streamed, OutputTarget& output, ProgressSink& progress,
                    const RestoreOptions& options, bool& trailing);

// The file a container restores to: its name without the extension; none
// when that leaves no name (".lzw", "sub/.LZW"). `path` may be a name in a
// folder, or a path.
std::optional<std::string> RestoredName(const std::string& path);

// The message for "an output exists and -f was not given".
std::string ExistsMessage(const std::string& output);

}  // namespace lzw::cli

#endif  // LZWCONV_CLI_CONVERSION_H
