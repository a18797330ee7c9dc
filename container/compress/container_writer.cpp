#include "container/compress/container_writer.h"

#include <limits>

namespace lzw {
namespace {

constexpr std::uint64_t kLargestOffset = std::numeric_limits<std::uint32_t>::max();

}  // namespace

ContainerWriter::ContainerWriter(File& container, std::uint32_t sourceSize)
    : file_(container), out_(container) {
  header_.SourceSize = sourceSize;
  const HeaderBytes provisional = EncodeHeader(header_);
  out_.Write(provisional.data(), provisional.size());
}

Outcome ContainerWriter::Add(const ProducedChunk& chunk) {
  const std::uint64_t covered = covered_ + (chunk.runningTotal - static_cast<std::uint32_t>(covered_));
  if (covered > kLargestOffset) return Failure::SourceTooLarge;  // past what the format counts
  const std::uint64_t end =
      std::uint64_t{header_.TableOffset} + chunk.length + kEntrySize * (table_.size() + 1);
  if (end > kLargestOffset) return Failure::ContainerTooLarge;
  covered_ = covered;
  table_.Append(chunk.length, chunk.runningTotal);
  out_.Write(chunk.bytes, chunk.length);
  if (out_.Failed()) return {Failure::WriteContainer, file_.LastError()};
  header_.TableOffset += chunk.length;
  ++header_.ChunkCount;
  return {};
}

Outcome ContainerWriter::Finish() {
  header_.SourceSize = static_cast<std::uint32_t>(covered_);
  table_.ForEach([this](const ChunkEntry& entry) {
    const EntryBytes bytes = EncodeEntry(entry);
    out_.Write(bytes.data(), bytes.size());
  });
  const HeaderBytes final = EncodeHeader(header_);
  if (!out_.Flush() || !file_.Seek(0, SeekFrom::Start) ||
      !file_.Write(final.data(), final.size())) {
    return {Failure::WriteContainer, file_.LastError()};
  }
  return {};
}

}  // namespace lzw
