// Writes the fuzzers' seed inputs: small real containers and chunks made by
// the converter itself, and hand-damaged ones, one file per seed.
//
//   fuzz_make_seeds DIR   writes DIR/decode_chunk, DIR/restore, DIR/recover,
//                         DIR/round_trip
//
// The seeds are kept in fuzz/corpus/; run this again after a change to the
// format or the codec and commit what changes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec/context.h"
#include "support/datagen.h"
#include "codec/dictionary.h"
#include "codec/encoder.h"
#include "codec/reference/operations.h"
#include "codec/stream.h"
#include "ui/file_operations.h"
#include "support/hostile_containers.h"
#include "support/memory_file_system.h"
#include "support/recording_services.h"
#include "support/test_data.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;
namespace datagen = lzw::datagen;

void Save(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Runs the whole converter on an in-memory file named s and picks up its output; at() throws if
// the converter left no s.LZW.
Bytes Compress(const Bytes& source) {
  lzw::testing::MemoryFileSystem files;
  files.files["s"] = source;
  lzw::testing::RecordingServices services("s");
  lzw::CompressFile(services, files);
  return files.files.at("s.LZW");
}

std::vector<Bytes> Chunks(const Bytes& source) {
  std::vector<Bytes> chunks;
  for (auto& chunk : lzw::testing::EncodeAll(source)) chunks.push_back(std::move(chunk.bytes));
  return chunks;
}

// Codes at the widths a fresh block starts with, ended by EndCode.
Bytes Codes(const std::vector<std::int32_t>& codes, std::int32_t width = 9) {
  // Lists must stay short: at 9 bits a code, 64 bytes hold 56 codes, EndCode included.
  std::uint8_t buffer[64] = {};
  // The codec writes at the shared state's BytePos, so it must go back to 0, or the codes would
  // land wherever the previous encoding stopped.
  lzw::State().BytePos = 0;
  lzw::ResetDictionary();
  lzw::State().CodeWidth = width;
  for (const std::int32_t code : codes) lzw::WriteCode(code, buffer);
  lzw::WriteLastCode(lzw::EndCode, buffer);
  const Bytes out(buffer, buffer + lzw::State().BytePos);
  lzw::FreeDictionary();
  return out;
}

// Little-endian, overwriting four bytes in place: at + 3 must already lie within bytes, as nothing
// is grown here.
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}
// Each byte is widened before its shift; as an int, a top byte of 0x80 or more would be shifted
// into the sign bit.
std::uint32_t Get32(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// A decode_chunk input: the cut lengths of every chunk but the last, then
// the chunks back to back.
Bytes CutInput(const std::vector<Bytes>& chunks) {
  // The fuzzer reads the number of cuts from the low 3 bits, so there can be 1 to 8 chunks: three
  // chunks give 2, and the last needs no length.
  Bytes out{static_cast<std::uint8_t>(chunks.size() - 1)};
  for (std::size_t i = 0; i + 1 < chunks.size(); ++i) {
    // Low byte first, in 16 bits: a full 929-byte chunk (0x3A1) has its length written as A1 03.
    out.push_back(static_cast<std::uint8_t>(chunks[i].size()));
    out.push_back(static_cast<std::uint8_t>(chunks[i].size() >> 8));
  }
  for (const Bytes& chunk : chunks) out.insert(out.end(), chunk.begin(), chunk.end());
  return out;
}

// The offsets used below follow from the layout: a 14-byte header with the chunk count at 2 and
// the table's offset at 6, the chunks from 14 on, then a table with 8 bytes for each chunk, its
// offset followed by the running total of output. So table + 20 is the third chunk's total: two
// entries of 8, then 4.
void RestoreSeeds(const fs::path& dir) {
  const Bytes text = datagen::Generate(datagen::Kind::Text, 3000, 7);
  const Bytes random = datagen::Generate(datagen::Kind::Random, 2000, 7);
  Save(dir, "real-empty", Compress({}));
  Save(dir, "real-abc", Compress(Text("abc")));
  Save(dir, "real-text-3000", Compress(text));
  Save(dir, "real-random-2000", Compress(random));
  Save(dir, "real-distinct-768", Compress(datagen::DistinctPairs(768)));
  // A chunk decodes to at most 767 * 768 / 2 = 294528 bytes, so a run of 300000 cannot fit in one.
  Save(dir, "real-run-300000", Compress(Bytes(300000, 'a')));

  // What a compression stopped by "Out of memory" leaves: the provisional header.
  Bytes provisional = Compress({});
  provisional.resize(14);
  Put32(provisional, 2, 0);
  Put32(provisional, 6, 14);
  Save(dir, "header-only", provisional);

  const Bytes base = Compress(random);  // three chunks
  const std::uint32_t table = Get32(base, 6);
  auto damaged = [&](const std::string& name, auto change) {
    Bytes copy = base;
    change(copy);
    Save(dir, name, copy);
  };
  damaged("short-header", [](Bytes& b) { b.resize(13); });
  damaged("magic-swapped", [](Bytes& b) { b[0] = 0x53; b[1] = 0x52; });
  damaged("count-huge", [](Bytes& b) { Put32(b, 2, 0xFFFFFFFFu); });
  damaged("count-one-more", [](Bytes& b) { Put32(b, 2, Get32(b, 2) + 1); });
  damaged("table-one-byte-short", [](Bytes& b) { b.pop_back(); });
  damaged("table-offset-past-end", [](Bytes& b) { Put32(b, 6, 0xFFFFFFF0u); });
  // table + 8 is the second chunk's offset; 13 lies below the first chunk's 14, so the offsets run
  // backwards.
  damaged("offsets-decreasing", [&](Bytes& b) { Put32(b, table + 8, 13); });
  damaged("offsets-equal", [&](Bytes& b) { Put32(b, table + 8, 14); });
  damaged("offset-past-end", [&](Bytes& b) { Put32(b, table + 8, 0x7FFFFFF0u); });
  damaged("total-wrapped", [&](Bytes& b) { Put32(b, table + 20, 0xFFFFFFFFu); });
  damaged("total-short", [&](Bytes& b) { Put32(b, table + 4, Get32(b, table + 4) - 1); });
  // Past the header and the full first chunk, this alters byte 40 of the second one; header and
  // table stay as they were.
  damaged("second-chunk-flipped", [&](Bytes& b) { b[14 + 929 + 40] ^= 0x5A; });
  // Sixteen set bits make the first 9-bit code 511, above anything a fresh table holds.
  damaged("chunk-code-above-next", [&](Bytes& b) { b[14] = 0xFF; b[15] = 0xFF; });

  // Containers made to turn the restore against its user, small.
  namespace hostile = lzw::testing::hostile;
  Save(dir, "hostile-runs-claiming-one-byte", hostile::LayOut(hostile::RunChunksClaiming(12, 1)));
  Save(dir, "hostile-long-chunk-claiming-100", hostile::LayOut(hostile::LongChunkClaiming(6, 100)));
  const hostile::Chunks chained = hostile::ChainedStaleChunks(14);
  Save(dir, "hostile-chained-strings", hostile::LayOut(chained));
  hostile::Chunks chainedClaimingOne = chained;
  // Totals are running sums, so 1, 2, 3 and so on claim one byte for each chunk, while the chunks'
  // own bytes stay unchanged.
  for (std::size_t i = 0; i < chainedClaimingOne.totals.size(); ++i) chainedClaimingOne.totals[i] = i + 1;
  Save(dir, "hostile-chained-strings-claiming-one-byte", hostile::LayOut(chainedClaimingOne));
}

// The restore's seeds, and the damage that only a salvage gets past: no
// table, a file cut inside a chunk, a header that points elsewhere, and
// those with a damaged chunk besides.
void RecoverSeeds(const fs::path& dir) {
  // Both sets share the directory; the salvage- prefix keeps the names below from overwriting the
  // restore's seeds.
  RestoreSeeds(dir);
  // The text has to fill more than two chunks, since chunk 2 is spoiled below from 14 + 929 * 2 +
  // 64 = 1936 on.
  const Bytes base = Compress(datagen::Generate(datagen::Kind::Text, 6000, 7));
  const std::uint32_t table = Get32(base, 6);
  auto damaged = [&](const std::string& name, auto change) {
    Bytes copy = base;
    change(copy);
    Save(dir, name, copy);
  };
  // Overwrites four bytes inside a chunk, for chunk 1 those at 1007 to 1010. The callers spoil
  // before they cut the file, while the chunk is sure to be there.
  auto spoil = [](Bytes& b, std::size_t chunk) { std::fill_n(b.begin() + 14 + 929 * chunk + 64, 4, 0xFF); };
  damaged("salvage-table-gone", [&](Bytes& b) { b.resize(table); });
  damaged("salvage-table-cut", [&](Bytes& b) { b.resize(table + 11); });
  damaged("salvage-table-zeroed", [&](Bytes& b) { std::fill(b.begin() + table, b.end(), 0); });
  // The file ends at 1443: the first chunk is whole, the second keeps 500 of its 929 bytes, and
  // the header's table offset points past the end.
  damaged("salvage-cut-in-chunk", [&](Bytes& b) { b.resize(14 + 929 + 500); });
  damaged("salvage-table-offset-garbage", [&](Bytes& b) { Put32(b, 6, 0x00ABCDEF); });
  damaged("salvage-unfinished", [&](Bytes& b) {
    // The same provisional header as in header-only, but here with the chunks still behind it and
    // no table.
    Put32(b, 2, 0);
    Put32(b, 6, 14);
    b.resize(table);
  });
  damaged("salvage-chunk-and-table", [&](Bytes& b) {
    spoil(b, 1);
    b.resize(table);
  });
  damaged("salvage-two-chunks-no-table", [&](Bytes& b) {
    spoil(b, 0);
    spoil(b, 2);
    b.resize(table);
  });
  // The second entry's total, which now falls below the first's although running totals should
  // only grow.
  damaged("salvage-entry-total", [&](Bytes& b) { Put32(b, table + 12, 5); });
}

void DecodeChunkSeeds(const fs::path& dir) {
  const char* worked[] = {"80 80", "30 98 8C 70 10", "30 C0 A0 20", "30 C0 8C 30 10",
                          "30 98 A0 50 43 14 04", "30 98 A0 00 31 99 20 20", "30 98"};
  int n = 0;
  for (const char* hex : worked) {
    // A leading 0 means no cuts, so all that follows is one chunk.
    Bytes input{0};
    unsigned value = 0;
    int digits = 0;
    for (const char* c = hex; *c != '\0'; ++c) {
      if (*c == ' ') continue;
      // Takes digits and capital letters only; "2B" would give 2 * 16 + 11 = 43.
      value = value * 16 + static_cast<unsigned>(*c <= '9' ? *c - '0' : *c - 'A' + 10);
      if (++digits == 2) {
        input.push_back(static_cast<std::uint8_t>(value));
        value = 0;
        digits = 0;
      }
    }
    Save(dir, "worked-" + std::to_string(n++), input);
  }
  const Bytes text = datagen::Generate(datagen::Kind::Text, 4000, 3);
  Save(dir, "text-chunks", CutInput(Chunks(text)));
  Save(dir, "random-chunks", CutInput(Chunks(datagen::Generate(datagen::Kind::Random, 1800, 3))));
  // All chunks of the text as one chunk: several full blocks end to end.
  Bytes joined{0};
  for (const Bytes& chunk : Chunks(text)) joined.insert(joined.end(), chunk.begin(), chunk.end());
  Save(dir, "text-one-chunk", joined);
  // A chunk whose first code names a string that the chunk before made.
  std::vector<Bytes> stale = Chunks(text);
  // Only the text's first chunk is kept, to leave its strings in the table for the hand-made
  // chunks after it.
  stale.resize(1);
  stale.push_back(Codes({300, 97, 98}));
  stale.push_back(Codes({600, 258}));
  Save(dir, "stale-first-codes", CutInput(stale));
  Save(dir, "clear-inside", CutInput({Codes({97, 98, 256}), Codes({99, 256, 100, 258})}));
  Save(dir, "damaged-codes", CutInput({Codes({97, 300, 98}), Codes({256, 258, 97}),
                                       Codes({400, 97, 98})}));
}

void RoundTripSeeds(const fs::path& dir) {
  // rest is taken by value, so the mode byte goes in front of a copy and the caller's data stays
  // as it is.
  auto withMode = [](std::uint8_t mode, Bytes rest) {
    rest.insert(rest.begin(), mode);
    return rest;
  };
  Save(dir, "raw-empty", {0});
  Save(dir, "raw-abc", withMode(0, Text("abc")));
  Save(dir, "raw-text", withMode(0, datagen::Generate(datagen::Kind::Text, 2500, 5)));
  Save(dir, "raw-distinct-768", withMode(0, datagen::DistinctPairs(768)));
  Save(dir, "raw-distinct-767", withMode(0, datagen::DistinctPairs(767)));
  Save(dir, "bits-random", withMode(1, datagen::Generate(datagen::Kind::Random, 1500, 5)));
  Bytes runs;
  for (int i = 0; i < 19; ++i) {
    runs.push_back(0xFF);
    runs.push_back('a');
  }
  Save(dir, "runs-past-full-chunk", withMode(2, runs));
  Save(dir, "runs-mixed", withMode(2, Text("\x10x\x01y\xFFz\x00w")));
  Save(dir, "quarters-repeated", withMode(3, datagen::Generate(datagen::Kind::Random, 300, 5)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds DIR\n");
    return 2;
  }
  // Each set gets its own subdirectory, which Save creates along with any missing parent, so DIR
  // need not exist yet.
  const fs::path dir(argv[1]);
  RestoreSeeds(dir / "restore");
  RecoverSeeds(dir / "recover");
  DecodeChunkSeeds(dir / "decode_chunk");
  RoundTripSeeds(dir / "round_trip");
  return 0;
}
