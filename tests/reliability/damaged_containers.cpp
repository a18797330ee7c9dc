/*
 * Compresses a 2000-byte source into a three-chunk container and lists ways to damage it, each
 * with the message, the destination content and the number of progress positions expected from a
 * restore. The container is built on first use and then kept, and the cases take their offsets
 * from it while their edits change only the copy they are handed. Edits that insert or remove
 * bytes ahead of the table have to work out the table's new place themselves.
 */
#include "reliability/damaged_containers.h"

#include <string>

#include "container/container_fixture.h"
#include "ui/file_operations.h"
#include "support/recording_services.h"
#include "support/scratch_dir.h"

namespace lzw::testing::damaged {
namespace {

// No destination file exists at all, unlike Exactly(0), which expects an empty one.
constexpr Left kNothing{Left::Kind::Nothing};
constexpr Left Exactly(std::size_t n) { return {Left::Kind::Exactly, n}; }
// Only the first n bytes are compared, and the file may hold more. With n = 0 it merely has to
// exist.
constexpr Left StartsWith(std::size_t n) { return {Left::Kind::StartsWith, n}; }

// Entries are 8 bytes, the chunk's offset and then, 4 bytes on, its running total. The place is
// that of the undamaged table, so it is wrong once an edit has shifted the table.
std::size_t Entry(int i) { return RealContainer().table + 8u * static_cast<std::size_t>(i); }

}  // namespace

const Real& RealContainer() {
  static const Real real = [] {
    Real r;
    r.source = datagen::DistinctPairs(2000);
    ScratchDir dir;
    WriteFile(dir / "s", r.source);
    RecordingServices services(dir / "s");
    CompressFile(services);
    // Read into memory while the scratch directory is still in scope, so later users need no file.
    r.container = ReadFile(dir / "s.LZW").value();
    r.table = Get32(r.container, 6);
    return r;
  }();
  return real;
}

// Rows refused before a destination exists pair kNothing with -1. In the others a failing chunk
// counts as a position, so an error in the second gives 2. The last entry's total is stored one
// low: with the count cut to 2, the second entry's 1534 becomes the last and stands for 1535
// bytes.
std::vector<Case> Cases() {
  const Real& r = RealContainer();
  // A chunk ends where the next entry's offset begins, so changing this one also changes the first
  // chunk's length: setting it to 14 leaves that chunk empty.
  const std::uint32_t e1 = Get32(r.container, Entry(1));
  const std::uint32_t e2 = Get32(r.container, Entry(2));
  return {
      {"empty file", [](Bytes& b) { b.clear(); }, message::kReadContainer, kNothing, -1},
      {"header one byte short", [](Bytes& b) { b.resize(13); }, message::kReadContainer, kNothing, -1},
      {"magic reversed", [](Bytes& b) { b[0] = 'S'; b[1] = 'R'; }, message::kWrongFormat, kNothing, -1},
      {"magic in lower case", [](Bytes& b) { b[0] = 'r'; b[1] = 's'; }, message::kWrongFormat, kNothing, -1},
      {"magic zero", [](Bytes& b) { b[0] = 0; b[1] = 0; }, message::kWrongFormat, kNothing, -1},
      {"magic only", [](Bytes& b) { b.resize(2); }, message::kReadContainer, kNothing, -1},
      {"count zero, chunks after the header", [](Bytes& b) { Put32(b, 2, 0); }, message::kReadContainer, kNothing, -1},
      {"count zero, header alone", [](Bytes& b) { Put32(b, 2, 0); Put32(b, 6, 14); b.resize(14); }, message::kDone, Exactly(0), 0},
      {"count one more than the table", [](Bytes& b) { Put32(b, 2, 4); }, message::kReadContainer, kNothing, -1},
      {"count all ones", [](Bytes& b) { Put32(b, 2, 0xFFFFFFFFu); }, message::kReadContainer, kNothing, -1},
      {"count whose table wraps 32 bits", [](Bytes& b) { Put32(b, 2, 0x20000000u); }, message::kReadContainer, kNothing, -1},
      {"count one less: the last two chunks read as one", [](Bytes& b) { Put32(b, 2, 2); }, message::kDecompress, Exactly(1535), 2},
      {"table one byte short", [](Bytes& b) { b.pop_back(); }, message::kReadContainer, kNothing, -1},
      {"table offset past the end", [=](Bytes& b) { Put32(b, 6, static_cast<std::uint32_t>(b.size())); }, message::kReadContainer, kNothing, -1},
      {"table offset all ones", [](Bytes& b) { Put32(b, 6, 0xFFFFFFFFu); }, message::kReadContainer, kNothing, -1},
      {"table end wraps 32 bits", [](Bytes& b) { Put32(b, 6, 0xFFFFFFF8u); }, message::kReadContainer, kNothing, -1},
      {"source size zero", [](Bytes& b) { Put32(b, 10, 0); }, message::kDone, Exactly(2000), 3},
      {"source size all ones", [](Bytes& b) { Put32(b, 10, 0xFFFFFFFFu); }, message::kDone, Exactly(2000), 3},
      {"first offset after the second", [=](Bytes& b) { Put32(b, Entry(0), e1 + 1); }, message::kReadContainer, Exactly(0), 1},
      {"offsets decreasing", [=](Bytes& b) { Put32(b, Entry(2), e1 - 1); }, message::kReadContainer, Exactly(767), 2},
      {"last offset past the table", [=](Bytes& b) { Put32(b, Entry(2), r.table + 1); }, message::kDecompress, Exactly(1534), 2},
      {"offsets equal", [=](Bytes& b) { Put32(b, Entry(1), 14); }, message::kOutOfMemory, Exactly(0), 1},
      {"later offsets equal", [=](Bytes& b) { Put32(b, Entry(2), e1); }, message::kOutOfMemory, Exactly(767), 2},
      {"offset beyond the file", [=](Bytes& b) { Put32(b, Entry(1), 0x7FFFFFF0u); }, message::kReadContainer, Exactly(0), 1},
      {"offset just beyond the file", [=](Bytes& b) { Put32(b, Entry(2), static_cast<std::uint32_t>(b.size()) + 1); Put32(b, Entry(1), e1); }, message::kReadContainer, Exactly(767), 2},
      {"first offset into the header", [](Bytes& b) { Put32(b, Entry(0), 0); }, message::kDecompress, StartsWith(0), 1},
      {"last total wrapped to zero", [=](Bytes& b) { Put32(b, Entry(2) + 4, 0xFFFFFFFFu); }, message::kDecompress, Exactly(1534), 3},
      {"last total not lowered", [=](Bytes& b) { Put32(b, Entry(2) + 4, 2000); }, message::kDecompress, Exactly(2000), 3},
      {"first total one short", [=](Bytes& b) { Put32(b, Entry(0) + 4, 766); }, message::kDecompress, Exactly(766), 1},
      {"totals decreasing", [=](Bytes& b) { Put32(b, Entry(1) + 4, 700); }, message::kDecompress, Exactly(767), 2},
      {"totals counted per chunk", [=](Bytes& b) { Put32(b, Entry(1) + 4, 767); }, message::kDecompress, Exactly(767), 2},
      {"second chunk damaged", [](Bytes& b) { b[14 + 929 + 100] ^= 0xFF; }, message::kDecompress, StartsWith(767), 2},
      {"last byte of a full chunk missing", [=](Bytes& b) {
         b.erase(b.begin() + e2 - 1);  // the filler is never acted on
         Put32(b, 6, r.table - 1);
         // The entries moved down with the table, hence the - 1 in the address. Only the third
         // chunk starts after the removed byte, so only its offset drops, which also shortens the
         // second chunk by one.
         Put32(b, r.table - 1 + 16, e2 - 1);
       }, message::kDone, Exactly(2000), 3},
      {"byte missing inside a chunk", [=](Bytes& b) {
         // The offsets are corrected as above, so the table stays consistent and the fault shows
         // only in decoding, where later codes are read from the wrong bits.
         b.erase(b.begin() + e1 + 400);
         Put32(b, 6, r.table - 1);
         Put32(b, r.table - 1 + 16, e2 - 1);
       }, message::kDecompress, StartsWith(767), 2},
      {"chunks moved up four bytes", [=](Bytes& b) {
         // Chunks are found through their entries, so a gap after the header does no harm.
         b.insert(b.begin() + 14, 4, 0xEE);
         const std::uint32_t table = r.table + 4;
         Put32(b, 6, table);
         // Entries are read and written at the moved table. Raising all three offsets with it
         // keeps each chunk's length, and the totals stay as they are.
         for (int i = 0; i < 3; ++i) Put32(b, table + 8u * static_cast<std::uint32_t>(i), Get32(b, table + 8u * static_cast<std::uint32_t>(i)) + 4);
       }, message::kDone, Exactly(2000), 3},
      {"bytes after the table", [](Bytes& b) { b.insert(b.end(), 100, 0x55); }, message::kDone, Exactly(2000), 3},
  };
}

}  // namespace lzw::testing::damaged
