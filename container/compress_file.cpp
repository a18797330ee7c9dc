/*
 * Packs the file selected in the dialog into a container written beside it and ends by showing one
 * message. CompressFile checks the size and both paths before it opens the container, because
 * opening it is the first step that leaves something on disk. WriteChunks then writes a
 * provisional header, the chunks and the table, and goes back to write the header again once its
 * offset and count are known. Failures travel as message pointers, with null for success.
 */
#include <limits>
#include <new>
#include <vector>

#include "codec/dictionary.h"
#include "codec/encoder.h"
#include "container/file_operations.h"
#include "container/file_streams.h"
#include "container/format.h"
#include "container/names.h"

namespace lzw {
namespace {

constexpr std::uint64_t kLargestOffset = std::numeric_limits<std::uint32_t>::max();

// Measures the source and leaves it at its start; -1 if it cannot.
std::int64_t MeasureSize(File& source) {
  if (!source.Seek(0, SeekFrom::End)) return -1;
  const std::int64_t size = source.Tell();
  if (!source.Seek(0, SeekFrom::Start)) return -1;
  return size;
}

// The chunk loop and the final table and header. Returns the failure's
// message, or null when the container is complete.
const char* WriteChunks(DialogServices& services, File& sourceFile, File& container,
                        ContainerHeader& header) {
  FileSink out(container);
  const HeaderBytes provisional = EncodeHeader(header);
  out.Write(provisional.data(), provisional.size());

  std::uint8_t* const buffer = new (std::nothrow) std::uint8_t[BlockLength];
  if (buffer == nullptr) {
    out.Flush();
    return message::kOutOfMemory;
  }
  const std::unique_ptr<std::uint8_t[]> bufferOwner(buffer);

  services.SetProgressRange(0, header.SourceSize);
  ResetByteTotal();

  FileSource source(sourceFile);
  std::vector<ChunkEntry> table;
  const char* failure = nullptr;
  try {
    for (;;) {
      // Goes in as the buffer's capacity and comes back as the number of bytes encoded.
      std::int32_t length = BlockLength;
      // The table follows the chunks, so until the last one is written TableOffset is also where
      // the next chunk starts.
      table.push_back(ChunkEntry{header.TableOffset, 0});
      ChunkEntry& entry = table.back();
      entry.RunningTotal = EncodeChunk(buffer, length, source);
      // Where the container would end if this chunk were the last. With TableOffset 100, length 50
      // and a third entry, that is 150 + 3 * kEntrySize. The sum is 64-bit so that it cannot wrap
      // before the comparison.
      const std::uint64_t end = std::uint64_t{header.TableOffset} +
                                static_cast<std::uint32_t>(length) +
                                kEntrySize * table.size();
      if (end > kLargestOffset) {
        failure = message::kContainerTooLarge;
        break;
      }
      out.Write(buffer, static_cast<std::size_t>(length));
      if (out.Failed()) {
        failure = message::kWriteContainer;
        break;
      }
      header.TableOffset += static_cast<std::uint32_t>(length);
      services.SetProgressPosition(entry.RunningTotal);
      ++header.ChunkCount;
      // Tested after encoding, so even an empty source yields a chunk and table.back() below has
      // an entry. It also precedes the AtEnd test, since a source that ends exactly at its
      // measured size is a success.
      if (entry.RunningTotal >= header.SourceSize) break;
      if (source.AtEnd()) {  // the source shrank, or a read failed
        failure = message::kReadSource;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    failure = message::kOutOfMemory;
  }
  // Reached after a break and after bad_alloc alike.
  FreeDictionary();
  if (failure != nullptr) {
    out.Flush();
    return failure;
  }

  // The last entry is stored one lower, 1000 as 999, and only now because the loop compares the
  // full total.
  table.back().RunningTotal -= 1;
  for (const ChunkEntry& entry : table) {
    const EntryBytes bytes = EncodeEntry(entry);
    out.Write(bytes.data(), bytes.size());
  }
  const HeaderBytes final = EncodeHeader(header);
  // Flush must come before Seek, or bytes still held by the sink would land over the header.
  if (!out.Flush() || !container.Seek(0, SeekFrom::Start) ||
      !container.Write(final.data(), final.size())) {
    return message::kWriteContainer;
  }
  return nullptr;
}

}  // namespace

void CompressFile(DialogServices& services, FileSystem& files) {
  const std::string path = services.GetSelectedPath();
  const std::unique_ptr<File> source = files.Open(path, OpenMode::Read);
  if (!source) {
    services.ShowMessage(message::kSourceNotFound);
    return;
  }
  // Measured before the container is created, so that a source the format
  // cannot describe leaves nothing behind.
  const std::int64_t size = MeasureSize(*source);
  if (size < 0) {
    services.ShowMessage(message::kReadSource);
    return;
  }
  // Keeps the later cast to 32 bits lossless: 4294967295 passes, 4294967296 does not.
  if (static_cast<std::uint64_t>(size) > kLargestOffset) {
    services.ShowMessage(message::kSourceTooLarge);
    return;
  }
  // A container name that leads back to the source (a link) would truncate
  // the source before it is read.
  const std::string containerPath = ContainerPathFor(path);
  if (files.SameFile(path, containerPath)) {
    services.ShowMessage(message::kCreateContainer);
    return;
  }
  const std::unique_ptr<File> container = files.Open(containerPath, OpenMode::Update);
  if (!container) {
    services.ShowMessage(message::kCreateContainer);
    return;
  }

  ContainerHeader header;
  header.SourceSize = static_cast<std::uint32_t>(size);
  const char* failure = WriteChunks(services, *source, *container, header);
  // Close runs even after a failure, but the earlier message wins.
  if (!container->Close() && failure == nullptr) failure = message::kWriteContainer;
  source->Close();
  services.ShowMessage(failure != nullptr ? failure : message::kDone);
}

}  // namespace lzw
