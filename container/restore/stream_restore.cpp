// RestoreStream: a container read once, front to back. The chunks are found
// from the code stream itself, which the compressor lays out back to back
// from offset 14, each ending where its last code ends and no chunk longer
// than a block: the decoder is given a block at a time, and where it stops
// is where the next chunk begins. The places and totals found are kept in a
// compact table and checked against the container's own once it comes.
#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "codec/context.h"
#include "codec/decoder.h"
#include "codec/dictionary.h"
#include "container/file_streams.h"
#include "container/format/chunk_table.h"
#include "container/format/format.h"
#include "container/restore/chunk_end.h"
#include "container/restore/pipeline.h"
#include "container/streaming.h"

namespace lzw {
namespace {

constexpr std::uint64_t kLargestOutput = std::numeric_limits<std::uint32_t>::max();
// Bytes of the stream no longer needed that are let go together.
constexpr std::size_t kForgetAtOnce = std::size_t{1} << 18;

// The stream, read front to back, with the bytes from the chunk in hand on
// kept: a block's worth is read ahead of where a chunk begins, and what of
// it lies past the chunk's end is the next chunk's start.
class StreamReader {
 public:
  explicit StreamReader(File& stream) : stream_(stream) {}

  // Copies the next `size` bytes; false if the stream ends or fails first.
  bool Read(std::uint8_t* to, std::size_t size) {
    if (!Hold(position_ + size)) return false;
    std::copy_n(held_.begin() + static_cast<std::ptrdiff_t>(position_ - heldFrom_), size, to);
    position_ += size;
    return true;
  }

  // Goes back, or on, to byte `at` of the stream, no earlier than the last
  // place given to Forget.
  void MoveTo(std::uint64_t at) { position_ = at; }
  // The bytes before `at` are not needed again. They go once there are
  // enough of them that moving the rest down costs little for each.
  void Forget(std::uint64_t at) {
    const auto drop = static_cast<std::size_t>(std::min<std::uint64_t>(at - heldFrom_, held_.size()));
    if (drop < kForgetAtOnce && drop < held_.size()) return;
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(drop));
    heldFrom_ += drop;
  }

  // The held bytes from byte `at` on.
  const std::uint8_t* At(std::uint64_t at) const {
    return held_.data() + static_cast<std::size_t>(at - heldFrom_);
  }

  // Whether the stream holds byte `end` - 1, reading on as far as that.
  bool Holds(std::uint64_t end) { return Hold(end); }

  // Reads on, keeping nothing, until byte `end` - 1; false if the stream
  // ends or fails first.
  bool ReadThrough(std::uint64_t end) {
    for (std::uint64_t at = std::max(position_, heldFrom_); at < end;) {
      const std::uint64_t step = std::min<std::uint64_t>(end - at, kStreamBufferSize);
      Forget(at);
      if (!Hold(at + step)) return false;
      at += step;
    }
    Forget(end);
    position_ = end;
    return true;
  }

  std::error_code Reason() const { return stream_.LastError(); }

  // Hands over what is held from byte `at` on (at least two bytes, where
  // the stream holds them), so that another reader can go on from there;
  // false if a read fails.
  bool TakeRest(std::uint64_t at, std::vector<std::uint8_t>& rest) {
    rest.clear();
    Forget(at);
    // Two bytes, where there are, tell whether another container begins.
    if (heldFrom_ + held_.size() < at + 2 && !Hold(at + 2) && stream_.LastError()) return false;
    if (heldFrom_ + held_.size() > at) {
      rest.assign(held_.begin() + static_cast<std::ptrdiff_t>(at - heldFrom_), held_.end());
    }
    held_.clear();
    heldFrom_ = at + rest.size();
    position_ = heldFrom_;
    return true;
  }

  // Reads on to the stream's end, keeping nothing, and sets `size` to its
  // length; false if a read fails.
  bool ReadToEnd(std::uint64_t& size) {
    Forget(position_);
    while (Hold(heldFrom_ + held_.size() + 1)) Forget(heldFrom_ + held_.size());
    size = heldFrom_ + held_.size();
    return !stream_.LastError();
  }


 private:
  // Reads on until byte `end` (exclusive) is held; false if the stream ends
  // or fails first.
  bool Hold(std::uint64_t end) {
    while (heldFrom_ + held_.size() < end) {
      const std::size_t want = static_cast<std::size_t>(
          std::max<std::uint64_t>(end - heldFrom_ - held_.size(), kStreamBufferSize / 4));
      const std::size_t before = held_.size();
      held_.resize(before + want);
      const std::size_t got = stream_.Read(held_.data() + before, want);
      held_.resize(before + got);
      if (got == 0) return false;
    }
    return true;
  }

  File& stream_;
  std::vector<std::uint8_t> held_;  // bytes heldFrom_ on
  std::uint64_t heldFrom_ = 0;
  std::uint64_t position_ = 0;
};

// Checks the chunks found against the container's table, read entry by
// entry from the stream, the way a restore from the file checks and decodes
// its chunks in order, with the first failure that one meets: the table not
// whole in the stream (ReadContainer) before anything else; then, chunk by
// chunk, a length of 0 (OutOfMemory), a chunk past the file's end
// (ReadContainer) or too long to hold (OutOfMemory), and a total that is
// not the table's (Decompress). A table chunk must be the run of found
// chunks from its offset to the next one's, each but its last a whole
// block: one that is not was not decoded as the restore decodes it, and
// the stream cannot tell what it holds (Decompress).
Outcome CheckTable(StreamReader& reader, const ContainerHeader& header, const ChunkTable& found,
                   std::vector<std::uint8_t>* rest) {
  const std::uint64_t tableEnd =
      std::uint64_t{header.TableOffset} + std::uint64_t{header.ChunkCount} * kEntrySize;
  bool whole = true;
  std::uint32_t read = 0;
  const auto readEntry = [&]() {
    EntryBytes bytes{};
    const std::uint64_t at = header.TableOffset + std::uint64_t{read} * kEntrySize;
    reader.Forget(at);
    reader.MoveTo(at);
    whole = whole && reader.Read(bytes.data(), bytes.size());
    ChunkEntry entry = DecodeEntry(bytes.data());
    if (++read == header.ChunkCount) entry.RunningTotal += 1;  // the format's one
    return entry;
  };
  // The first table chunk that fails, where it lies, and how, once known.
  Outcome verdict;
  bool suspect = false;  // it fails by where it lies, which the file's size decides
  std::uint64_t suspectEnd = 0;
  std::uint32_t suspectLength = 0;

  ChunkTable::Cursor chunks(found);
  std::uint32_t offset = 0;  // of the next found chunk
  std::uint32_t length = 0;
  std::uint32_t total = 0;
  bool more = chunks.Next(offset, length, total);
  ChunkEntry entry = header.ChunkCount > 0 ? readEntry() : ChunkEntry{};
  for (std::uint32_t k = 0; k < header.ChunkCount && whole && verdict.Ok() && !suspect; ++k) {
    const ChunkEntry next = k + 1 < header.ChunkCount ? readEntry() : ChunkEntry{header.TableOffset, 0};
    const std::uint32_t claimedLength = next.DataOffset - entry.DataOffset;
    const std::uint64_t end = std::uint64_t{entry.DataOffset} + claimedLength;
    bool matches = more && offset == entry.DataOffset && claimedLength > 0;
    std::uint32_t after = total;
    while (matches) {
      const std::uint64_t chunkEnd = std::uint64_t{offset} + length;
      const bool wholeBlock = length == static_cast<std::uint32_t>(BlockLength);
      after = total;
      more = chunks.Next(offset, length, total);
      if (chunkEnd == end) break;
      matches = chunkEnd < end && wholeBlock && more;
    }
    if (claimedLength == 0) {
      verdict = Failure::OutOfMemory;
    } else if (!matches) {
      suspect = true;
      suspectEnd = end;
      suspectLength = claimedLength;
    } else if (after != entry.RunningTotal) {
      verdict = Failure::Decompress;
    }
    entry = next;
  }
  if (!whole || !reader.ReadThrough(tableEnd)) return {Failure::ReadContainer, reader.Reason()};
  // The stream's length matters only to a chunk that fails by where it
  // lies; otherwise what follows the table is left to the caller.
  if (rest != nullptr && !suspect) {
    // (A container of no chunks may say its table is anywhere: it ends
    // where its header does.)
    const std::uint64_t end = std::max<std::uint64_t>(tableEnd, kHeaderSize);
    if (!reader.TakeRest(end, *rest)) return {Failure::ReadContainer, reader.Reason()};
    return verdict;
  }
  std::uint64_t fileSize = 0;
  if (!reader.ReadToEnd(fileSize)) return {Failure::ReadContainer, reader.Reason()};
  if (suspect) {
    if (suspectEnd > fileSize) return Failure::ReadContainer;
    if (suspectLength > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
      return Failure::OutOfMemory;
    }
    return Failure::Decompress;
  }
  return verdict;
}

}  // namespace

Outcome RestoreStream(File& stream, OutputTarget& target, ProgressSink& progress) {
  return RestoreStream(stream, target, progress, nullptr);
}

Outcome RestoreStream(File& stream, OutputTarget& target, ProgressSink& progress,
                      std::vector<std::uint8_t>* rest) {
  if (rest != nullptr) rest->clear();
  StreamReader reader(stream);
  HeaderBytes bytes{};
  if (!reader.Read(bytes.data(), bytes.size())) return {Failure::ReadContainer, reader.Reason()};
  const ContainerHeader header = DecodeHeader(bytes.data());
  if (header.Magic != kContainerMagic) return Failure::WrongFormat;
  // The chunks lie from the header to the table; a container with none has
  // nothing after its header, but for another container where the stream
  // may hold more than one.
  const bool emptyBeforeAnother =
      header.ChunkCount == 0 && rest != nullptr && reader.Holds(kHeaderSize + 2) &&
      reader.At(kHeaderSize)[0] == (kContainerMagic & 0xFF) &&
      reader.At(kHeaderSize)[1] == (kContainerMagic >> 8);
  if (!emptyBeforeAnother &&
      (header.ChunkCount == 0 ? reader.Holds(kHeaderSize + 1) : header.TableOffset < kHeaderSize)) {
    return {Failure::ReadContainer, reader.Reason()};
  }
  if (emptyBeforeAnother) {
    std::error_code reason;
    const std::unique_ptr<File> destination = target.Create(OpenMode::Write, reason);
    if (!destination) return {Failure::CreateDestination, reason};
    progress.Range(0, 0);
    if (!destination->Close()) return {Failure::WriteDestination, destination->LastError()};
    if (!reader.TakeRest(kHeaderSize, *rest)) return {Failure::ReadContainer, reader.Reason()};
    return {};
  }
  std::unique_ptr<CodecContext> codec;
  try {
    codec = std::make_unique<CodecContext>();
  } catch (const std::bad_alloc&) {
    return Failure::OutOfMemory;
  }
  std::error_code reason;
  const std::unique_ptr<File> destination = target.Create(OpenMode::Write, reason);
  if (!destination) return {Failure::CreateDestination, reason};

  progress.Range(0, header.ChunkCount);
  Outcome outcome;
  {
    BlockSink out(*destination, restore::kDestinationBlock);
    try {
      ChunkTable found;
      std::uint64_t total = 0;
      std::uint64_t at = kHeaderSize;
      while (at < header.TableOffset && outcome.Ok()) {
        const auto length =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(BlockLength, header.TableOffset - at));
        reader.Forget(at);
        if (!reader.Holds(at + length)) {  // the stream ends inside the chunks
          outcome = {Failure::ReadContainer, reader.Reason()};
          break;
        }
        const ChunkDecode decoded = DecodeChunkWithin(*codec, reader.At(at), static_cast<std::int32_t>(length),
                                                      out, kLargestOutput - total);
        total += decoded.written;
        const std::uint64_t end =
            at + restore::FindChunkEnd(reader.At(at), length, codec->State()).length;
        found.Append(static_cast<std::uint32_t>(end - at), static_cast<std::uint32_t>(total));
        at = end;
        progress.Position(std::min<std::uint64_t>(found.size(), header.ChunkCount));
        if (decoded.passedLimit) {
          outcome = Failure::Decompress;
        } else if (out.Failed()) {
          outcome = {Failure::WriteDestination, out.FailureSoFar().Reason()};
        }
      }
      if (outcome.Ok()) {
        outcome = CheckTable(reader, header, found, rest);
      } else if (outcome.failure != Failure::ReadContainer &&
                 !reader.ReadThrough(std::uint64_t{header.TableOffset} +
                                     std::uint64_t{header.ChunkCount} * kEntrySize)) {
        // A table that the stream does not hold whole comes first, as it
        // does for a restore from a file.
        outcome = {Failure::ReadContainer, reader.Reason()};
      }
    } catch (const std::bad_alloc&) {
      outcome = Failure::OutOfMemory;
    }
    outcome = restore::FinishDestination(outcome, out, *destination);
  }
  return outcome;
}

}  // namespace lzw
