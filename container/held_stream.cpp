// HoldStream and ReadSummaryStream: a stream taken whole when it is short,
// and a container's summary read once, front to back.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "container/file_streams.h"
#include "container/format/format.h"
#include "container/streaming.h"

namespace lzw {
namespace {

// Bytes held in memory, as a file that can seek and may be read at offsets
// from several threads at once.
class HeldFile final : public File {
 public:
  // The bytes do not change after construction, which is what lets concurrent ReadAt calls share
  // them without a lock.
  explicit HeldFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::size_t Read(void* data, std::size_t size) override {
    const std::size_t got = Copy(data, size, at_);
    at_ += got;
    return got;
  }
  bool Write(const void*, std::size_t) override {
    error_ = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  bool Seek(std::int64_t offset, SeekFrom from) override {
    // A position past the end is accepted and later reads there give 0 bytes; one before the start
    // is refused. With 10 bytes held, End with -10 lands on 0 and -11 fails.
    const std::int64_t base = from == SeekFrom::End ? static_cast<std::int64_t>(bytes_.size()) : 0;
    if (offset < -base) {
      error_ = std::make_error_code(std::errc::invalid_argument);
      return false;
    }
    at_ = static_cast<std::uint64_t>(base + offset);
    return true;
  }
  // Touches neither at_ nor error_, so it can run beside the calls that use the position.
  std::size_t ReadAt(void* data, std::size_t size, std::int64_t offset,
                     std::error_code&) override {
    return offset < 0 ? 0 : Copy(data, size, static_cast<std::uint64_t>(offset));
  }
  bool ReadsAtOffsetsConcurrently() const override { return true; }
  std::int64_t Tell() override { return static_cast<std::int64_t>(at_); }
  bool Close() override { return true; }
  std::error_code LastError() const override { return error_; }

 private:
  std::size_t Copy(void* data, std::size_t size, std::uint64_t from) const {
    // Must come before the subtraction, which would wrap for a position that Seek put past the
    // end.
    if (from >= bytes_.size()) return 0;
    const std::size_t got = static_cast<std::size_t>(
        std::min<std::uint64_t>(size, bytes_.size() - from));
    std::memcpy(data, bytes_.data() + from, got);
    return got;
  }

  std::vector<std::uint8_t> bytes_;
  std::uint64_t at_ = 0;
  std::error_code error_;
};

// Reads until `end` bytes of the stream are in or it ends, keeping nothing;
// `at` counts what was read. False on a failed read.
bool Skip(File& stream, std::uint64_t end, std::uint64_t& at, std::vector<std::uint8_t>& buffer) {
  // A stream that ends early also returns true, so the caller has to compare `at` with the end it
  // wanted. The buffer must not be empty: a request for 0 bytes would look like the end of the
  // stream.
  while (at < end) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
    const std::size_t got = stream.Read(buffer.data(), want);
    at += got;
    if (got == 0) return !stream.LastError();
  }
  return true;
}

}  // namespace

// Reads ahead until the stream ends or more than `bound` bytes are in. A stream that ends in time
// comes back as a seekable HeldFile with `whole` set; otherwise the bytes already taken are put
// back in front of it and it stays forward-only. Null means a failed read or no memory, with
// `reason` set, and the stream is destroyed along with the parameter.
std::unique_ptr<File> HoldStream(std::unique_ptr<File> stream, std::size_t bound, bool& whole,
                                 std::error_code& reason, std::string_view begins, bool* began) {
  whole = false;
  if (began != nullptr) *began = false;
  std::vector<std::uint8_t> held;
  try {
    // One byte beyond the bound is what tells a stream of exactly `bound` bytes from a longer one.
    // With a bound of 10, a tenth byte followed by an empty read means whole, while an eleventh
    // byte ends the loop. The cap keeps a large bound from claiming its memory up front.
    held.reserve(std::min<std::size_t>(bound + 1, kStreamBufferSize));
    while (held.size() <= bound) {
      const std::size_t before = held.size();
      // Another beginning than `begins` is all that is held.
      if (!begins.empty() && before >= begins.size()) {
        if (std::memcmp(held.data(), begins.data(), begins.size()) != 0) {
          auto replayed = std::make_unique<PushbackStream>(std::move(stream));
          replayed->Unread(std::move(held));
          return replayed;
        }
        if (began != nullptr) *began = true;
      }
      // Until `begins` can be compared, no more than its missing bytes are asked for, so a stream
      // with another beginning is handed on without reading further into it.
      const std::size_t want = before < begins.size()
                                   ? begins.size() - before
                                   : std::min(kStreamBufferSize, bound + 1 - before);
      held.resize(before + want);
      const std::size_t got = stream->Read(held.data() + before, want);
      held.resize(before + got);
      if (got == 0) {
        // An empty read is the end only if the stream gives no reason for it. A stream shorter
        // than `begins` also ends up here, held whole with `*began` still false.
        reason = stream->LastError();
        if (reason) return nullptr;
        whole = true;
        held.shrink_to_fit();
        return std::make_unique<HeldFile>(std::move(held));
      }
    }
    auto replayed = std::make_unique<PushbackStream>(std::move(stream));
    replayed->Unread(std::move(held));
    return replayed;
  } catch (const std::bad_alloc&) {
    reason = std::make_error_code(std::errc::not_enough_memory);
    return nullptr;
  }
}

// Borrows the stream, which must outlive this object.
PushbackStream::PushbackStream(File& stream) : stream_(&stream) {}

PushbackStream::PushbackStream(std::unique_ptr<File> stream)
    : owned_(std::move(stream)), stream_(owned_.get()) {}

void PushbackStream::Unread(std::vector<std::uint8_t> bytes) {
  if (bytes.empty()) return;
  // Stops at 0, since the bytes may not have come through Read here: HoldStream takes its bytes
  // from the stream directly.
  read_ -= std::min<std::uint64_t>(read_, bytes.size());
  // What is still unread follows the returned bytes. If "d" is left and "bc" is put back, the next
  // reads give "bcd".
  bytes.insert(bytes.end(), held_.begin() + static_cast<std::ptrdiff_t>(at_), held_.end());
  held_ = std::move(bytes);
  at_ = 0;
}

std::size_t PushbackStream::Read(void* data, std::size_t size) {
  std::size_t got = 0;
  if (at_ < held_.size()) {
    got = std::min(size, held_.size() - at_);
    std::memcpy(data, held_.data() + at_, got);
    at_ += got;
    if (at_ == held_.size()) {
      // Swapping with an empty vector frees the memory, where clear() would keep the capacity.
      std::vector<std::uint8_t>().swap(held_);  // let it go
      at_ = 0;
    }
  }
  // The stream is asked only for what the held bytes did not cover. If it fails after some of them
  // were copied, the count is still above 0 and the failure shows in LastError.
  if (got < size) got += stream_->Read(static_cast<std::uint8_t*>(data) + got, size - got);
  read_ += got;
  return got;
}

bool PushbackStream::Write(const void*, std::size_t) {
  own_ = std::make_error_code(std::errc::bad_file_descriptor);
  return false;
}

bool PushbackStream::Seek(std::int64_t, SeekFrom) {
  own_ = std::make_error_code(std::errc::invalid_seek);
  return false;
}

// A borrowed stream is left open for its owner.
bool PushbackStream::Close() { return owned_ ? owned_->Close() : true; }

std::error_code PushbackStream::LastError() const {
  // The stream's own reason goes before that of a Write or Seek refused here.
  const std::error_code stream = stream_->LastError();
  return stream ? stream : own_;
}

// Works forward only, so the file size is found by counting to the stream's end. `summary` is
// filled in only once every check has passed.
Outcome ReadSummaryStream(File& stream, ContainerSummary& summary) {
  HeaderBytes bytes{};
  std::size_t got = 0;
  // A stream may deliver the header in pieces; only an empty read means that it is cut short.
  while (got < bytes.size()) {
    const std::size_t more = stream.Read(bytes.data() + got, bytes.size() - got);
    if (more == 0) return {Failure::ReadContainer, stream.LastError()};
    got += more;
  }
  const ContainerHeader header = DecodeHeader(bytes.data());
  if (header.Magic != kContainerMagic) return Failure::WrongFormat;
  std::vector<std::uint8_t> buffer;
  try {
    buffer.resize(kStreamBufferSize);
  } catch (const std::bad_alloc&) {
    return Failure::OutOfMemory;
  }
  // The table's place and whether the stream holds it whole are all that is
  // read of it: the file form checks no more before its chunks.
  const std::uint64_t tableEnd =
      std::uint64_t{header.TableOffset} + std::uint64_t{header.ChunkCount} * kEntrySize;
  // The header's bytes are already read, so counting starts after them and `at` compares directly
  // with offsets in the container.
  std::uint64_t at = kHeaderSize;
  // The second call has an end that no stream reaches, so it reads whatever follows the table and
  // leaves the full size in `at`.
  if (!Skip(stream, tableEnd, at, buffer) || !Skip(stream, ~std::uint64_t{0}, at, buffer)) {
    return {Failure::ReadContainer, stream.LastError()};
  }
  // Catches a stream that ended inside the table or before it. Two entries at offset 100 end at
  // 116, so a stream of 110 bytes fails here.
  if (tableEnd > at) return Failure::ReadContainer;
  if (header.ChunkCount == 0 && at > kHeaderSize) return Failure::ReadContainer;
  summary.ChunkCount = header.ChunkCount;
  summary.SourceSize = header.SourceSize;
  summary.FileSize = static_cast<std::int64_t>(at);
  return {};
}

}  // namespace lzw
