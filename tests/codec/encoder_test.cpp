// The chunk encoder: the worked chunks, where chunks end, and that the
// indexed encoder writes the very chunks of the plain table search.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "codec/context.h"
#include "codec/dictionary.h"
#include "codec/encoder.h"
#include "codec/reference/reference.h"
#include "support/test_data.h"

namespace lzw {
namespace {

using testing::Bytes;
using testing::EncodeAll;
using testing::FromHex;
using testing::ToHex;

constexpr std::uint32_t kLongestRun = 767 * 768 / 2;

struct WorkedChunk {
  const char* name;
  Bytes source;
  const char* chunk;
  std::uint32_t total;
};

class EncoderTest : public ::testing::Test {
 protected:
  void TearDown() override { FreeDictionary(); }
};

TEST_F(EncoderTest, WorkedChunks) {
  const WorkedChunk cases[] = {
      {"empty", {}, "80 80", 0},
      {"one byte", FromHex("41"), "20 C0 40", 1},
      {"abc", FromHex("61 62 63"), "30 98 8C 70 10", 3},
      {"aaa", FromHex("61 61 61"), "30 C0 A0 20", 3},
      {"aaaa", FromHex("61 61 61 61"), "30 C0 8C 30 10", 4},
      {"abababab", FromHex("61 62 61 62 61 62 61 62"), "30 98 A0 50 43 14 04", 8},
  };
  for (const WorkedChunk& c : cases) {
    SCOPED_TRACE(c.name);
    const auto chunks = EncodeAll(c.source);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(ToHex(chunks[0].bytes), c.chunk);
    EXPECT_EQ(chunks[0].total, c.total);
  }
}

TEST_F(EncoderTest, FullChunkIs929BytesEndingInFiller) {
  for (const auto kind : {datagen::Kind::Text, datagen::Kind::Random, datagen::Kind::Run}) {
    SCOPED_TRACE(datagen::KindName(kind));
    const Bytes input = datagen::Generate(kind, 3 * kLongestRun, 7);
    const auto chunks = EncodeAll(input);
    ASSERT_GE(chunks.size(), 2u);
    for (std::size_t i = 0; i + 1 < chunks.size(); ++i) {
      const Bytes& bytes = chunks[i].bytes;
      ASSERT_EQ(bytes.size(), static_cast<std::size_t>(BlockLength)) << i;
      EXPECT_EQ(bytes[927], 0x80);
      EXPECT_EQ(bytes[928], 0x00);
      EXPECT_EQ(bytes[926] & 1, 0);  // the bit before the filler
      const std::uint32_t covered = chunks[i].total - (i ? chunks[i - 1].total : 0);
      EXPECT_GE(covered, 767u);
      EXPECT_LE(covered, kLongestRun);
    }
    EXPECT_EQ(chunks.back().total, input.size());
  }
}

TEST_F(EncoderTest, RunLongerThanOneChunkFillsTheFirstExactly) {
  const auto chunks = EncodeAll(Bytes(kLongestRun + 1, 0x61));
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].bytes.size(), 929u);
  EXPECT_EQ(chunks[0].total, kLongestRun);
  EXPECT_EQ(ToHex(chunks[1].bytes), "30 C0 40");  // 97, then the end code
  EXPECT_EQ(chunks[1].total, kLongestRun + 1);
}

TEST_F(EncoderTest, RunOfExactlyOneChunkEndsAtTheSource) {
  const auto chunks = EncodeAll(Bytes(kLongestRun, 0x61));
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].bytes.size(), 929u);
  EXPECT_EQ(chunks[0].total, kLongestRun);
  EXPECT_EQ(State().NextCode, 1024);
}

TEST_F(EncoderTest, ByteThatDoesNotFitOpensTheNextChunk) {
  const Bytes input = datagen::DistinctPairs(768);
  const auto chunks = EncodeAll(input);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].bytes.size(), 929u);
  EXPECT_EQ(chunks[0].total, 767u);
  EXPECT_EQ(chunks[1].bytes.size(), 3u);  // the 768th byte's code and the end code
  EXPECT_EQ(chunks[1].total, 768u);
}

TEST_F(EncoderTest, ChunkEndingAtNextCode512Or1024) {
  // With no repeated pair, every byte after the first adds a code.
  struct Case { std::size_t size; std::int32_t nextCode; std::size_t length; };
  for (const Case c : {Case{255, 512, 288}, Case{767, 1024, 929}}) {
    SCOPED_TRACE(c.size);
    const auto chunks = EncodeAll(datagen::DistinctPairs(c.size));
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].bytes.size(), c.length);
    EXPECT_EQ(State().NextCode, c.nextCode);
  }
}

TEST_F(EncoderTest, PushedBackByteIsCountedOnce) {
  // Two files in a row in one thread: the total restarts with each file.
  EncodeAll(Bytes(1000, 1));
  const auto chunks = EncodeAll(testing::ToBytes("abc"));
  EXPECT_EQ(chunks[0].total, 3u);
}

// A source that hands out its bytes in windows of the given sizes, in turn,
// so that the chunk loop meets the end of its window at every kind of place.
// Only the byte just read is pushed back, so refilling may drop the window.
class WindowedSource final : public ByteSource {
 public:
  WindowedSource(const Bytes& bytes, std::vector<std::size_t> sizes)
      : bytes_(bytes), sizes_(std::move(sizes)) {}

 private:
  bool Underflow() override {
    if (at_ == bytes_.size()) return false;
    const std::size_t size = std::min(sizes_[turn_++ % sizes_.size()], bytes_.size() - at_);
    // A copy of its own, followed by bytes unlike the last one, so that
    // reading past the window's end shows.
    window_.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + size));
    window_.resize(size + 1024, static_cast<std::uint8_t>(window_.back() ^ 0x5A));
    SetWindow(window_.data(), window_.data() + size);
    at_ += size;
    return true;
  }
  const Bytes& bytes_;
  Bytes window_;
  std::vector<std::size_t> sizes_;
  std::size_t at_ = 0;
  std::size_t turn_ = 0;
};

std::vector<testing::EncodedChunk> EncodeWindowed(const Bytes& input,
                                                  std::vector<std::size_t> windows) {
  std::vector<testing::EncodedChunk> chunks;
  WindowedSource source(input, std::move(windows));
  ResetByteTotal();
  std::uint8_t buffer[BlockLength];
  do {
    std::int32_t length = 0;
    const std::uint32_t total = EncodeChunk(buffer, length, source);
    chunks.push_back({Bytes(buffer, buffer + length), total});
  } while (chunks.back().total < input.size());
  FreeDictionary();
  return chunks;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Every byte value, each followed by every other in turn: the most strings
// with distinct pairs that one chunk can meet, and all 256 single bytes.
Bytes AllPairs(std::size_t size) {
  Bytes out;
  for (std::size_t i = 0; out.size() < size; ++i) {
    out.push_back(static_cast<std::uint8_t>(i));
    out.push_back(static_cast<std::uint8_t>(i * 7 + i / 256));
  }
  out.resize(size);
  return out;
}

TEST_F(EncoderTest, IndexGivesTheChunksOfTheTableSearch) {
  using datagen::Generate;
  using datagen::Kind;
  const Bytes pairs767 = datagen::DistinctPairs(767);  // ends with NextCode 1024
  struct Case { const char* name; Bytes input; };
  const Case cases[] = {
      {"text", Generate(Kind::Text, 20000, 3)},
      {"words", Generate(Kind::Words, 20000, 3)},
      {"random", Generate(Kind::Random, 3000, 3)},
      {"run", Generate(Kind::Run, 70000, 3)},
      {"one byte", Generate(Kind::Text, 1, 3)},
      {"one byte repeated past a full chunk", Bytes(kLongestRun + 1000, 0xFF)},
      {"no pair twice, ending at NextCode 1024", pairs767},
      {"no pair twice, one byte past a full chunk", datagen::DistinctPairs(768)},
      {"no pair twice, two chunks and a byte", datagen::DistinctPairs(2 * 767 + 1)},
      {"all byte values in pairs", AllPairs(40000)},
      // A chunk that ends at the end of the source, then the same again: the
      // second chunk starts with the first one's strings gone.
      {"a source ending at a chunk's end, twice", Concat({pairs767, Bytes{pairs767[0]}, pairs767})},
      {"runs of every byte value", [] {
         Bytes b;
         for (int v = 0; v < 256; ++v) b.insert(b.end(), static_cast<std::size_t>(v % 37 + 1), static_cast<std::uint8_t>(v));
         return Concat({b, b, b});
       }()},
      {"period of one full chunk's length", [&] {
         Bytes b;
         while (b.size() < 5 * 767) b.insert(b.end(), pairs767.begin(), pairs767.end());
         return b;
       }()},
      {"text between runs", Concat({Generate(Kind::Text, 5000, 4), Bytes(3000, 'e'),
                                    Generate(Kind::Text, 5000, 5), Bytes(40000, 'e'),
                                    Generate(Kind::Random, 2000, 6), Bytes(100, 'e')})},
      // Chunks of nearly one byte per code turn the encoder to its loop that
      // bets on misses, and others turn it back: text, runs and the end of
      // the source met in either loop.
      {"random and text in turn", Concat({Generate(Kind::Random, 4000, 7), Generate(Kind::Text, 9000, 8),
                                          Generate(Kind::Random, 3000, 9), Bytes(5000, 'x'),
                                          Generate(Kind::Random, 2400, 10), Generate(Kind::Words, 3000, 11),
                                          Generate(Kind::Random, 2000, 12), Bytes(50, 'y')})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plain = EncodeAll(c.input, ReferenceEncodeChunk);
    // Whole, and through windows that end at every kind of place.
    for (const auto& windows : {std::vector<std::size_t>{c.input.size() + 1},
                                std::vector<std::size_t>{1}, std::vector<std::size_t>{7, 1, 4096, 2}}) {
      SCOPED_TRACE("first window " + std::to_string(windows[0]));
      const auto fast = EncodeWindowed(c.input, windows);
      ASSERT_EQ(fast.size(), plain.size());
      for (std::size_t i = 0; i < fast.size(); ++i) {
        ASSERT_EQ(fast[i].bytes, plain[i].bytes) << "chunk " << i;
        ASSERT_EQ(fast[i].total, plain[i].total) << "chunk " << i;
      }
    }
  }
}

// What the encoder leaves in the state record after each chunk (NextCode,
// CodeWidth, the pending bits, BytePos, ByteTotal) is what the plain
// encoder leaves, after full chunks and after the last one, in either loop.
TEST_F(EncoderTest, StateAfterEachChunkIsThatOfTheTableSearch) {
  using datagen::Generate;
  using datagen::Kind;
  const Bytes input = Concat({Generate(Kind::Text, 30000, 13), Generate(Kind::Random, 5000, 14),
                              Generate(Kind::Text, 7001, 15)});
  const auto record = [&](auto encode) {
    std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::uint32_t, std::int32_t,
                           std::uint32_t>>
        states;
    MemorySource source(input);
    ResetByteTotal();
    std::uint8_t buffer[BlockLength];
    std::uint32_t total = 0;
    do {
      std::int32_t length = 0;
      total = encode(buffer, length, source);
      const CodecState& s = State();
      states.emplace_back(s.NextCode, s.CodeWidth, s.BitCount, s.BitBuffer, s.BytePos, s.ByteTotal);
    } while (total < input.size());
    FreeDictionary();
    return states;
  };
  const auto plain = record(ReferenceEncodeChunk);
  const auto fast = record([](std::uint8_t* buffer, std::int32_t& length, ByteSource& source) {
    return EncodeChunk(buffer, length, source);
  });
  ASSERT_GT(plain.size(), 10u);
  EXPECT_EQ(fast, plain);
}

}  // namespace
}  // namespace lzw
