// Recover: the chunks found from the stream (chunk_scan.h), each placed in
// the restored file by the table where the table can be trusted, and by
// the outputs of the chunks around it where it cannot.
//
// The chunks are taken in order, each with the next one in hand. A chunk's
// place is where the one before it ends (`pos_`); its table entry claims
// where it ends. A chunk that decodes to just that is written. One that
// does not is lost, over the bytes its entry claims, unless it is clean
// (it ends as its writer ends a chunk) and the entry is shown wrong: the
// claim is not one such a chunk can have, or the next chunk's entry, or
// for the last chunk the header's source size, agrees with the chunk's own
// output instead. A clean chunk with no entry goes by its own output.
//
// A lost chunk with no entry that can place its end opens a gap of unknown
// length, over it and the lost chunks right after it. The chunks after the
// gap are read ahead, without writing, for something that gives their
// place: a clean chunk whose own entry and the one before agree with its
// output, or, the container's end (its last entry, or the header's source
// size), with every chunk up to it clean. Where nothing does, the chunks
// after the gap are written right after the bytes before it, and the
// output's offsets from there on are not the source's.
//
// Zero bytes stand for a lost range only when recovered bytes follow it,
// and a range is at most what its chunks can decode to, so the output is
// bounded by the chunks in the file. Memory: two chunks' outputs in hand,
// one more while reading ahead, and a window of the table.
#include "container/recover/recover.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <utility>

#include "codec/context.h"
#include "container/file_streams.h"
#include "container/format/format.h"
#include "container/recover/chunk_scan.h"
#include "container/restore/pipeline.h"

namespace lzw {
namespace {

using recover::ChunkFacts;
using recover::OutputBounds;

// The longest output the format can describe.
constexpr std::uint64_t kLargestOutput = 0xFFFFFFFFu;

bool SameOutcome(const Outcome& a, const Outcome& b) {
  return a.failure == b.failure && a.reason == b.reason;
}

// What reading ahead from a gap found: the last chunk lost with it, and
// where the chunk after that begins, if anything tells.
struct GapEnd {
  std::uint32_t lastLost = 0;
  std::optional<std::uint64_t> after;
  // Chunks before this one are placed by their outputs alone: reading ahead
  // found them clean and without entries that agree.
  std::uint32_t placedByOutput = 0;
};

class Salvage {
 public:
  Salvage(File& file, const recover::Layout& layout, CodecContext& codec, BlockSink& out,
          LossSink& losses, ProgressSink& progress, RecoverySummary& summary)
      : layout_(layout),
        scanner_(file, layout, codec),
        table_(file, layout),
        out_(out),
        losses_(losses),
        progress_(progress),
        summary_(summary) {}

  void Run();

 private:
  // The running total that entry `index` gives: the end of chunk `index`.
  std::optional<std::uint64_t> EntryEnd(std::uint32_t index);
  void Decide(const ChunkFacts& chunk, const ChunkFacts* next);
  bool EntryShownWrong(const ChunkFacts& chunk, std::uint64_t claimedEnd, const ChunkFacts* next);
  void OpenGap(const ChunkFacts& chunk, std::uint64_t from);
  GapEnd ReadAhead(const ChunkFacts& first, std::uint64_t from);

  // Writes the chunk's output at pos_ (zero bytes first, up to pos_) and
  // moves pos_ past it; false, with the chunk lost, where it would pass the
  // largest output.
  bool Place(const ChunkFacts& chunk);
  // Counts the chunk lost over [from, end), or from `from` on when the end
  // is not known.
  void Lose(const ChunkFacts& chunk, std::uint64_t from, std::optional<std::uint64_t> end);
  void LoseMissing(std::uint32_t chunk, std::uint64_t from);
  void Report();

  const recover::Layout& layout_;
  recover::ChunkScanner scanner_;
  recover::TableReader table_;
  BlockSink& out_;
  LossSink& losses_;
  ProgressSink& progress_;
  RecoverySummary& summary_;

  std::uint64_t pos_ = 0;      // where the next chunk's output begins
  std::uint64_t written_ = 0;  // bytes handed to out_
  bool placedByOutput_ = false;  // since an unresolved gap: pos_ is not the source's offset
  std::uint32_t outputUntil_ = 0;  // chunks before it go by their outputs
  std::optional<std::uint32_t> gapUntil_;  // chunks up to it are lost with the open gap
  bool endKnown_ = true;
  bool stopped_ = false;  // the output reached its largest length
  std::optional<LostRange> pending_;
  ChunkFacts ahead_;  // the chunks read ahead from a gap
};

std::optional<std::uint64_t> Salvage::EntryEnd(std::uint32_t index) {
  const std::optional<ChunkEntry> entry = table_.Get(index);
  if (!entry) {
    summary_.TableRebuilt = true;
    return std::nullopt;
  }
  if (entry->DataOffset != recover::ChunkOffset(index)) summary_.TableRebuilt = true;
  return entry->RunningTotal;
}

void Salvage::Run() {
  if (!layout_.tableFound && !layout_.empty) summary_.TableRebuilt = true;
  if (layout_.tableFound && !layout_.tableAsHeaderSays) summary_.TableRebuilt = true;
  const std::uint32_t expected =
      layout_.tableFound ? layout_.chunkCount : recover::ChunksBefore(layout_.chunksEnd);
  progress_.Range(0, expected);

  std::array<ChunkFacts, 2> chunks;
  ChunkFacts* chunk = &chunks[0];
  ChunkFacts* next = &chunks[1];
  bool ended = false;  // the container's end was found
  std::uint32_t scanned = 0;
  if (scanner_.Scan(0, *chunk)) {
    for (;;) {
      const bool more = !chunk->last && scanner_.Scan(chunk->index + 1, *next);
      Decide(*chunk, more ? next : nullptr);
      scanned = chunk->index + 1;
      summary_.Chunks = scanned;
      progress_.Position(std::min(scanned, expected));
      if (!more || stopped_ || out_.Failed()) {
        ended = layout_.tableFound || chunk->kind != ChunkFacts::Kind::Full;
        break;
      }
      std::swap(chunk, next);
    }
  } else {
    ended = layout_.empty;
  }
  if (!ended && !stopped_ && !out_.Failed()) LoseMissing(scanned, pos_);
  Report();
  summary_.Written = written_;
  if (endKnown_ && !placedByOutput_ && !stopped_) summary_.Claimed = pos_;
}

void Salvage::Decide(const ChunkFacts& chunk, const ChunkFacts* next) {
  if (gapUntil_ && chunk.index <= *gapUntil_) {
    // Lost with the gap that an earlier chunk opened.
    ++summary_.ChunksLost;
    if (pending_) pending_->LastChunk = chunk.index;
    if (chunk.index == *gapUntil_) gapUntil_.reset();
    return;
  }
  const std::uint64_t output = chunk.output.size();
  const std::uint64_t start = pos_;
  const bool byOutput = placedByOutput_ || chunk.index < outputUntil_;
  const std::optional<std::uint64_t> entry = byOutput ? std::nullopt : EntryEnd(chunk.index);
  const bool claimed = entry.has_value();
  const std::uint64_t claimedEnd = entry.value_or(0);
  if (chunk.decoded && claimed && start + output == claimedEnd) {
    Place(chunk);
    return;
  }
  if (chunk.Clean()) {
    if (claimed && !EntryShownWrong(chunk, claimedEnd, next)) {
      Lose(chunk, start, claimedEnd);
      pos_ = claimedEnd;
      return;
    }
    if (claimed) summary_.TableRebuilt = true;
    Place(chunk);
    return;
  }
  // Damaged, unreadable, or cut short.
  if (claimed && claimedEnd >= start && chunk.Bounds().Hold(claimedEnd - start)) {
    Lose(chunk, start, claimedEnd);
    pos_ = claimedEnd;
    return;
  }
  if (claimed) summary_.TableRebuilt = true;
  std::uint64_t from = start;
  if (chunk.kind == ChunkFacts::Kind::Cut) {
    // What the file holds of it is written; the rest of it, and what came
    // after it, is lost.
    summary_.CutShort = true;
    if (!Place(chunk)) return;
    from = pos_;
  }
  if (chunk.last) {
    // Nothing follows: the header's source size is the only claim left, and
    // otherwise its end matters only to the report.
    const std::uint64_t size = layout_.header.SourceSize;
    if (chunk.decoded && chunk.kind == ChunkFacts::Kind::Broken && !placedByOutput_ &&
        start + output == size) {
      Place(chunk);
      return;
    }
    if (size >= from && !placedByOutput_) {
      Lose(chunk, from, size);
      pos_ = size;
    } else {
      Lose(chunk, from, std::nullopt);
      endKnown_ = false;
    }
    return;
  }
  OpenGap(chunk, from);
}

bool Salvage::EntryShownWrong(const ChunkFacts& chunk, std::uint64_t claimedEnd,
                              const ChunkFacts* next) {
  const std::uint64_t end = pos_ + chunk.output.size();
  if (claimedEnd < pos_ || !chunk.Bounds().Hold(claimedEnd - pos_)) return true;
  if (next == nullptr) return chunk.last && layout_.header.SourceSize == end;
  if (!next->Clean() || !next->decoded) return false;
  const std::optional<ChunkEntry> nextEntry = table_.Get(next->index);
  return nextEntry && nextEntry->RunningTotal == end + next->output.size();
}

void Salvage::OpenGap(const ChunkFacts& chunk, std::uint64_t from) {
  summary_.TableRebuilt = true;
  const GapEnd gap = ReadAhead(chunk, from);
  if (gap.after && gap.lastLost == chunk.index && chunk.decoded &&
      *gap.after == from + chunk.output.size()) {
    // The chunks after it place its end just where its own output does.
    Place(chunk);
    outputUntil_ = gap.placedByOutput;
    placedByOutput_ = false;
    return;
  }
  Lose(chunk, from, gap.after);
  if (gap.lastLost > chunk.index) gapUntil_ = gap.lastLost;
  if (gap.after) {
    pos_ = *gap.after;
    placedByOutput_ = false;
    outputUntil_ = gap.placedByOutput;
  } else {
    pos_ = from;
    placedByOutput_ = true;
    if (!summary_.ShiftedFrom) summary_.ShiftedFrom = from;
  }
}

GapEnd Salvage::ReadAhead(const ChunkFacts& first, std::uint64_t from) {
  GapEnd gap;
  gap.lastLost = first.index;
  OutputBounds lost = first.Bounds();
  std::uint64_t sum = 0;  // the outputs of the clean chunks after the lost ones
  bool clean = false;
  // Where the chunk after the lost ones begins, if `start` is a place for
  // it that the lost chunks can fill up to.
  const auto fits = [&](std::uint64_t start) {
    return start >= from && start - from >= lost.least && start - from <= lost.most;
  };
  for (std::uint32_t j = first.index + 1; scanner_.Scan(j, ahead_); ++j) {
    if (!ahead_.Clean()) {
      if (clean) return gap;  // a second gap before anything gives a place
      gap.lastLost = j;
      const OutputBounds bounds = ahead_.Bounds();
      lost.least += bounds.least;
      lost.most += bounds.most;
      if (ahead_.last) {
        // Lost up to the end: only the report needs where that is.
        const std::optional<ChunkEntry> entry = table_.Get(j);
        if (entry && entry->RunningTotal >= from) {
          gap.after = entry->RunningTotal;
        } else if (layout_.header.SourceSize >= from) {
          gap.after = layout_.header.SourceSize;
        }
        return gap;
      }
      continue;
    }
    clean = true;
    const std::uint64_t output = ahead_.output.size();
    const std::optional<ChunkEntry> before = table_.Get(j - 1);
    const std::optional<ChunkEntry> own = table_.Get(j);
    if (before && own && own->RunningTotal >= before->RunningTotal &&
        own->RunningTotal - before->RunningTotal == output) {
      if (before->RunningTotal >= sum && fits(before->RunningTotal - sum)) {
        gap.after = before->RunningTotal - sum;
        gap.placedByOutput = j;
      }
      return gap;
    }
    sum += output;
    // The container's end places what comes before it, where this chunk is
    // its last: the table ends the chunks, or the chunk ends with EndCode
    // (a full block last in the file was followed by chunks that are gone).
    if (ahead_.last && (layout_.tableFound || ahead_.kind == ChunkFacts::Kind::Ended)) {
      for (const std::optional<std::uint64_t> end :
           {own ? std::optional<std::uint64_t>(own->RunningTotal) : std::nullopt,
            std::optional<std::uint64_t>(layout_.header.SourceSize)}) {
        if (end && *end >= sum && fits(*end - sum)) {
          gap.after = *end - sum;
          gap.placedByOutput = j + 1;
          return gap;
        }
      }
      return gap;
    }
    if (ahead_.last) return gap;
  }
  return gap;
}

bool Salvage::Place(const ChunkFacts& chunk) {
  const std::uint64_t size = chunk.output.size();
  if (pos_ + size > kLargestOutput) {
    Lose(chunk, pos_, std::nullopt);
    endKnown_ = false;
    stopped_ = true;
    return false;
  }
  static constexpr std::array<std::uint8_t, 1u << 16> kZeros{};
  Report();
  if (pos_ > written_) {
    while (written_ < pos_) {
      const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(pos_ - written_, kZeros.size()));
      out_.Write(kZeros.data(), piece);
      written_ += piece;
    }
  }
  if (size > 0) out_.Write(chunk.output.data(), chunk.output.size());
  written_ += size;
  pos_ += size;
  summary_.Recovered += size;
  return true;
}

void Salvage::Lose(const ChunkFacts& chunk, std::uint64_t from, std::optional<std::uint64_t> end) {
  ++summary_.ChunksLost;
  if (pending_ && pending_->End && *pending_->End == from && end &&
      pending_->LastChunk + 1 == chunk.index && SameOutcome(pending_->Failure, chunk.failure)) {
    pending_->End = end;
    pending_->LastChunk = chunk.index;
    return;
  }
  Report();
  pending_ = LostRange{from, end, chunk.index, chunk.index, chunk.failure};
}

void Salvage::LoseMissing(std::uint32_t chunk, std::uint64_t from) {
  summary_.CutShort = true;
  summary_.TableRebuilt = true;
  Report();
  const std::uint64_t size = layout_.header.SourceSize;
  std::optional<std::uint64_t> end;
  if (size >= from && !placedByOutput_) {
    end = size;
    pos_ = size;
  } else {
    endKnown_ = false;
  }
  // No bytes of it are in the file to count as a chunk lost.
  pending_ = LostRange{from, end, chunk, chunk, Failure::ReadContainer};
}

void Salvage::Report() {
  if (!pending_) return;
  ++summary_.Losses;
  losses_.Lost(*pending_);
  pending_.reset();
}

std::string Inclusive(std::uint64_t first, std::optional<std::uint64_t> end) {
  if (end && *end == first) return "0 bytes at byte " + std::to_string(first);
  return "bytes " + std::to_string(first) + "-" + (end ? std::to_string(*end - 1) : "?");
}

}  // namespace

std::string LostRange::Describe() const {
  std::string chunks = FirstChunk == LastChunk
                           ? "chunk " + std::to_string(FirstChunk)
                           : "chunks " + std::to_string(FirstChunk) + "-" + std::to_string(LastChunk);
  return Inclusive(First, End) + " lost (" + chunks + ": " + Failure.Describe() + ")";
}

std::string RecoverySummary::Describe() const {
  std::string text = "recovered " + std::to_string(Recovered);
  if (Claimed) text += " of " + std::to_string(*Claimed);
  text += " bytes";
  if (ChunksLost > 0) {
    text += ", " + std::to_string(ChunksLost) + " of " + std::to_string(Chunks) + " chunks lost";
  }
  if (CutShort) text += ", container cut short";
  if (TableRebuilt) text += ", table rebuilt";
  if (ShiftedFrom) text += ", bytes from " + std::to_string(*ShiftedFrom) + " on shifted";
  return text;
}

Outcome Recover(File& container, OutputTarget& destination, ProgressSink& progress,
                LossSink& losses, RecoverySummary& summary) {
  summary = RecoverySummary{};
  HeaderBytes bytes{};
  std::error_code error;
  if (container.ReadAt(bytes.data(), bytes.size(), 0, error) != bytes.size()) {
    return {Failure::ReadContainer, error};
  }
  const ContainerHeader header = DecodeHeader(bytes.data());
  if (header.Magic != kContainerMagic) return Failure::WrongFormat;
  if (!container.Seek(0, SeekFrom::End)) return {Failure::ReadContainer, container.LastError()};
  const std::int64_t size = container.Tell();
  if (size < 0) return {Failure::ReadContainer, container.LastError()};

  std::unique_ptr<CodecContext> codec;
  recover::Layout layout;
  try {
    codec = std::make_unique<CodecContext>();
    layout = recover::FindLayout(container, header, static_cast<std::uint64_t>(size));
  } catch (const std::bad_alloc&) {
    return Failure::OutOfMemory;
  }
  std::error_code reason;
  const std::unique_ptr<File> output = destination.Create(OpenMode::Write, reason);
  if (!output) return {Failure::CreateDestination, reason};

  Outcome outcome;
  {
    BlockSink out(*output, restore::kDestinationBlock);
    try {
      Salvage salvage(container, layout, *codec, out, losses, progress, summary);
      salvage.Run();
    } catch (const std::bad_alloc&) {
      outcome = Failure::OutOfMemory;
    }
    outcome = restore::FinishDestination(outcome, out, *output);
  }
  return outcome;
}

}  // namespace lzw
