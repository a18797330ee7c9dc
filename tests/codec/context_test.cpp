// Codec contexts: each keeps its own table, record and stores, so that
// contexts used in turn on one thread code each file as if it were alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "codec/context.h"
#include "codec/decoder.h"
#include "codec/dictionary.h"
#include "codec/encoder.h"
#include "codec/stream.h"
#include "support/hostile_containers.h"
#include "support/test_data.h"

namespace lzw {
namespace {

using testing::Bytes;
using testing::EncodedChunk;

class CodecContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeDictionary();
    ResetByteTotal();
  }
  void TearDown() override { FreeDictionary(); }
};

auto Fields(const CodecState& s) {
  return std::make_tuple(s.NextCode, s.CodeWidth, s.BitCount, s.BitBuffer, s.BytePos,
                         s.ByteTotal);
}

// A context of its own starts with an empty table and a record of zeros,
// and what is done to it leaves the process-wide one as it was.
TEST_F(CodecContextTest, NewContextIsEmptyAndApart) {
  State().ByteTotal = 5;
  Dictionary()[300].Data = testing::ToBytes("o");
  Dictionary()[300].Length = 1;
  const auto before = Fields(State());
  const auto own = std::make_unique<CodecContext>();
  EXPECT_EQ(Fields(own->State()), Fields(CodecState{}));
  for (const DictEntry& entry : own->Dictionary()) EXPECT_EQ(entry.Length, 0);
  ResetDictionary(*own);
  own->State().ByteTotal = 7;
  VectorSink sink;
  EXPECT_EQ(DecodeChunk(*own, testing::FromHex("30 98 A0 50 43 14 04").data(), 7, sink), 15u);
  FreeDictionary(*own);
  EXPECT_EQ(Fields(State()), before);
  EXPECT_EQ(Dictionary()[300].Data, testing::ToBytes("o"));
  EXPECT_EQ(Dictionary()[97].Length, 0);
}

// Encodes the next chunk of `source` with `context` onto `chunks`; false
// once the last was encoded.
bool EncodeNext(CodecContext& context, ByteSource& source, std::size_t size,
                std::vector<EncodedChunk>& chunks) {
  if (!chunks.empty() && chunks.back().total >= size) return false;
  std::uint8_t buffer[BlockLength];
  std::int32_t length = BlockLength;
  const std::uint32_t total = EncodeChunk(context, buffer, length, source);
  chunks.push_back({Bytes(buffer, buffer + length), total});
  return true;
}

TEST_F(CodecContextTest, EncodersInTurnWriteTheChunksOfEachAlone) {
  const Bytes text = datagen::Generate(datagen::Kind::Text, 300000, 4);
  const Bytes noise = datagen::Generate(datagen::Kind::Random, 200000, 5);
  const std::vector<EncodedChunk> textAlone = testing::EncodeAll(text);
  const std::vector<EncodedChunk> noiseAlone = testing::EncodeAll(noise);

  const auto a = std::make_unique<CodecContext>();
  const auto b = std::make_unique<CodecContext>();
  MemorySource textSource(text);
  MemorySource noiseSource(noise);
  std::vector<EncodedChunk> textInTurn;
  std::vector<EncodedChunk> noiseInTurn;
  for (bool more = true; more;) {
    more = EncodeNext(*a, textSource, text.size(), textInTurn);
    more = EncodeNext(*b, noiseSource, noise.size(), noiseInTurn) || more;
  }
  ASSERT_EQ(textInTurn.size(), textAlone.size());
  ASSERT_EQ(noiseInTurn.size(), noiseAlone.size());
  for (std::size_t i = 0; i < textAlone.size(); ++i) {
    ASSERT_EQ(textInTurn[i].bytes, textAlone[i].bytes) << "text chunk " << i;
    ASSERT_EQ(textInTurn[i].total, textAlone[i].total) << "text chunk " << i;
  }
  for (std::size_t i = 0; i < noiseAlone.size(); ++i) {
    ASSERT_EQ(noiseInTurn[i].bytes, noiseAlone[i].bytes) << "noise chunk " << i;
    ASSERT_EQ(noiseInTurn[i].total, noiseAlone[i].total) << "noise chunk " << i;
  }
}

// What decoding one chunk gave: its bytes, the result and the state after.
struct Decoded {
  Bytes bytes;
  std::uint64_t written = 0;
  bool namesEarlierStrings = false;
  std::tuple<std::int32_t, std::int32_t, std::int32_t, std::uint32_t, std::int32_t,
             std::uint32_t>
      state;
};

using ChunkDecoder = std::function<ChunkDecode(CodecContext&, const Bytes&, ByteSink&)>;

Decoded DecodeOne(CodecContext& context, const ChunkDecoder& decode, const Bytes& chunk) {
  VectorSink sink;
  const ChunkDecode d = decode(context, chunk, sink);
  return {sink.bytes, d.written, d.namesEarlierStrings, Fields(context.State())};
}

void ExpectSame(const Decoded& got, const Decoded& alone) {
  EXPECT_TRUE(got.bytes == alone.bytes);
  EXPECT_EQ(got.written, alone.written);
  EXPECT_EQ(got.namesEarlierStrings, alone.namesEarlierStrings);
  EXPECT_EQ(got.state, alone.state);
}

TEST_F(CodecContextTest, DecodersInTurnGiveWhatEachGivesAlone) {
  // One file of text chunks, one of run chunks (long strings, few codes),
  // and one whose chunks begin with a string that the chunk before made, so
  // that their output comes from the strings left in the context; decoded
  // whole and through a window of a few codes.
  const auto chunksOf = [](const Bytes& input) {
    std::vector<Bytes> chunks;
    for (auto& chunk : testing::EncodeAll(input)) chunks.push_back(std::move(chunk.bytes));
    return chunks;
  };
  const std::vector<std::vector<Bytes>> files = {
      chunksOf(datagen::Generate(datagen::Kind::Text, 200000, 6)),
      chunksOf(datagen::Generate(datagen::Kind::Run, 3000000, 6)),
      testing::hostile::ChainedStaleChunks(40).chunks,
  };
  const ChunkDecoder whole = [](CodecContext& context, const Bytes& chunk, ByteSink& sink) {
    return DecodeChunkWithin(context, chunk.data(), static_cast<std::int32_t>(chunk.size()), sink,
                             kNoOutputBound);
  };
  const ChunkDecoder windowed = [](CodecContext& context, const Bytes& chunk, ByteSink& sink) {
    testing::MemoryChunkSource source(chunk);
    const ChunkDecode d = DecodeChunkFrom(context, source, static_cast<std::int32_t>(chunk.size()),
                                          sink, kNoOutputBound, false, 61);
    EXPECT_FALSE(source.ReadPastEnd());
    return d;
  };
  for (const ChunkDecoder* decode : {&whole, &windowed}) {
    SCOPED_TRACE(decode == &whole ? "whole" : "windowed");
    // Each file alone, on the process-wide context.
    std::vector<std::vector<Decoded>> alone;
    for (const std::vector<Bytes>& file : files) {
      FreeDictionary();
      ResetByteTotal();
      alone.emplace_back();
      for (const Bytes& chunk : file) {
        alone.back().push_back(DecodeOne(DefaultCodecContext(), *decode, chunk));
      }
    }
    // All three in turn, a chunk of each, each on a context of its own.
    std::vector<std::unique_ptr<CodecContext>> contexts;
    for (std::size_t f = 0; f < files.size(); ++f) {
      contexts.push_back(std::make_unique<CodecContext>());
    }
    for (std::size_t i = 0;; ++i) {
      bool any = false;
      for (std::size_t f = 0; f < files.size(); ++f) {
        if (i >= files[f].size()) continue;
        any = true;
        SCOPED_TRACE(::testing::Message() << "file " << f << ", chunk " << i);
        ExpectSame(DecodeOne(*contexts[f], *decode, files[f][i]), alone[f][i]);
      }
      if (!any) break;
    }
  }
}

}  // namespace
}  // namespace lzw
