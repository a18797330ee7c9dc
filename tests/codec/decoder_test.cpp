// The chunk decoder: the worked chunks, the two stop rules, blocks inside a
// chunk, and agreement with the plain table decoder on any bytes at all,
// damaged ones included. Every test runs on both of the decoder's paths
// (codec/detail/decoder_path.h), whichever this build's word size picks.
#include <gtest/gtest.h>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "codec/context.h"
#include "codec/decoder.h"
#include "codec/detail/decoder_path.h"
#include "codec/dictionary.h"
#include "codec/encoder.h"
#include "codec/reference/operations.h"
#include "codec/reference/reference.h"
#include "support/hostile_containers.h"
#include "support/test_data.h"

namespace lzw {
namespace detail {
// How GoogleTest names the path in a test's parameter.
static void PrintTo(DecoderPath path, std::ostream* out) {
  *out << (path == DecoderPath::Wide ? "the wide path" : "the narrow path");
}
}  // namespace detail
namespace {

using detail::DecoderPath;
using testing::Bytes;
using testing::EncodeAll;
using testing::FromHex;
using testing::ToBytes;

class DecoderTest : public ::testing::TestWithParam<DecoderPath> {
 protected:
  void SetUp() override {
    FreeDictionary();
    ResetByteTotal();
  }
  void TearDown() override { FreeDictionary(); }

  // The context of the calls that take none.
  CodecContext& codec = DefaultCodecContext();

  // The decoder's calls, on the path under test: the tests' calls find these
  // before the namespace's own.
  std::uint32_t DecodeChunk(const std::uint8_t* bytes, std::int32_t length, ByteSink& sink) {
    DecodeChunkWithin(codec, bytes, length, sink, kNoOutputBound);
    return State().ByteTotal;
  }
  ChunkDecode DecodeChunkWithin(CodecContext& context, const std::uint8_t* bytes,
                                std::int32_t length, ByteSink& sink, std::uint64_t bound,
                                bool stop = false) {
    return GetParam() == DecoderPath::Wide
               ? detail::DecodeChunkWithinBy<DecoderPath::Wide>(context, bytes, length, sink,
                                                                bound, stop)
               : detail::DecodeChunkWithinBy<DecoderPath::Narrow>(context, bytes, length, sink,
                                                                  bound, stop);
  }
  ChunkDecode DecodeChunkFrom(CodecContext& context, ChunkSource& source, std::int32_t length,
                              ByteSink& sink, std::uint64_t bound, bool stop = false,
                              std::size_t window = kChunkWindow) {
    return GetParam() == DecoderPath::Wide
               ? detail::DecodeChunkFromBy<DecoderPath::Wide>(context, source, length, sink,
                                                              bound, stop, window)
               : detail::DecodeChunkFromBy<DecoderPath::Narrow>(context, source, length, sink,
                                                                bound, stop, window);
  }

  struct Decoded {
    Bytes bytes;
    std::uint32_t total;
  };
  Decoded Decode(const Bytes& chunk) {
    VectorSink sink;
    const std::uint32_t total =
        DecodeChunk(chunk.data(), static_cast<std::int32_t>(chunk.size()), sink);
    return {sink.bytes, total};
  }
};

TEST_P(DecoderTest, WorkedChunks) {
  struct Case { const char* name; const char* chunk; Bytes out; };
  const Case cases[] = {
      {"end code alone", "80 80", {}},
      {"abc", "30 98 8C 70 10", ToBytes("abc")},
      {"code made from itself", "30 C0 A0 20", ToBytes("aaa")},
      {"known and about-to-be-made codes", "30 98 A0 50 43 14 04", ToBytes("abababab")},
      {"clear code inside the chunk", "30 98 A0 00 31 99 20 20", ToBytes("abcd")},
      {"first code takes the last byte", "30 98", ToBytes("a")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeDictionary();
    ResetByteTotal();
    const Decoded d = Decode(FromHex(c.chunk));
    EXPECT_EQ(d.bytes, c.out);
    EXPECT_EQ(d.total, c.out.size());
  }
}

TEST_P(DecoderTest, ChunksEndingAtNextCode512And1024DecodeWhole) {
  // The end code of these is read one bit wider than it was written.
  for (const std::size_t size : {std::size_t{255}, std::size_t{767}}) {
    SCOPED_TRACE(size);
    const Bytes input = datagen::DistinctPairs(size);
    const auto chunks = EncodeAll(input);
    ASSERT_EQ(chunks.size(), 1u);
    ResetByteTotal();
    const Decoded d = Decode(chunks[0].bytes);
    EXPECT_EQ(d.bytes, input);
    EXPECT_EQ(d.total, size);
  }
}

TEST_P(DecoderTest, FullChunkStopsAtItsFiller) {
  const Bytes input = datagen::DistinctPairs(768);
  const auto chunks = EncodeAll(input);
  ResetByteTotal();
  const Decoded d = Decode(chunks[0].bytes);
  EXPECT_EQ(d.bytes, Bytes(input.begin(), input.begin() + 767));
  EXPECT_EQ(d.total, 767u);
}

TEST_P(DecoderTest, FullBlocksLaidEndToEndDecodeAsOneChunk) {
  for (const auto kind : {datagen::Kind::Text, datagen::Kind::Random, datagen::Kind::Run}) {
    SCOPED_TRACE(datagen::KindName(kind));
    const Bytes input = datagen::Generate(kind, 700000, 11);
    const auto chunks = EncodeAll(input);
    ASSERT_GE(chunks.size(), 3u);
    Bytes joined;
    for (const auto& c : chunks) joined.insert(joined.end(), c.bytes.begin(), c.bytes.end());
    FreeDictionary();
    ResetByteTotal();
    const Decoded d = Decode(joined);
    EXPECT_EQ(d.total, input.size());
    EXPECT_TRUE(d.bytes == input);
  }
}

TEST_P(DecoderTest, TotalCarriesOverFromChunkToChunk) {
  const Decoded first = Decode(FromHex("30 98 8C 70 10"));
  const Decoded second = Decode(FromHex("30 C0 A0 20"));
  EXPECT_EQ(first.total, 3u);
  EXPECT_EQ(second.total, 6u);
}

TEST_P(DecoderTest, FirstCodeOfABlockWritesWhatAnEarlierBlockLeft) {
  // The first chunk makes 258 = "ab"; a later chunk's first code 258 writes
  // it again.
  Decode(FromHex("30 98 A0 50 43 14 04"));
  const std::int32_t code258 = 258;
  std::uint8_t chunk[4] = {};
  State().BytePos = 0;
  ResetDictionary();
  WriteCode(code258, chunk);
  WriteCode(code258, chunk);  // now the code about to be made: "ab" + "a"
  WriteLastCode(EndCode, chunk);
  ResetByteTotal();
  const Decoded d = Decode(Bytes(chunk, chunk + State().BytePos));
  EXPECT_EQ(d.bytes, ToBytes("ababa"));
  EXPECT_EQ(d.total, 5u);
}

// A copy of `bytes` that ends where readable memory does: on Unix the page
// after it cannot be read, so a read past the last byte crashes here, in
// any build; elsewhere it is a heap block of exactly that size, which the
// address sanitizer watches.
class CopyAtEndOfMemory {
 public:
  explicit CopyAtEndOfMemory(const Bytes& bytes) : size_(bytes.size()) {
#if defined(__unix__)
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    mapped_ = (size_ + page - 1) / page * page + page;
    void* map = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(map, MAP_FAILED);
    base_ = static_cast<std::uint8_t*>(map);
    EXPECT_EQ(mprotect(base_ + mapped_ - page, page, PROT_NONE), 0);
    data_ = base_ + mapped_ - page - size_;
#else
    heap_ = std::make_unique<std::uint8_t[]>(size_);
    data_ = heap_.get();
#endif
    std::copy(bytes.begin(), bytes.end(), data_);
  }
  ~CopyAtEndOfMemory() {
#if defined(__unix__)
    munmap(base_, mapped_);
#endif
  }
  CopyAtEndOfMemory(const CopyAtEndOfMemory&) = delete;
  CopyAtEndOfMemory& operator=(const CopyAtEndOfMemory&) = delete;
  const std::uint8_t* data() const { return data_; }
  std::int32_t size() const { return static_cast<std::int32_t>(size_); }

 private:
  std::size_t size_;
  std::uint8_t* data_ = nullptr;
#if defined(__unix__)
  std::uint8_t* base_ = nullptr;
  std::size_t mapped_ = 0;
#else
  std::unique_ptr<std::uint8_t[]> heap_;
#endif
};

TEST_P(DecoderTest, ChunksOver64KiBAreNotReadPastTheirEnd) {
  // Chunks this long are read from the caller's bytes, not from a padded
  // copy. Each ends at the last readable byte, cut at every bit position of
  // its last codes, so that the last code straddles the end in every way.
  for (const auto kind : {datagen::Kind::Text, datagen::Kind::Random, datagen::Kind::Run}) {
    SCOPED_TRACE(datagen::KindName(kind));
    Bytes joined;
    for (const auto& c : EncodeAll(datagen::Generate(kind, kind == datagen::Kind::Run ? 30000000 : 200000, 2))) {
      joined.insert(joined.end(), c.bytes.begin(), c.bytes.end());
    }
    ASSERT_GT(joined.size(), std::size_t{1} << 16);
    for (std::size_t cut = 0; cut < 6; ++cut) {
      SCOPED_TRACE(cut);
      const Bytes chunk(joined.begin(), joined.end() - static_cast<std::ptrdiff_t>(cut));
      const CopyAtEndOfMemory atEnd(chunk);
      FreeDictionary();
      ResetByteTotal();
      VectorSink fast;
      const std::uint32_t total = DecodeChunk(atEnd.data(), atEnd.size(), fast);
      FreeDictionary();
      ResetByteTotal();
      VectorSink plain;
      EXPECT_EQ(total, ReferenceDecodeChunk(chunk.data(), static_cast<std::int32_t>(chunk.size()), plain));
      EXPECT_TRUE(fast.bytes == plain.bytes);
    }
  }
}

TEST_P(DecoderTest, BoundStopsTheOutputAtItsClaim) {
  // A chunk writes the first `bound` bytes of its output and no more, and
  // says so; a bound it meets exactly is not passed. Chunks of one block,
  // of several (longer than 64 KiB, read from the caller's bytes), and one
  // whose strings are long from the start.
  const Bytes run(3000000, 'r');
  const Bytes text = datagen::Generate(datagen::Kind::Text, 400000, 3);
  Bytes severalBlocks;
  for (const auto& c : EncodeAll(text)) {
    severalBlocks.insert(severalBlocks.end(), c.bytes.begin(), c.bytes.end());
  }
  ASSERT_GT(severalBlocks.size(), std::size_t{1} << 16);
  const Bytes chunks[] = {EncodeAll(run)[0].bytes, EncodeAll(text)[0].bytes, severalBlocks};
  for (const Bytes& chunk : chunks) {
    FreeDictionary();
    const Decoded whole = Decode(chunk);
    const std::uint64_t size = whole.bytes.size();
    SCOPED_TRACE(size);
    for (const std::uint64_t bound : {std::uint64_t{0}, std::uint64_t{1}, size / 2, size - 1, size,
                                      size + 1, kNoOutputBound}) {
      SCOPED_TRACE(bound);
      FreeDictionary();
      ResetByteTotal();
      VectorSink sink;
      const ChunkDecode d =
          DecodeChunkWithin(codec, chunk.data(), static_cast<std::int32_t>(chunk.size()), sink,
                            bound);
      const std::uint64_t kept = std::min(bound, size);
      EXPECT_EQ(d.written, kept);
      EXPECT_EQ(d.passedLimit, bound < size);
      EXPECT_EQ(State().ByteTotal, kept);
      EXPECT_TRUE(sink.bytes == Bytes(whole.bytes.begin(), whole.bytes.begin() + static_cast<std::ptrdiff_t>(kept)));
    }
  }
}

// Hands a chunk over a piece at a time, as the decoder asks, and fails the
// read that would pass `failAt` bytes.
class PieceSource final : public ChunkSource {
 public:
  explicit PieceSource(const Bytes& chunk, std::size_t failAt = SIZE_MAX)
      : chunk_(chunk), failAt_(failAt) {}
  bool Read(std::uint8_t* to, std::size_t size) override {
    largest = std::max(largest, size);
    if (given + size > chunk_.size() || given + size > failAt_) return false;
    std::copy_n(chunk_.begin() + static_cast<std::ptrdiff_t>(given), size, to);
    given += size;
    return true;
  }
  std::size_t given = 0;
  std::size_t largest = 0;

 private:
  const Bytes& chunk_;
  std::size_t failAt_;
};

struct StateAfter {
  std::int32_t nextCode, codeWidth, bitCount;
  std::uint32_t bitBuffer;
  std::int32_t bytePos;
  std::uint32_t byteTotal;
  bool operator==(const StateAfter&) const = default;
};
StateAfter StateNow() {
  const CodecState& s = State();
  return {s.NextCode, s.CodeWidth, s.BitCount, s.BitBuffer, s.BytePos, s.ByteTotal};
}

TEST_P(DecoderTest, ChunksReadFromASourceDecodeAsWhole) {
  // A chunk handed over in pieces of at most a window decodes to what the
  // whole chunk in memory does: the same bytes, result and state after, over
  // a chain of chunks that share their strings. Full blocks laid end to end
  // (a window boundary falls inside a code, a block and a string), the same
  // cut one byte past the first window, and arbitrary bytes (clear codes,
  // stale first codes, damage) of lengths on both sides of 64 KiB, with and
  // without a bound and the early stop.
  struct Case { std::string name; std::vector<Bytes> chunks; };
  std::vector<Case> cases;
  for (const auto kind : {datagen::Kind::Text, datagen::Kind::Random, datagen::Kind::Run}) {
    Bytes joined;
    const std::size_t size = kind == datagen::Kind::Run ? 25000000 : kind == datagen::Kind::Text ? 300000 : 200000;
    for (const auto& c : EncodeAll(datagen::Generate(kind, size, 5))) {
      joined.insert(joined.end(), c.bytes.begin(), c.bytes.end());
    }
    ASSERT_GT(joined.size(), kChunkWindow);
    cases.push_back({"blocks of " + std::string(datagen::KindName(kind)), {joined}});
    // One byte past the first window, from different blocks on, so that
    // the window moves on at every bit of a code that the chunk's end cuts
    // (run blocks are all alike).
    if (kind == datagen::Kind::Run) continue;
    for (std::ptrdiff_t from = 0; from < 16 * BlockLength; from += BlockLength) {
      const auto begin = joined.begin() + from;
      cases.push_back({"blocks of " + std::string(datagen::KindName(kind)) + " from " +
                           std::to_string(from) + ", 64 KiB + 1",
                       {Bytes(begin, begin + (1 << 16) + 1)}});
    }
  }
  for (const std::size_t size : {std::size_t{3}, std::size_t{2000}, std::size_t{65535},
                                 std::size_t{65540}, std::size_t{400000}}) {
    Case c{"noise of " + std::to_string(size), {}};
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
      c.chunks.push_back(datagen::Generate(datagen::Kind::Random, size, seed * 31 + size));
    }
    cases.push_back(c);
  }
  // The window of a restore with a bound and with the early stop, and small
  // windows that move on at every few codes, at every bit of a code.
  struct Config { std::size_t window; std::uint64_t bound; bool stop; };
  const Config configs[] = {
      {kChunkWindow, kNoOutputBound, false}, {kChunkWindow, 70000, false},
      {kChunkWindow, kNoOutputBound, true},  {kLeastChunkWindow, kNoOutputBound, false},
      {61, 70000, true},                     {1000, kNoOutputBound, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Config& config : configs) {
      SCOPED_TRACE(std::to_string(config.window) + " B window, bound " +
                   std::to_string(config.bound) + (config.stop ? ", stopping" : ""));
      std::vector<std::pair<Bytes, ChunkDecode>> whole;
      std::vector<StateAfter> wholeStates;
      FreeDictionary();
      ResetByteTotal();
      for (const Bytes& chunk : c.chunks) {
        VectorSink sink;
        const ChunkDecode d =
            DecodeChunkWithin(codec, chunk.data(), static_cast<std::int32_t>(chunk.size()), sink,
                              config.bound, config.stop);
        whole.emplace_back(sink.bytes, d);
        wholeStates.push_back(StateNow());
      }
      FreeDictionary();
      ResetByteTotal();
      for (std::size_t i = 0; i < c.chunks.size(); ++i) {
        SCOPED_TRACE(i);
        PieceSource source(c.chunks[i]);
        VectorSink sink;
        const ChunkDecode d =
            DecodeChunkFrom(codec, source, static_cast<std::int32_t>(c.chunks[i].size()), sink,
                            config.bound, config.stop, config.window);
        EXPECT_LE(source.largest, config.window);
        EXPECT_TRUE(sink.bytes == whole[i].first);
        EXPECT_EQ(d.written, whole[i].second.written);
        EXPECT_EQ(d.passedLimit, whole[i].second.passedLimit);
        EXPECT_EQ(d.namesEarlierStrings, whole[i].second.namesEarlierStrings);
        EXPECT_EQ(StateNow(), wholeStates[i]);
      }
    }
  }
}

TEST_P(DecoderTest, ChunkFromASourceIsReadOnlyAsFarAsItIsDecoded) {
  // A first block that ends with EndCode, then 4 MiB that the decoder never
  // reaches: only the first piece is asked for.
  Bytes chunk = FromHex("30 98 8C 70 10");
  chunk.resize(std::size_t{4} << 20, 0x55);
  PieceSource source(chunk);
  VectorSink sink;
  const ChunkDecode d =
      DecodeChunkFrom(codec, source, static_cast<std::int32_t>(chunk.size()), sink,
                      kNoOutputBound);
  EXPECT_EQ(sink.bytes, ToBytes("abc"));
  EXPECT_EQ(d.written, 3u);
  EXPECT_LE(source.given, std::size_t{1} << 16);
}

TEST_P(DecoderTest, ChunkFromAFailingSourceEndsWhereItsBytesEnd) {
  // The read that fails ends the chunk after the bytes read before it: the
  // decode is that of those bytes alone.
  Bytes joined;
  for (const auto& c : EncodeAll(datagen::Generate(datagen::Kind::Text, 600000, 8))) {
    joined.insert(joined.end(), c.bytes.begin(), c.bytes.end());
  }
  for (const std::size_t failAt : {std::size_t{0}, std::size_t{70000}, std::size_t{200000}}) {
    SCOPED_TRACE(failAt);
    FreeDictionary();
    ResetByteTotal();
    PieceSource source(joined, failAt);
    VectorSink streamed;
    const ChunkDecode d =
        DecodeChunkFrom(codec, source, static_cast<std::int32_t>(joined.size()), streamed,
                        kNoOutputBound);
    const StateAfter after = StateNow();
    ASSERT_LT(source.given, joined.size());
    FreeDictionary();
    ResetByteTotal();
    VectorSink prefix;
    const ChunkDecode p = DecodeChunkWithin(
        codec, joined.data(), static_cast<std::int32_t>(source.given), prefix, kNoOutputBound);
    EXPECT_TRUE(streamed.bytes == prefix.bytes);
    EXPECT_EQ(d.written, p.written);
    EXPECT_EQ(after, StateNow());
  }
}

TEST_P(DecoderTest, OnlyStringCodesFirstInABlockNameEarlierStrings) {
  // 258 is the first code that names a string another block made; 256 and
  // 257 first in a block are not strings (nothing is written, or the chunk
  // ends). The same at the start of a second block, after a clear code.
  struct Case { std::vector<std::int32_t> codes; bool names; };
  const Case cases[] = {
      {{97, 98}, false}, {{256, 97}, false}, {{257}, false},
      {{258, 97}, true}, {{259}, true},      {{4095}, true},
  };
  for (const bool secondBlock : {false, true}) {
    for (const Case& c : cases) {
      // The second block starts at the byte after the clear code.
      Bytes chunk;
      if (secondBlock) {
        std::uint8_t first[4] = {};
        State().BytePos = 0;
        ResetDictionary();
        WriteCode(97, first);
        WriteLastCode(ClearCode, first);
        chunk.assign(first, first + State().BytePos);
      }
      const Bytes block = testing::hostile::NineBitChunk(c.codes);
      chunk.insert(chunk.end(), block.begin(), block.end());
      SCOPED_TRACE(testing::ToHex(chunk));
      for (const bool stop : {false, true}) {
        FreeDictionary();
        NullSink sink;
        const ChunkDecode d =
            DecodeChunkWithin(codec, chunk.data(), static_cast<std::int32_t>(chunk.size()), sink,
                              kNoOutputBound, stop);
        EXPECT_EQ(d.namesEarlierStrings, c.names);
      }
    }
  }
}

TEST_P(DecoderTest, DamagedCodesEndTheChunk) {
  struct Case { const char* name; std::vector<std::int32_t> codes; Bytes out; };
  const Case cases[] = {
      {"code above NextCode", {97, 300, 98}, ToBytes("a")},
      {"no previous string to extend", {256, 258, 97}, {}},
      {"never-made first code writes nothing", {400, 97, 98}, ToBytes("ab")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeDictionary();
    ResetByteTotal();
    std::uint8_t chunk[32] = {};
    State().BytePos = 0;
    ResetDictionary();
    for (const std::int32_t code : c.codes) WriteCode(code, chunk);
    WriteLastCode(EndCode, chunk);
    const Decoded d = Decode(Bytes(chunk, chunk + State().BytePos));
    EXPECT_EQ(d.bytes, c.out);
  }
}

TEST_P(DecoderTest, AStringOfTheLongestLengthEndsTheChunkAtTheNextCode) {
  // Each chunk's block begins with the longest string the chunk before made
  // and extends it code by code, 253 bytes a chunk, until one string reaches
  // kMaxStringLength inside a run of codes: the chunk ends at the code after
  // it, as with the plain table decoder, and the next chunk goes on from
  // what was made.
  constexpr std::int32_t kCodes = 253;
  std::vector<Bytes> chunks;
  for (int i = 0; i < 20; ++i) {
    std::vector<std::int32_t> codes{i == 0 ? std::int32_t{'s'} : FirstStringCode + kCodes - 1};
    for (std::int32_t k = 0; k < kCodes; ++k) codes.push_back(FirstStringCode + k);
    chunks.push_back(testing::hostile::NineBitChunk(codes));
  }
  FreeDictionary();
  ResetByteTotal();
  std::vector<Decoded> fast;
  bool endedEarly = false;
  for (const Bytes& chunk : chunks) {
    fast.push_back(Decode(chunk));
    endedEarly = endedEarly || State().BytePos < static_cast<std::int32_t>(chunk.size());
  }
  EXPECT_TRUE(endedEarly);
  FreeDictionary();
  ResetByteTotal();
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    SCOPED_TRACE(i);
    VectorSink plain;
    EXPECT_EQ(fast[i].total, ReferenceDecodeChunk(chunks[i].data(),
                                                  static_cast<std::int32_t>(chunks[i].size()), plain));
    EXPECT_TRUE(fast[i].bytes == plain.bytes);
  }
}

TEST_P(DecoderTest, AgreesWithTheTableDecoderOnArbitraryBytes) {
  // Random bytes hit every path: clear codes, stale first codes, codes above
  // NextCode, blocks that straddle a multiple of 929. Each file is a run of
  // chunks sharing one dictionary, so strings carry from chunk to chunk.
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    const Bytes noise = datagen::Generate(datagen::Kind::Random, 6000, seed);
    const auto chunkSize = static_cast<std::size_t>(1 + seed * 97 % 2500);
    std::vector<Decoded> fast;
    FreeDictionary();
    ResetByteTotal();
    for (std::size_t at = 0; at < noise.size(); at += chunkSize) {
      const Bytes chunk(noise.begin() + static_cast<std::ptrdiff_t>(at),
                        noise.begin() + static_cast<std::ptrdiff_t>(std::min(noise.size(), at + chunkSize)));
      fast.push_back(Decode(chunk));
    }
    FreeDictionary();
    ResetByteTotal();
    std::size_t i = 0;
    for (std::size_t at = 0; at < noise.size(); at += chunkSize, ++i) {
      const Bytes chunk(noise.begin() + static_cast<std::ptrdiff_t>(at),
                        noise.begin() + static_cast<std::ptrdiff_t>(std::min(noise.size(), at + chunkSize)));
      VectorSink plain;
      const std::uint32_t plainTotal = ReferenceDecodeChunk(
          chunk.data(), static_cast<std::int32_t>(chunk.size()), plain);
      ASSERT_EQ(fast[i].total, plainTotal) << "chunk " << i;
      ASSERT_TRUE(fast[i].bytes == plain.bytes) << "chunk " << i;
    }
  }
}

std::string PathName(const ::testing::TestParamInfo<DecoderPath>& path) {
  return path.param == DecoderPath::Wide ? "Wide" : "Narrow";
}
INSTANTIATE_TEST_SUITE_P(Paths, DecoderTest,
                         ::testing::Values(DecoderPath::Wide, DecoderPath::Narrow), PathName);

}  // namespace
}  // namespace lzw
