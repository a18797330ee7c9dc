// EncodeChunk and DecodeChunk over whole inputs in memory, without the file
// layer, so that a change in the codec shows up on its own. Bytes processed
// are source bytes in both directions.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec/context.h"
#include "support/datagen.h"
#include "codec/decoder.h"
#include "codec/dictionary.h"
#include "codec/encoder.h"
#include "codec/stream.h"

namespace {

using lzw::datagen::Kind;

constexpr std::size_t kInputSize = 8u << 20;

// Generates all the inputs on the first call and keeps them for the whole run. The enum's value is
// the index, so the list must follow the order of Kind, and a kind without an entry here must not
// be passed.
const std::vector<std::uint8_t>& Input(Kind kind) {
  static const std::vector<std::uint8_t> inputs[] = {
      lzw::datagen::Generate(Kind::Text, kInputSize, 1),
      lzw::datagen::Generate(Kind::Random, kInputSize, 1),
      lzw::datagen::Generate(Kind::Run, kInputSize, 1),
  };
  return inputs[static_cast<int>(kind)];
}

// One encoded input. Chunk i runs from ends[i - 1], or 0 for the first, up to ends[i].
struct Chunks {
  std::vector<std::uint8_t> bytes;   // all chunks back to back
  std::vector<std::uint32_t> ends;   // where each chunk ends in `bytes`
  // The running count of source bytes after each chunk, as EncodeChunk returned it.
  std::vector<std::uint32_t> totals;
};

// Encodes the whole input, as the compressor does. Returns the total.
std::uint32_t EncodeAll(const std::vector<std::uint8_t>& input, Chunks* keep) {
  lzw::MemorySource source(input);
  std::uint8_t buffer[lzw::BlockLength];
  // The codec keeps the byte total between calls. The loop below stops when it reaches the input's
  // size, so it has to start from zero.
  lzw::ResetByteTotal();
  std::uint32_t total = 0;
  do {
    // In: the room in `buffer`. Out: the bytes the chunk took. It must be set anew for each chunk.
    std::int32_t length = lzw::BlockLength;
    total = lzw::EncodeChunk(buffer, length, source);
    if (keep != nullptr) {
      keep->bytes.insert(keep->bytes.end(), buffer, buffer + length);
      keep->ends.push_back(static_cast<std::uint32_t>(keep->bytes.size()));
      keep->totals.push_back(total);
    }
  } while (total < input.size());
  lzw::FreeDictionary();
  return total;
}

void BM_EncodeChunk(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const std::vector<std::uint8_t>& input = Input(kind);
  std::size_t chunks = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(EncodeAll(input, nullptr));
  }
  // A second, untimed pass keeps the chunks for the label, so the timed passes copy nothing.
  Chunks c;
  EncodeAll(input, &c);
  chunks = c.ends.size();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  // The ratio is encoded size over source size, so smaller is better; cutting to five characters
  // turns 0.412345 into 0.412.
  state.SetLabel(std::string(lzw::datagen::KindName(kind)) + ", " +
                 std::to_string(chunks) + " chunks, ratio " +
                 std::to_string(static_cast<double>(c.bytes.size()) /
                                static_cast<double>(input.size())).substr(0, 5));
}

void BM_DecodeChunk(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const std::vector<std::uint8_t>& input = Input(kind);
  Chunks c;
  EncodeAll(input, &c);
  lzw::NullSink sink;
  for (auto _ : state) {
    lzw::ResetByteTotal();
    std::uint32_t begin = 0;
    std::uint32_t total = 0;
    // With ends of 100 and 250, the first call gets bytes 0 to 99 and the second gets 150 bytes
    // from offset 100.
    for (const std::uint32_t end : c.ends) {
      total = lzw::DecodeChunk(c.bytes.data() + begin,
                               static_cast<std::int32_t>(end - begin), sink);
      begin = end;
    }
    if (total != input.size()) state.SkipWithError("decoded total differs");
    benchmark::DoNotOptimize(total);
  }
  // Freed once, after the timing, whereas EncodeAll frees the dictionary within each timed pass.
  lzw::FreeDictionary();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.SetLabel(std::string(lzw::datagen::KindName(kind)));
}

BENCHMARK(BM_EncodeChunk)
    ->ArgName("kind")
    ->Arg(static_cast<int>(Kind::Text))
    ->Arg(static_cast<int>(Kind::Random))
    ->Arg(static_cast<int>(Kind::Run))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeChunk)
    ->ArgName("kind")
    ->Arg(static_cast<int>(Kind::Text))
    ->Arg(static_cast<int>(Kind::Random))
    ->Arg(static_cast<int>(Kind::Run))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
