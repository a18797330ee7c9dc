// Encoding then decoding gives the input back, chunk by chunk, with the same
// running totals, over seeded data of every kind and the sizes where chunks
// change shape.
#include <gtest/gtest.h>

#include "codec/context.h"
#include "codec/decoder.h"
#include "codec/dictionary.h"
#include "support/test_data.h"

namespace lzw {
namespace {

using testing::Bytes;

struct RoundTripCase {
  datagen::Kind kind;
  std::size_t size;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace; a
// failing case then prints its kind and size.
void PrintTo(const RoundTripCase& c, std::ostream* out) {
  *out << datagen::KindName(c.kind) << " " << c.size;
}

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, DecodesToTheInput) {
  const RoundTripCase c = GetParam();
  // The seed follows the size, so size 0 uses seed 5 and size 767 uses 772, the same on each run.
  const Bytes input = datagen::Generate(c.kind, c.size, c.size + 5);
  const auto chunks = testing::EncodeAll(input);
  VectorSink sink;
  // The running total carries on from chunk to chunk, so it is restarted once before the first
  // chunk and not inside the loop.
  ResetByteTotal();
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const std::uint32_t total = DecodeChunk(
        chunks[i].bytes.data(), static_cast<std::int32_t>(chunks[i].bytes.size()), sink);
    ASSERT_EQ(total, chunks[i].total) << "chunk " << i;
  }
  FreeDictionary();
  EXPECT_TRUE(sink.bytes == input);
}

// A chunk of one repeated byte holds at most 767 codes standing for 1, 2, ... 767 bytes, which sum
// to 294528.
constexpr std::size_t kLongestRun = 767 * 768 / 2;

std::vector<RoundTripCase> Cases() {
  std::vector<RoundTripCase> cases;
  for (const auto kind : {datagen::Kind::Text, datagen::Kind::Random, datagen::Kind::Run}) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2},
                                   std::size_t{767}, std::size_t{768}, kLongestRun,
                                   kLongestRun + 1, std::size_t{3'000'000}}) {
      cases.push_back({kind, size});
    }
  }
  return cases;
}

// Kind and size together name each case, which keeps the names distinct as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Inputs, RoundTripTest, ::testing::ValuesIn(Cases()),
                         [](const auto& test) {
                           return std::string(datagen::KindName(test.param.kind)) + "_" +
                                  std::to_string(test.param.size);
                         });

// With no pair repeated, each byte after the first adds a code: 255 bytes bring NextCode to 512
// and 767 bring it to 1024. The 768th byte no longer fits and opens a second chunk.
TEST(RoundTrip, NoRepeatedPairsAtTheDictionaryBoundary) {
  for (const std::size_t size : {std::size_t{255}, std::size_t{256}, std::size_t{766},
                                 std::size_t{767}, std::size_t{768}, std::size_t{769}}) {
    SCOPED_TRACE(size);
    const Bytes input = datagen::DistinctPairs(size);
    const auto chunks = testing::EncodeAll(input);
    VectorSink sink;
    ResetByteTotal();
    for (const auto& chunk : chunks) {
      ASSERT_EQ(DecodeChunk(chunk.bytes.data(), static_cast<std::int32_t>(chunk.bytes.size()),
                            sink),
                chunk.total);
    }
    FreeDictionary();
    EXPECT_EQ(sink.bytes, input);
  }
}

}  // namespace
}  // namespace lzw
