#include <limits>
#include <new>
#include <vector>

#include "codec/decoder.h"
#include "codec/dictionary.h"
#include "container/file_operations.h"
#include "container/file_streams.h"
#include "container/format.h"
#include "container/names.h"

namespace lzw {
namespace {

// An open container whose header has been read and checked.
struct OpenedContainer {
  std::unique_ptr<File> file;
  ContainerHeader header;
  std::int64_t size = 0;
};

// Opens the container at `path` and reads its header and its length. Returns
// the failure's message, or null.
const char* OpenContainer(FileSystem& files, const std::string& path,
                          OpenedContainer& opened) {
  opened.file = files.Open(path, OpenMode::Read);
  if (!opened.file) return message::kContainerNotFound;
  HeaderBytes bytes{};
  if (opened.file->Read(bytes.data(), bytes.size()) != bytes.size()) {
    return message::kReadContainer;
  }
  opened.header = DecodeHeader(bytes.data());
  if (opened.header.Magic != kContainerMagic) return message::kWrongFormat;
  if (!opened.file->Seek(0, SeekFrom::End)) return message::kReadContainer;
  opened.size = opened.file->Tell();
  if (opened.size < 0) return message::kReadContainer;
  return nullptr;
}

// Reads the table into `table`, with the sentinel entry after the last one,
// once it is known to lie wholly within the file.
const char* ReadTable(const OpenedContainer& container, std::vector<ChunkEntry>& table) {
  const ContainerHeader& header = container.header;
  const std::uint64_t tableEnd =
      std::uint64_t{header.TableOffset} + std::uint64_t{header.ChunkCount} * kEntrySize;
  if (tableEnd > static_cast<std::uint64_t>(container.size)) return message::kReadContainer;
  // No chunks but bytes after the header: the provisional header of a
  // compression that never finished, in front of the chunks it got to write.
  // Restoring it to an empty file would claim a success.
  if (header.ChunkCount == 0 && container.size > static_cast<std::int64_t>(kHeaderSize)) {
    return message::kReadContainer;
  }

  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(std::size_t{header.ChunkCount} * kEntrySize);
    table.resize(std::size_t{header.ChunkCount} + 1);
  } catch (const std::bad_alloc&) {
    return message::kOutOfMemory;
  }
  table.back().DataOffset = header.TableOffset;
  File& file = *container.file;
  if (!file.Seek(header.TableOffset, SeekFrom::Start) ||
      file.Read(bytes.data(), bytes.size()) != bytes.size()) {
    return message::kReadContainer;
  }
  for (std::uint32_t i = 0; i < header.ChunkCount; ++i) {
    table[i] = DecodeEntry(&bytes[std::size_t{i} * kEntrySize]);
  }
  if (header.ChunkCount > 0) table[header.ChunkCount - 1].RunningTotal += 1;
  return nullptr;
}

// Decodes every chunk into `out`, setting the position after each one.
// Returns the first failure's message, or null.
const char* DecodeChunks(DialogServices& services, const OpenedContainer& container,
                         const std::vector<ChunkEntry>& table, FileSink& out) {
  const std::uint32_t count = container.header.ChunkCount;
  std::vector<std::uint8_t> chunk;
  const char* failure = nullptr;
  for (std::uint32_t i = 0; i < count && failure == nullptr; ++i) {
    const std::uint32_t offset = table[i].DataOffset;
    const std::uint32_t length = table[i + 1].DataOffset - offset;
    if (length == 0) {
      failure = message::kOutOfMemory;
    } else if (std::uint64_t{offset} + length >
               static_cast<std::uint64_t>(container.size)) {
      failure = message::kReadContainer;  // reaches past the end of the file
    } else if (length > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
      failure = message::kOutOfMemory;  // more than one buffer can hold
    } else {
      try {
        chunk.resize(length);
      } catch (const std::bad_alloc&) {
        failure = message::kOutOfMemory;
      }
      if (failure == nullptr &&
          (!container.file->Seek(offset, SeekFrom::Start) ||
           container.file->Read(chunk.data(), length) != length)) {
        failure = message::kReadContainer;
      }
      if (failure == nullptr) {
        const std::uint32_t total =
            DecodeChunk(chunk.data(), static_cast<std::int32_t>(length), out);
        if (out.Failed()) {
          failure = message::kWriteDestination;
        } else if (total != table[i].RunningTotal) {
          failure = message::kDecompress;
        }
      }
    }
    if (failure != nullptr) services.ShowMessage(failure);
    services.SetProgressPosition(std::int64_t{i} + 1);
  }
  return failure;
}

}  // namespace

void RestoreFile(DialogServices& services, FileSystem& files) {
  const std::string path = services.GetSelectedPath();
  OpenedContainer container;
  std::vector<ChunkEntry> table;
  const char* failure = OpenContainer(files, path, container);
  if (failure == nullptr) failure = ReadTable(container, table);
  if (failure != nullptr) {
    services.ShowMessage(failure);
    return;
  }

  const std::optional<std::string> destinationPath = RestoredPathFor(path);
  std::unique_ptr<File> destination;
  // A destination that is the container itself (a link) would be truncated
  // before its chunks are read.
  if (destinationPath && !files.SameFile(path, *destinationPath)) {
    destination = files.Open(*destinationPath, OpenMode::Write);
  }
  if (!destination) {
    services.ShowMessage(message::kCreateDestination);
    return;
  }

  services.SetProgressRange(0, container.header.ChunkCount);
  ResetByteTotal();
  bool failed = false;
  {
    FileSink out(*destination);
    failed = DecodeChunks(services, container, table, out) != nullptr;
    const bool written = out.Flush() && destination->Close();
    if (!written && !failed) {
      services.ShowMessage(message::kWriteDestination);
      failed = true;
    }
  }
  FreeDictionary();
  container.file->Close();
  if (!failed) services.ShowMessage(message::kDone);
}

bool ReadContainerSummary(const std::string& path, ContainerSummary& summary,
                          std::string& error, FileSystem& files) {
  OpenedContainer container;
  std::vector<ChunkEntry> table;
  const char* failure = OpenContainer(files, path, container);
  if (failure == nullptr) failure = ReadTable(container, table);
  if (failure != nullptr) {
    error = failure;
    return false;
  }
  summary.ChunkCount = container.header.ChunkCount;
  summary.SourceSize = container.header.SourceSize;
  summary.FileSize = container.size;
  return true;
}

}  // namespace lzw
