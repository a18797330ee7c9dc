// The operations on streams: compression of bytes handed over as they come,
// and restoration of a container read front to back from a stream that
// cannot seek (a pipe, a socket, a caller's reads).
#ifndef LZWCONV_CONTAINER_STREAMING_H
#define LZWCONV_CONTAINER_STREAMING_H

#include <cstddef>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "container/file_system.h"
#include "container/operations.h"
#include "container/outcome.h"

namespace lzw {

// Compresses source bytes as they are handed over, on the calling thread,
// into a container in an output that can seek (its header is written again
// at the end): the very container that Compress writes for the same bytes.
// It holds less than a megabyte of the source at a time: a chunk is encoded
// as soon as enough bytes have come to be sure where it ends.
//
// After a failure every call returns that failure. Not thread-safe.
class StreamCompressor {
 public:
  // Creates the output (OpenMode::Update) and starts the container in it.
  // Failures: CreateContainer, OutOfMemory.
  static Outcome Start(OutputTarget& container, std::unique_ptr<StreamCompressor>& compressor);

  virtual ~StreamCompressor() = default;

  // Takes the next `size` bytes of the source. Failures: SourceTooLarge
  // (past 4 GiB - 1 bytes), ContainerTooLarge, WriteContainer, OutOfMemory.
  virtual Outcome Write(const void* data, std::size_t size) = 0;

  // Ends the source: encodes what is left, writes the table and the final
  // header, and closes the output. Failures: those of Write.
  virtual Outcome Finish() = 0;
};

// Restores the container that `stream` holds, reading it once, front to
// back, and never seeking: its header, then its chunks as they come, each
// decoded into the output at once, then its table, against which the place
// and the running total of every chunk are checked, as a gzip stream checks
// its CRC at its end. The output is created once the header is read. Sets
// the range 0 to the chunk count that the header gives and, after each chunk
// decoded, the position to the chunks decoded (at most that count).
//
// For the containers that Compress writes, and any whose chunks lie back to
// back from offset 14, each ending where its last code ends (several blocks
// in a chunk, blocks that begin with an earlier chunk's string), the output
// is what Restore writes, and so is the outcome. Failures: those of Restore,
// as Restore meets them first (the table not whole before anything else,
// then chunk by chunk), but found once the table has come: the output then
// holds what was decoded before, which may run past what Restore writes,
// since a chunk's claim is known only from the table (the output as a whole
// never passes 2^32 - 1 bytes). A container whose chunks lie otherwise
// (apart, or ending inside their last code) fails with Decompress, although
// Restore reads it: the stream alone cannot tell where such a chunk ends.
// Memory stays bounded: a few bytes per chunk for the places and totals
// found (at most about 11 MiB for 4 GiB), and a block's output.
Outcome RestoreStream(File& stream, OutputTarget& destination, ProgressSink& progress);

// The same, for a stream that may go on after the container: where nothing
// but the bytes after the table could change the outcome, the stream is
// read no further than the table and a little more, and `rest` gets the
// bytes read past the table (empty when the stream ended there); the rest
// of the stream is still to be read. Otherwise, as above, the stream is read
// to its end and `rest` is left empty.
Outcome RestoreStream(File& stream, OutputTarget& destination, ProgressSink& progress,
                      std::vector<std::uint8_t>* rest);

// Takes up to `bound` bytes of `stream` into memory. Where the stream ends
// within them (`whole`), the result is a file of those bytes that can seek,
// for the operations on files, which then give what they give for a file of
// those bytes. Otherwise it reads the bytes held and then the rest of the
// stream, front to back, and cannot seek (std::errc::invalid_seek); Tell
// gives the bytes read so far. Null
// with `reason` set when a read fails, or std::errc::not_enough_memory.
// A stream that does not begin with `begins` is held no further than that;
// `began`, when given, says whether it did.
std::unique_ptr<File> HoldStream(std::unique_ptr<File> stream, std::size_t bound, bool& whole,
                                 std::error_code& reason, std::string_view begins = {},
                                 bool* began = nullptr);

// A stream read front to back, into which bytes already read can be put
// back, to be read again before the rest. It cannot seek
// (std::errc::invalid_seek); Tell gives the bytes read, less those put back.
class PushbackStream final : public File {
 public:
  explicit PushbackStream(File& stream);  // which must outlive it
  explicit PushbackStream(std::unique_ptr<File> stream);

  // `bytes` come next, before anything not yet read.
  void Unread(std::vector<std::uint8_t> bytes);

  std::size_t Read(void* data, std::size_t size) override;
  bool Write(const void* data, std::size_t size) override;
  bool Seek(std::int64_t offset, SeekFrom from) override;
  std::int64_t Tell() override { return static_cast<std::int64_t>(read_); }
  bool Close() override;
  std::error_code LastError() const override;

 private:
  std::vector<std::uint8_t> held_;  // put back, from at_ on still to read
  std::size_t at_ = 0;
  std::unique_ptr<File> owned_;
  File* stream_;
  std::uint64_t read_ = 0;
  std::error_code own_;
};

// ReadSummary for a container read once, front to back: the header, then
// the stream up to its end, of which only the length is kept. The same
// outcomes as ReadSummary for a file of those bytes.
Outcome ReadSummaryStream(File& stream, ContainerSummary& summary);

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_STREAMING_H
