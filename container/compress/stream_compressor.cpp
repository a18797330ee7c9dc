#include <array>
#include <algorithm>
#include <new>
#include <vector>

#include "codec/context.h"
#include "codec/dictionary.h"
#include "codec/stream.h"
#include "container/compress/chunk_producer.h"
#include "container/compress/container_writer.h"
#include "container/streaming.h"

namespace lzw {
namespace {

// The most source bytes that one chunk reads: a full chunk covers at most
// 767 * 768 / 2 of them (a run of one byte value), and reads the byte after
// them before it pushes it back. With this many bytes in hand, a chunk ends
// where it would end with the whole source in hand.
constexpr std::size_t kMostChunkInput = std::size_t{767} * 768 / 2 + 1;
// Source bytes gathered before chunks are encoded from them.
constexpr std::size_t kGathered = 4 * kMostChunkInput;

// The source bytes handed over and not yet encoded, as the encoder's
// source. Its window is all of them; it ends only once the source has.
class GatheredSource final : public ByteSource {
 public:
  std::vector<std::uint8_t> bytes;

  // The window over `bytes`, from `from` on.
  void Show(std::size_t from) { SetWindow(bytes.data() + from, bytes.data() + bytes.size()); }
  std::size_t Taken() const { return static_cast<std::size_t>(Next() - bytes.data()); }

 private:
  // Reached only at the end of the source: until then a chunk is encoded
  // only with more bytes in hand than it can read.
  bool Underflow() override { return false; }
};

class Compressor final : public StreamCompressor {
 public:
  Compressor(std::unique_ptr<File> file, std::unique_ptr<CodecContext> codec)
      : file_(std::move(file)), codec_(std::move(codec)), writer_(*file_, 0),
        chunks_(*codec_, source_, buffer_.data()) {
    source_.bytes.reserve(kGathered);
  }

  Outcome Write(const void* data, std::size_t size) override {
    if (!failure_.Ok() || finished_) return failure_;
    const auto* from = static_cast<const std::uint8_t*>(data);
    try {
      while (size > 0) {
        const std::size_t take = std::min(size, kGathered - source_.bytes.size());
        source_.bytes.insert(source_.bytes.end(), from, from + take);
        from += take;
        size -= take;
        if (!Encode(false)) return failure_;
      }
    } catch (const std::bad_alloc&) {
      return Fail(Failure::OutOfMemory);
    }
    return {};
  }

  Outcome Finish() override {
    if (!failure_.Ok() || finished_) return failure_;
    finished_ = true;
    try {
      if (!Encode(true)) return failure_;
    } catch (const std::bad_alloc&) {
      return Fail(Failure::OutOfMemory);
    }
    Outcome outcome = writer_.Finish();
    if (!file_->Close() && outcome.Ok()) outcome = {Failure::WriteContainer, file_->LastError()};
    failure_ = outcome;
    return outcome;
  }

 private:
  // Encodes the chunks that the bytes in hand settle, or, at the end, all of
  // them; false on a failure.
  bool Encode(bool atEnd) {
    std::size_t from = 0;
    for (;;) {
      const std::size_t left = source_.bytes.size() - from;
      if (!atEnd && left < kMostChunkInput) break;
      source_.Show(from);
      const ProducedChunk chunk = chunks_.Next();
      from = source_.Taken();
      if (const Outcome added = writer_.Add(chunk); !added.Ok()) {
        Fail(added);
        return false;
      }
      if (atEnd && chunk.sourceEnded) break;
    }
    source_.bytes.erase(source_.bytes.begin(), source_.bytes.begin() + static_cast<std::ptrdiff_t>(from));
    return true;
  }

  Outcome Fail(Outcome failure) {
    failure_ = failure;
    writer_.Abandon();
    file_->Close();
    return failure_;
  }

  std::unique_ptr<File> file_;
  std::unique_ptr<CodecContext> codec_;
  std::array<std::uint8_t, BlockLength> buffer_{};
  GatheredSource source_;
  ContainerWriter writer_;
  InOrderChunks chunks_;
  Outcome failure_;
  bool finished_ = false;
};

}  // namespace

Outcome StreamCompressor::Start(OutputTarget& container,
                                std::unique_ptr<StreamCompressor>& compressor) {
  try {
    auto codec = std::make_unique<CodecContext>(CodecContext::ForEncoding{});
    std::error_code reason;
    std::unique_ptr<File> file = container.Create(OpenMode::Update, reason);
    if (!file) return {Failure::CreateContainer, reason};
    compressor = std::make_unique<Compressor>(std::move(file), std::move(codec));
  } catch (const std::bad_alloc&) {
    return Failure::OutOfMemory;
  }
  return {};
}

}  // namespace lzw
