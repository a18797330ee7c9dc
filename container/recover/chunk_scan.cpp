#include "container/recover/chunk_scan.h"

#include <algorithm>

#include "codec/decoder.h"
#include "codec/stream.h"
#include "container/restore/chunk_end.h"

namespace lzw::recover {
namespace {

constexpr auto kBlock = static_cast<std::uint32_t>(BlockLength);
// A table read a window of entries at a time, and the chunks a window of
// the file at a time.
constexpr std::uint32_t kTableWindow = 8192;
constexpr std::size_t kReadWindow = std::size_t{1} << 20;
// A full block's decoder, at its end: codes up to 1023 made, the filler
// read at 11 bits.
constexpr std::int32_t kFullNextCode = 1024;
constexpr std::int32_t kFullCodeWidth = 11;

// Appends to a vector that keeps its room from chunk to chunk.
class OutputSink final : public ByteSink {
 public:
  explicit OutputSink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) { bytes_.clear(); }
  void Write(const std::uint8_t* data, std::size_t size) override {
    bytes_.insert(bytes_.end(), data, data + size);
  }

 private:
  std::vector<std::uint8_t>& bytes_;
};

// The bits after the chunk's last code, to the end of its byte, are zero,
// as its writer leaves them.
bool PaddedWithZeros(const std::uint8_t* bytes, const restore::ChunkEnd& end) {
  const std::uint64_t padEnd = std::uint64_t{end.length} * 8;
  if (end.endBit > padEnd || padEnd - end.endBit > 7) return false;
  return restore::CodeBits(bytes, end.endBit, static_cast<std::uint32_t>(padEnd - end.endBit)) == 0;
}

// Whether the `length` bytes that the decoder stopped in with `state` are a
// full block, as its writer ends one.
bool IsFullBlock(const std::uint8_t* bytes, std::uint32_t length, const CodecState& state,
                 const restore::ChunkEnd& end) {
  return length == kBlock && state.NextCode == kFullNextCode &&
         state.CodeWidth == kFullCodeWidth && end.length == kBlock && end.endBit >= 11 &&
         restore::CodeBits(bytes, end.endBit - 11, 11) == static_cast<std::uint32_t>(FillerCode) &&
         PaddedWithZeros(bytes, end);
}

}  // namespace

std::uint32_t ChunksBefore(std::uint64_t end) {
  if (end <= kFirstChunkOffset) return 0;
  return static_cast<std::uint32_t>((end - kFirstChunkOffset + kBlock - 1) / kBlock);
}

OutputBounds BoundsOf(std::uint32_t length, bool cut) {
  if (cut || length >= kBlock) return {cut ? 0 : kLeastFullOutput, kMostChunkOutput};
  // At most a code of 9 bits or more per 9 bits, each acted on at most as
  // long as the codes before it; at least a code of at most 10 bits per 10
  // bits of all but the last byte, one of them the end code.
  const std::uint64_t codes = std::min<std::uint64_t>(767, std::uint64_t{length} * 8 / 9);
  const std::uint64_t bits = std::uint64_t{length} * 8 - 7;
  const std::uint64_t least = length == 0 ? 0 : std::max<std::uint64_t>(bits / 10, 1) - 1;
  return {least, codes * (codes + 1) / 2};
}

Layout FindLayout(File& file, const ContainerHeader& header, std::uint64_t fileSize) {
  Layout layout;
  layout.header = header;
  layout.fileSize = fileSize;
  // No container lies past 4 GiB: its offsets are 32-bit.
  const std::uint64_t reach = std::min<std::uint64_t>(fileSize, 0xFFFFFFFFu);
  const auto firstEntryAt = [&](std::uint64_t at) {
    if (at + kEntrySize > fileSize) return false;
    EntryBytes bytes{};
    std::error_code error;
    if (file.ReadAt(bytes.data(), bytes.size(), static_cast<std::int64_t>(at), error) !=
        bytes.size()) {
      return false;
    }
    return DecodeEntry(bytes.data()).DataOffset == kFirstChunkOffset;
  };
  const auto useTable = [&](std::uint64_t at) {
    layout.tableFound = true;
    layout.chunksEnd = at;
    layout.chunkCount = ChunksBefore(at);
  };

  const std::uint64_t stated = header.TableOffset;
  if (stated > kFirstChunkOffset && stated <= reach) {
    const std::uint32_t count = ChunksBefore(stated);
    if (firstEntryAt(stated) || fileSize - stated < kEntrySize ||
        stated + std::uint64_t{count} * kEntrySize == fileSize) {
      useTable(stated);
      layout.tableAsHeaderSays = header.ChunkCount == count;
      return layout;
    }
  }
  // A container ends with its table: 14 + 929 (n - 1) + (1 to 929) + 8 n
  // bytes for n chunks, which the length tells apart.
  if (reach > kFirstChunkOffset) {
    const std::uint64_t stride = kBlock + kEntrySize;
    const std::uint64_t count = (reach - kFirstChunkOffset + stride - 1) / stride;
    const std::uint64_t at = reach - count * kEntrySize;
    if (count * stride <= reach - kFirstChunkOffset + kBlock - 1 && at > kFirstChunkOffset &&
        ChunksBefore(at) == count && firstEntryAt(at)) {
      useTable(at);
      return layout;
    }
  }
  layout.chunksEnd = reach;
  layout.empty = fileSize == kHeaderSize && header.ChunkCount == 0 &&
                 header.TableOffset == kFirstChunkOffset;
  layout.cutShort = stated > fileSize && header.ChunkCount == ChunksBefore(stated);
  return layout;
}

TableReader::TableReader(File& file, const Layout& layout) : file_(file) {
  if (!layout.tableFound) return;
  table_ = layout.chunksEnd;
  count_ = layout.chunkCount;
  const std::uint64_t room = (layout.fileSize - table_) / kEntrySize;
  inFile_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(room, count_));
}

std::optional<ChunkEntry> TableReader::Get(std::uint32_t index) {
  if (index >= inFile_) return std::nullopt;
  if (!loaded_ || index < first_ || index - first_ >= kTableWindow) Load(index);
  if (index - first_ >= held_) return std::nullopt;
  ChunkEntry entry = DecodeEntry(&bytes_[std::size_t{index - first_} * kEntrySize]);
  if (index + 1 == count_) entry.RunningTotal += 1;  // the format's one, on the last entry
  return entry;
}

void TableReader::Load(std::uint32_t index) {
  first_ = index - index % kTableWindow;
  const std::uint32_t count = std::min(kTableWindow, inFile_ - first_);
  bytes_.resize(std::size_t{count} * kEntrySize);
  std::error_code error;
  const std::size_t got =
      file_.ReadAt(bytes_.data(), bytes_.size(),
                   static_cast<std::int64_t>(table_ + std::uint64_t{first_} * kEntrySize), error);
  held_ = static_cast<std::uint32_t>(got / kEntrySize);
  loaded_ = true;
}

const std::uint8_t* ChunkScanner::ReadBytes(std::uint64_t offset, std::uint32_t length,
                                            std::error_code& error) {
  if (offset >= windowStart_ && offset + length <= windowStart_ + windowSize_) {
    return window_.data() + (offset - windowStart_);
  }
  window_.resize(kReadWindow);
  windowStart_ = offset;
  const auto want = static_cast<std::size_t>(
      std::min<std::uint64_t>(kReadWindow, layout_.chunksEnd - offset));
  windowSize_ = file_.ReadAt(window_.data(), want, static_cast<std::int64_t>(offset), error);
  if (windowSize_ >= length) return window_.data();
  error.clear();
  windowSize_ = file_.ReadAt(window_.data(), length, static_cast<std::int64_t>(offset), error);
  if (windowSize_ == length) return window_.data();
  windowSize_ = 0;
  return nullptr;
}

bool ChunkScanner::FullBlockAt(std::uint64_t offset) {
  if (offset + kBlock > layout_.chunksEnd) return false;
  probe_.resize(kBlock);
  std::error_code error;
  if (file_.ReadAt(probe_.data(), kBlock, static_cast<std::int64_t>(offset), error) != kBlock) {
    return false;
  }
  NullSink sink;
  const ChunkDecode decoded = DecodeChunkWithin(codec_, probe_.data(), BlockLength, sink,
                                                kMostChunkOutput, true);
  const CodecState& state = codec_.State();
  return !decoded.passedLimit && !decoded.namesEarlierStrings &&
         IsFullBlock(probe_.data(), kBlock, state,
                     restore::FindChunkEnd(probe_.data(), kBlock, state));
}

bool ChunkScanner::Scan(std::uint32_t index, ChunkFacts& facts) {
  const std::uint64_t offset = ChunkOffset(index);
  if (offset >= layout_.chunksEnd) return false;
  const auto length =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlock, layout_.chunksEnd - offset));
  facts.index = index;
  facts.offset = offset;
  facts.length = length;
  facts.kind = ChunkFacts::Kind::Broken;
  facts.decoded = false;
  facts.output.clear();
  facts.failure = Failure::Decompress;
  // Without a table, the chunks end where the file does, or at the chunk
  // that ends with EndCode.
  facts.last = offset + kBlock >= layout_.chunksEnd;

  std::error_code error;
  const std::uint8_t* const bytes = ReadBytes(offset, length, error);
  if (bytes == nullptr) {
    facts.failure = Outcome(Failure::ReadContainer, error);
    return true;
  }
  OutputSink sink(facts.output);
  const ChunkDecode decoded = DecodeChunkWithin(codec_, bytes, static_cast<std::int32_t>(length),
                                                sink, kMostChunkOutput, true);
  if (decoded.passedLimit || decoded.namesEarlierStrings) {
    facts.output.clear();
    return true;
  }
  facts.decoded = true;
  const CodecState state = codec_.State();
  const restore::ChunkEnd end = restore::FindChunkEnd(bytes, length, state);
  const bool padded = PaddedWithZeros(bytes, end);
  if (end.endCode && padded) {
    facts.kind = ChunkFacts::Kind::Ended;
    if (!layout_.tableFound) {
      // The end of the container, unless a full block follows: then the
      // end code was damage in a full chunk.
      if (end.length < length && FullBlockAt(offset + kBlock)) {
        facts.kind = ChunkFacts::Kind::Broken;
        return true;
      }
      facts.length = end.length;
      facts.last = true;
    } else if (offset + end.length != layout_.chunksEnd) {
      // The table begins elsewhere: an end code before the last chunk's
      // place, or short of the table, is damage.
      facts.kind = ChunkFacts::Kind::Broken;
    }
    return true;
  }
  if (IsFullBlock(bytes, length, state, end)) {
    facts.kind = ChunkFacts::Kind::Full;
    return true;
  }
  // The file ends inside it, with its decoder stopped at the cut (within the
  // last two codes' bits), not at a damaged code before it.
  if (layout_.cutShort && length < kBlock && offset + length == layout_.fileSize &&
      end.endBit + 24 >= std::uint64_t{length} * 8) {
    facts.kind = ChunkFacts::Kind::Cut;
    facts.failure = Failure::ReadContainer;
  }
  return true;
}

}  // namespace lzw::recover
