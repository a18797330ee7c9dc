// The chunk encoder: the worked chunks, where chunks end, and that the
// indexed encoder writes the very chunks of the plain table search.
#include <gtest/gtest.h>

#include "codec/dictionary.h"
#include "codec/encoder.h"
#include "codec/reference.h"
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

TEST_F(EncoderTest, IndexGivesTheChunksOfTheTableSearch) {
  struct Case { datagen::Kind kind; std::size_t size; };
  for (const Case c : {Case{datagen::Kind::Text, 20000}, Case{datagen::Kind::Random, 3000},
                       Case{datagen::Kind::Run, 70000}, Case{datagen::Kind::Text, 1}}) {
    SCOPED_TRACE(std::string(datagen::KindName(c.kind)) + " " + std::to_string(c.size));
    const Bytes input = datagen::Generate(c.kind, c.size, 3);
    const auto fast = EncodeAll(input);
    const auto plain = EncodeAll(input, ReferenceEncodeChunk);
    ASSERT_EQ(fast.size(), plain.size());
    for (std::size_t i = 0; i < fast.size(); ++i) {
      EXPECT_EQ(fast[i].bytes, plain[i].bytes) << "chunk " << i;
      EXPECT_EQ(fast[i].total, plain[i].total) << "chunk " << i;
    }
  }
}

}  // namespace
}  // namespace lzw
