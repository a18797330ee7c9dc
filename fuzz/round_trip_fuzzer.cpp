// EncodeChunk then DecodeChunk on arbitrary input must give the input back,
// with the same running totals chunk by chunk, on both of the decoder's
// paths; EncodeChunk must write the
// very chunks of the plain table search (on the first 16 KiB); the chunks
// laid back to back and decoded as one chunk must give it back too;
// CompressFile on three threads must write the container of one thread (for
// sources of 4 to 256 KiB); and
// CompressFile followed by RestoreFile, through a file system held in
// memory, must give it back with "Done!" both times.
//
// The first byte picks how the rest becomes the source, so that the fuzzer
// reaches full dictionaries, long strings and long runs from short inputs:
// 0 the bytes as they are, 1 their lowest bit only, 2 pairs of (run length /
// 64, byte value) expanded into runs, 3 the bytes' low two bits repeated
// eight times over.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/context.h"
#include "codec/decoder.h"
#include "codec/detail/decoder_path.h"
#include "codec/dictionary.h"
#include "codec/encoder.h"
#include "codec/reference/reference.h"
#include "codec/stream.h"
#include "ui/file_operations.h"
#include "container/format/format.h"
#include "fuzz_check.h"
#include "support/memory_file_system.h"
#include "support/recording_services.h"
#include "support/test_data.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes MakeSource(const std::uint8_t* data, std::size_t size) {
  Bytes out;
  if (size == 0) return out;
  const std::uint8_t* rest = data + 1;
  const std::size_t n = size - 1;
  switch (data[0] & 3u) {
    case 0: out.assign(rest, rest + n); break;
    case 1:
      for (std::size_t i = 0; i < n; ++i) out.push_back(rest[i] & 1u);
      break;
    case 2:
      for (std::size_t i = 0; i + 1 < n && out.size() < 600000; i += 2) {
        out.insert(out.end(), std::size_t{rest[i]} * 64 + 1, rest[i + 1]);
      }
      break;
    default:
      for (int copy = 0; copy < 8; ++copy) {
        for (std::size_t i = 0; i < n; ++i) out.push_back(rest[i] & 3u);
      }
      break;
  }
  return out;
}

// The plain table search scans the table for every byte, so it encodes only
// the source's first bytes, enough for full chunks and long runs.
constexpr std::size_t kReferenceBytes = 16384;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lzw;
  const Bytes source = MakeSource(data, size);

  // Encode as the compressor does.
  std::vector<Bytes> chunks;
  std::vector<std::uint32_t> totals;
  MemorySource in(source);
  ResetByteTotal();
  std::uint8_t buffer[BlockLength];
  do {
    std::int32_t length = -1;
    const std::uint32_t total = EncodeChunk(buffer, length, in);
    FUZZ_CHECK(length >= 2 && length <= BlockLength);
    FUZZ_CHECK(totals.empty() || total > totals.back());
    chunks.emplace_back(buffer, buffer + length);
    totals.push_back(total);
  } while (totals.back() < source.size());
  FreeDictionary();
  FUZZ_CHECK(totals.back() == source.size());
  for (std::size_t i = 0; i + 1 < chunks.size(); ++i) {  // every chunk but the last is full
    FUZZ_CHECK(chunks[i].size() == static_cast<std::size_t>(BlockLength));
    FUZZ_CHECK(chunks[i][927] == 0x80 && chunks[i][928] == 0x00);
  }

  // The same chunks and totals as the plain table search.
  const Bytes head(source.begin(),
                   source.begin() + static_cast<std::ptrdiff_t>(std::min(source.size(), kReferenceBytes)));
  const auto fastHead = testing::EncodeAll(head);
  const auto plainHead = testing::EncodeAll(head, ReferenceEncodeChunk);
  FUZZ_CHECK(fastHead.size() == plainHead.size());
  for (std::size_t i = 0; i < fastHead.size(); ++i) {
    FUZZ_CHECK(fastHead[i].bytes == plainHead[i].bytes);
    FUZZ_CHECK(fastHead[i].total == plainHead[i].total);
  }

  // Decode chunk by chunk, on each of the decoder's paths.
  for (const detail::DecoderPath path : {detail::DecoderPath::Wide, detail::DecoderPath::Narrow}) {
    VectorSink out;
    ResetByteTotal();
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      const auto length = static_cast<std::int32_t>(chunks[i].size());
      if (path == detail::DecoderPath::Wide) {
        detail::DecodeChunkWithinBy<detail::DecoderPath::Wide>(
            DefaultCodecContext(), chunks[i].data(), length, out, kNoOutputBound, false);
      } else {
        detail::DecodeChunkWithinBy<detail::DecoderPath::Narrow>(
            DefaultCodecContext(), chunks[i].data(), length, out, kNoOutputBound, false);
      }
      FUZZ_CHECK(State().ByteTotal == totals[i]);
    }
    FreeDictionary();
    FUZZ_CHECK(out.bytes == source);
  }

  // Decode back to back, as one chunk.
  Bytes joined;
  for (const Bytes& chunk : chunks) joined.insert(joined.end(), chunk.begin(), chunk.end());
  VectorSink whole;
  ResetByteTotal();
  const std::uint32_t wholeTotal =
      DecodeChunk(joined.data(), static_cast<std::int32_t>(joined.size()), whole);
  FreeDictionary();
  FUZZ_CHECK(wholeTotal == source.size());
  FUZZ_CHECK(whole.bytes == source);

  // Through the file operations.
  testing::MemoryFileSystem files;
  files.files["s"] = source;
  testing::RecordingServices compress("s");
  CompressFile(compress, files);
  FUZZ_CHECK(compress.Messages() == std::vector<std::string>{message::kDone});
  const Bytes container = files.files.at("s.LZW");
  FUZZ_CHECK(container.size() == kHeaderSize + joined.size() + kEntrySize * chunks.size());
  FUZZ_CHECK(std::equal(joined.begin(), joined.end(), container.begin() + kHeaderSize));
  // On three threads, with segments short enough that the source is cut
  // into several: the very same container and progress calls. Only for
  // sources of a few segments to a few hundred, which keeps the threads'
  // start and stop from taking most of the fuzzer's time.
  if (source.size() >= 4096 && source.size() <= (256u << 10)) {
    testing::MemoryFileSystem threadedFiles;
    threadedFiles.files["s"] = source;
    testing::RecordingServices threaded("s");
    CompressOptions threads;
    threads.Threads = 3;
    threads.SegmentLength = 1024;
    CompressFile(threaded, threadedFiles, threads);
    FUZZ_CHECK(threaded.calls() == compress.calls());
    FUZZ_CHECK(threadedFiles.files.at("s.LZW") == container);
    FUZZ_CHECK(threadedFiles.openHandles == 0);
  }
  files.files.clear();
  files.files["t.lzw"] = container;
  testing::RecordingServices restore("t.lzw");
  RestoreFile(restore, files);
  FUZZ_CHECK(restore.Messages() == std::vector<std::string>{message::kDone});
  FUZZ_CHECK(files.files.at("t") == source);
  FUZZ_CHECK(files.openHandles == 0);
  return 0;
}
