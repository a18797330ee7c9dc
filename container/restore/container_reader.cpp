/*
 * Opens a container, checks that its chunk table can be read, and decodes chunks while holding
 * only a window of the table and a window of chunk bytes. OpenContainer supplies the header and
 * file size that the later steps rely on. GetChunk turns two neighbouring table entries into a
 * ChunkRef, which ChunkReader::Decode checks, reads and hands to the decoder. The table and chunk
 * readers move the same file's position, so each seeks before it reads.
 */
#include "container/restore/container_reader.h"

#include <algorithm>
#include <limits>
#include <new>


namespace lzw::restore {
namespace {

// Entries of the chunk table held at a time (at most), so that a large
// container does not hold its table in memory.
constexpr std::uint32_t kTableWindow = TableCursor::kWindowEntries;

// The rest of a chunk, read on from where the file stands.
class FileChunkSource final : public ChunkSource {
 public:
  explicit FileChunkSource(File& file) : file_(file) {}
  bool Read(std::uint8_t* to, std::size_t size) override {
    // Once a read falls short the failure sticks, and the file is not touched again.
    failed_ = failed_ || file_.Read(to, size) != size;
    return !failed_;
  }
  bool Failed() const { return failed_; }

 private:
  File& file_;
  bool failed_ = false;
};

}  // namespace

// The header is read from where the file stands, so the file must be at its start; on success it
// is left at its end.
Outcome OpenContainer(File& file, OpenedContainer& opened) {
  opened.file = &file;
  HeaderBytes bytes{};
  if (file.Read(bytes.data(), bytes.size()) != bytes.size()) {
    return {Failure::ReadContainer, file.LastError()};
  }
  opened.header = DecodeHeader(bytes.data());
  if (opened.header.Magic != kContainerMagic) return Failure::WrongFormat;
  if (!file.Seek(0, SeekFrom::End)) return {Failure::ReadContainer, file.LastError()};
  opened.size = file.Tell();
  if (opened.size < 0) return {Failure::ReadContainer, file.LastError()};
  return {};
}

bool TableCursor::Get(std::uint32_t i, ChunkEntry& entry) {
  // The index just past the last entry stands for the table's own start, which ends the last
  // chunk. Larger indexes must not be asked for.
  if (i == header_.ChunkCount) {
    entry = ChunkEntry{header_.TableOffset, 0};
    return true;
  }
  if (i < first_ || i - first_ >= count_) {
    if (!Load(i)) return false;
  }
  entry = window_[i - first_];
  return true;
}

bool TableCursor::Load(std::uint32_t entry) {
  // Windows start at multiples of their size, so that a reader that jumps
  // about the table reads each window whole and the same way every time.
  const std::uint32_t first = entry - entry % windowEntries_;
  // The last window may be shorter: with windows of 4 and 10 entries, entry 9 loads 2 entries from
  // 8 on.
  const std::uint32_t count = std::min(windowEntries_, header_.ChunkCount - first);
  bytes_.resize(std::size_t{count} * kEntrySize);
  window_.resize(count);
  // Emptied before the read, so that after a failure Get loads again instead of serving entries
  // under the old first_.
  count_ = 0;
  if (!file_.Seek(std::int64_t{header_.TableOffset} + std::int64_t{first} * kEntrySize,
                  SeekFrom::Start) ||
      file_.Read(bytes_.data(), bytes_.size()) != bytes_.size()) {
    return false;
  }
  for (std::uint32_t k = 0; k < count; ++k) {
    window_[k] = DecodeEntry(&bytes_[std::size_t{k} * kEntrySize]);
  }
  // The table's last total is stored one short: 4499 there is handed out as 4500.
  if (first + count == header_.ChunkCount) window_[count - 1].RunningTotal += 1;
  first_ = first;
  count_ = count;
  return true;
}

Outcome CheckTable(const OpenedContainer& container) {
  const ContainerHeader& header = container.header;
  // Summed in 64 bits, so that a large offset and count cannot wrap round to an end that seems to
  // fit.
  const std::uint64_t tableEnd =
      std::uint64_t{header.TableOffset} + std::uint64_t{header.ChunkCount} * kEntrySize;
  if (tableEnd > static_cast<std::uint64_t>(container.size)) return Failure::ReadContainer;
  // No chunks but bytes after the header: the provisional header of a
  // compression that never finished, in front of the chunks it got to write.
  // Restoring it to an empty file would claim a success.
  if (header.ChunkCount == 0 && container.size > static_cast<std::int64_t>(kHeaderSize)) {
    return Failure::ReadContainer;
  }
  try {
    TableCursor cursor(container);
    ChunkEntry entry;
    // One Get per window is enough to load it whole. This tests only that the entries can be read,
    // not what they say.
    for (std::uint32_t i = 0; i < header.ChunkCount; i += kTableWindow) {
      if (!cursor.Get(i, entry)) return {Failure::ReadContainer, container.file->LastError()};
    }
  } catch (const std::bad_alloc&) {
    return Failure::OutOfMemory;
  }
  return {};
}

bool GetChunk(TableCursor& table, std::uint32_t i, ChunkRef& chunk) {
  ChunkEntry entry;
  ChunkEntry next;
  if (!table.Get(i, entry) || !table.Get(i + 1, next)) return false;
  // A chunk runs up to the next one's offset: 14 and 943 give 929 bytes. Equal offsets give length
  // 0, which ChunkReader::Check refuses.
  chunk = ChunkRef{entry.DataOffset, next.DataOffset - entry.DataOffset, entry.RunningTotal};
  return true;
}

// Serves a chunk from the window, loading as much of the file from the chunk's offset as fits, so
// that the chunks after it often need no read. The chunk must be no longer than windowBytes_, and
// `bytes` holds only until the window is next loaded.
Outcome ChunkReader::Read(const ChunkRef& chunk, const std::uint8_t*& bytes) {
  if (const Failure failure = Check(chunk); failure != Failure::None) return failure;
  const std::uint64_t end = std::uint64_t{chunk.offset} + chunk.length;
  if (chunk.offset >= windowStart_ && end <= windowStart_ + windowSize_) {
    bytes = window_.data() + (chunk.offset - windowStart_);
    return {};
  }
  try {
    window_.resize(windowBytes_);
  } catch (const std::bad_alloc&) {
    window_.clear();
    windowSize_ = 0;
    return Failure::OutOfMemory;
  }
  windowStart_ = chunk.offset;
  // windowStart_ has already moved, so a failure from here on must not leave the old bytes passing
  // for the new place.
  windowSize_ = 0;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(
      window_.size(), static_cast<std::uint64_t>(size_) - chunk.offset));
  std::size_t got = 0;
  if (file_.Seek(chunk.offset, SeekFrom::Start)) got = file_.Read(window_.data(), want);
  // The long read may have failed on bytes beyond this chunk, so the chunk alone is tried before
  // it is given up.
  if (got < chunk.length) {
    got = 0;
    if (file_.Seek(chunk.offset, SeekFrom::Start)) {
      got = file_.Read(window_.data(), chunk.length);
    }
    if (got != chunk.length) return {Failure::ReadContainer, file_.LastError()};
  }
  windowSize_ = got;
  bytes = window_.data();
  return {};
}

// Reads the chunk and drops the bytes, to find a read failure before the decoder has written
// anything. The window serves as scratch space, so its contents no longer count.
bool ChunkReader::ReadThrough(const ChunkRef& chunk) {
  window_.resize(windowBytes_);
  windowSize_ = 0;
  if (!file_.Seek(chunk.offset, SeekFrom::Start)) return false;
  for (std::uint32_t left = chunk.length; left > 0;) {
    const std::size_t piece = std::min<std::size_t>(left, window_.size());
    if (file_.Read(window_.data(), piece) != piece) return false;
    left -= static_cast<std::uint32_t>(piece);
  }
  return true;
}

// A chunk that fits the window is decoded from memory; a longer one is read through once, then
// decoded piece by piece from the file.
Outcome ChunkReader::Decode(CodecContext& codec, const ChunkRef& chunk, ByteSink& sink,
                            std::uint64_t bound, ChunkDecode& decoded, bool stopAtEarlierStrings) {
  const auto length = static_cast<std::int32_t>(chunk.length);
  if (chunk.length <= windowBytes_) {
    const std::uint8_t* bytes = nullptr;
    if (Outcome failure = Read(chunk, bytes); !failure.Ok()) return failure;
    decoded = DecodeChunkWithin(codec, bytes, length, sink, bound, stopAtEarlierStrings);
    return {};
  }
  if (const Failure failure = Check(chunk); failure != Failure::None) return failure;
  try {
    // The second seek goes back to the chunk's start, because FileChunkSource reads from where the
    // file stands.
    if (!ReadThrough(chunk) || !file_.Seek(chunk.offset, SeekFrom::Start)) {
      return {Failure::ReadContainer, file_.LastError()};
    }
  } catch (const std::bad_alloc&) {
    window_.clear();
    return Failure::OutOfMemory;
  }
  FileChunkSource source(file_);
  decoded = DecodeChunkFrom(codec, source, length, sink, bound, stopAtEarlierStrings);
  // A read can still fail the second time; that outranks the decoder's result, though the sink may
  // already have taken output.
  if (source.Failed()) return {Failure::ReadContainer, file_.LastError()};
  return {};
}

Failure ChunkReader::Check(const ChunkRef& chunk) const {
  if (chunk.length == 0) return Failure::OutOfMemory;
  if (std::uint64_t{chunk.offset} + chunk.length > static_cast<std::uint64_t>(size_)) {
    return Failure::ReadContainer;
  }
  // The decoder takes the length as a signed 32-bit number.
  if (chunk.length > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    return Failure::OutOfMemory;
  }
  return Failure::None;
}

}  // namespace lzw::restore
