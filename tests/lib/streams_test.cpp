// The library's stream and random-access calls against its buffer calls:
// the compressor, fed in pieces, writes the buffer form's container, into
// an output that can seek and into a sink that cannot; the stream restore
// gives the buffer restore's bytes and code; a reader reads any span of the
// restored file as the buffer restore has it; and each refuses what it
// must (NULL handles, failing sinks, damaged chunks).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lzwconv/lzwconv.h"
#include "support/test_data.h"

namespace lzw::testing {
namespace {

// Runs either buffer function without options, checks its code and hands back a copy, the
// library's memory being freed here. With null and 0 as the starting values, a failed call that
// leaves or sets them so yields an empty vector.
Bytes Buffer(lzwconv_code (*call)(const void*, size_t, void**, size_t*, const lzwconv_options*),
             const Bytes& input, lzwconv_code expected = LZWCONV_OK) {
  void* out = nullptr;
  std::size_t size = 0;
  EXPECT_EQ(call(input.data(), input.size(), &out, &size, nullptr), expected);
  Bytes bytes(static_cast<std::uint8_t*>(out), static_cast<std::uint8_t*>(out) + size);
  lzwconv_free(out);
  return bytes;
}

// An output or sink into memory, which fails from its `failAt`-th write on.
struct Memory {
  Bytes bytes;
  // Counted only while a failure is set, because the test of failAt comes first in the condition.
  int writes = 0;
  // A negative value means that no write fails. With 3, the writes numbered 0, 1 and 2 succeed and
  // every later one is refused.
  int failAt = -1;

  static int WriteAt(void* context, std::uint64_t offset, const void* data, std::size_t size) {
    auto& m = *static_cast<Memory*>(context);
    if (m.failAt >= 0 && m.writes++ >= m.failAt) return 0;
    // Grows only when a write passes the present end; one that goes back over earlier bytes
    // changes them and keeps the length.
    if (m.bytes.size() < offset + size) m.bytes.resize(offset + size);
    std::memcpy(m.bytes.data() + offset, data, size);
    return 1;
  }
  // A sink is given no offset, so each piece goes to the present end. Passing through WriteAt
  // keeps one failure count for both forms.
  static int Append(void* context, const void* data, std::size_t size) {
    auto& m = *static_cast<Memory*>(context);
    return WriteAt(context, m.bytes.size(), data, size);
  }
};

// A source handing over at most `most` bytes a read.
struct Source {
  const Bytes* bytes;
  std::size_t most;
  // Where the next read starts. It only moves forward, so each restore needs a new Source.
  std::size_t at = 0;
  static std::size_t Read(void* context, void* data, std::size_t size) {
    auto& s = *static_cast<Source*>(context);
    // The smallest of what is asked, what is allowed and what is left: 20 bytes at 7 a read come
    // as 7, 7, 6 and then 0, which marks the end.
    const std::size_t got = std::min({size, s.most, s.bytes->size() - s.at});
    if (got > 0) std::memcpy(data, s.bytes->data() + s.at, got);  // an empty vector's data() may be null
    s.at += got;
    return got;
  }
};

// The result points into the vector without owning it, so the vector must outlive its use and must
// not be resized. Reads are not range-checked here and have to stay within the size given.
lzwconv_input InputOver(const Bytes& bytes) {
  return {const_cast<std::uint8_t*>(bytes.data()),
          [](void* c, std::uint64_t o, void* d, std::size_t n) {
            std::memcpy(d, static_cast<std::uint8_t*>(c) + o, n);
            return n;
          },
          bytes.size()};
}

// The order matters: the stream restore's test takes the third entry, the long text, by its index.
std::vector<Bytes> Sources() {
  return {{},
          ToBytes("abc"),
          datagen::Generate(datagen::Kind::Text, 1'500'000, 2),
          datagen::Generate(datagen::Kind::Random, 400'000, 2),
          datagen::Generate(datagen::Kind::Run, 2'000'000, 2)};
}

// Feeds each source in uneven pieces to a compressor, once over an output that takes offsets and
// once over a sink that only appends. Both must give the buffer form's bytes, so neither the cuts
// nor the kind of output may show in the container.
TEST(StreamsTest, TheCompressorWritesTheBufferFormsContainer) {
  for (const Bytes& source : Sources()) {
    SCOPED_TRACE(source.size());
    const Bytes expected = Buffer(lzwconv_compress_buffer, source);
    for (const bool sink : {false, true}) {
      Memory memory;
      lzwconv_compressor* compressor = nullptr;
      if (sink) {
        const lzwconv_sink into{&memory, &Memory::Append};
        ASSERT_EQ(lzwconv_compressor_new_sink(&into, nullptr, &compressor), LZWCONV_OK);
      } else {
        const lzwconv_output into{&memory, &Memory::WriteAt};
        ASSERT_EQ(lzwconv_compressor_new(&into, nullptr, &compressor), LZWCONV_OK);
      }
      // Created anew with the same seed for each run, so the output and the sink get the same
      // sequence of pieces.
      std::mt19937 random(5);
      for (std::size_t at = 0; at < source.size();) {
        // From 1 to 70,000 bytes, cut to what is left; never 0, so the loop always advances. For
        // the empty source the loop does not run, and finishing alone has to produce the whole
        // container.
        const std::size_t piece = std::min<std::size_t>(source.size() - at, random() % 70'000 + 1);
        ASSERT_EQ(lzwconv_compressor_write(compressor, source.data() + at, piece), LZWCONV_OK);
        at += piece;
      }
      ASSERT_EQ(lzwconv_compressor_finish(compressor), LZWCONV_OK);
      lzwconv_compressor_free(compressor);
      EXPECT_TRUE(memory.bytes == expected) << (sink ? "sink" : "output");
    }
  }
}

TEST(StreamsTest, TheCompressorsFailures) {
  lzwconv_compressor* compressor = nullptr;
  // The missing place for the handle is reported ahead of the missing output, which has a code of
  // its own on the next line.
  EXPECT_EQ(lzwconv_compressor_new(nullptr, nullptr, nullptr), LZWCONV_E_INVALID_ARGUMENT);
  EXPECT_EQ(lzwconv_compressor_new(nullptr, nullptr, &compressor), LZWCONV_E_CREATE_CONTAINER);
  EXPECT_EQ(compressor, nullptr);
  // A missing sink is an invalid argument, unlike the missing output above, which counts as a
  // container that cannot be created.
  EXPECT_EQ(lzwconv_compressor_new_sink(nullptr, nullptr, &compressor), LZWCONV_E_INVALID_ARGUMENT);
  const lzwconv_sink noWrite{nullptr, nullptr};
  EXPECT_EQ(lzwconv_compressor_new_sink(&noWrite, nullptr, &compressor), LZWCONV_E_INVALID_ARGUMENT);
  EXPECT_EQ(lzwconv_compressor_write(nullptr, "a", 1), LZWCONV_E_INVALID_ARGUMENT);
  EXPECT_EQ(lzwconv_compressor_finish(nullptr), LZWCONV_E_INVALID_ARGUMENT);
  lzwconv_compressor_free(nullptr);

  // The length is an exact multiple of the 100,000 bytes written at a time, so the last of the 20
  // pieces ends at the end of the source.
  const Bytes source = datagen::Generate(datagen::Kind::Random, 2'000'000, 4);
  for (const bool sink : {false, true}) {
    SCOPED_TRACE(sink ? "sink" : "output");
    Memory memory;
    memory.failAt = 3;
    const lzwconv_sink intoSink{&memory, &Memory::Append};
    const lzwconv_output intoOutput{&memory, &Memory::WriteAt};
    ASSERT_EQ(sink ? lzwconv_compressor_new_sink(&intoSink, nullptr, &compressor)
                   : lzwconv_compressor_new(&intoOutput, nullptr, &compressor),
              LZWCONV_OK);
    lzwconv_code code = LZWCONV_OK;
    // Stops at the first failure. A refused write need not surface in the call that supplied the
    // data, so finishing is asked as well when all the pieces were accepted.
    for (std::size_t at = 0; at < source.size() && code == LZWCONV_OK; at += 100'000) {
      code = lzwconv_compressor_write(compressor, source.data() + at, 100'000);
    }
    if (code == LZWCONV_OK) code = lzwconv_compressor_finish(compressor);
    EXPECT_EQ(code, LZWCONV_E_WRITE_CONTAINER);
    // Every later call gives the failure again.
    EXPECT_EQ(lzwconv_compressor_write(compressor, "a", 1), LZWCONV_E_WRITE_CONTAINER);
    EXPECT_EQ(lzwconv_compressor_finish(compressor), LZWCONV_E_WRITE_CONTAINER);
    // A compressor that has failed still has to be freed by its owner.
    lzwconv_compressor_free(compressor);
  }
}

TEST(StreamsTest, TheStreamRestoreGivesTheBufferRestores) {
  for (const Bytes& source : Sources()) {
    SCOPED_TRACE(source.size());
    const Bytes container = Buffer(lzwconv_compress_buffer, source);
    // Reads of 7 bytes break the container up at odd places, while 65,536 allows large blocks; the
    // result must not depend on it.
    for (const std::size_t most : {std::size_t{7}, std::size_t{1} << 16}) {
      Source from{&container, most};
      const lzwconv_source stream{&from, &Source::Read};
      Memory memory;
      const lzwconv_output into{&memory, &Memory::WriteAt};
      ASSERT_EQ(lzwconv_restore_stream(&stream, &into, nullptr), LZWCONV_OK);
      EXPECT_TRUE(memory.bytes == source);
    }
  }
  // A truncated container and one of another kind, as the buffer form says.
  const Bytes container = Buffer(lzwconv_compress_buffer, Sources()[2]);
  Bytes wrong = container;
  wrong[0] = 'S';
  wrong[1] = 'R';
  // One byte short, the wrong first bytes, and nothing at all. The buffer form's code is the
  // measure here, so no particular code is written down.
  for (const Bytes& bad : {Bytes(container.begin(), container.end() - 1), wrong, Bytes{}}) {
    Source from{&bad, 4096};
    const lzwconv_source stream{&from, &Source::Read};
    Memory memory;
    const lzwconv_output into{&memory, &Memory::WriteAt};
    void* out = nullptr;
    std::size_t size = 0;
    const lzwconv_code buffer = lzwconv_restore_buffer(bad.data(), bad.size(), &out, &size, nullptr);
    lzwconv_free(out);
    // Without this, two calls that both wrongly succeeded would agree and pass.
    EXPECT_NE(buffer, LZWCONV_OK);
    EXPECT_EQ(lzwconv_restore_stream(&stream, &into, nullptr), buffer);
  }
  // Nulls are an invalid argument here, while lzwconv_restore reports a missing container for
  // them.
  EXPECT_EQ(lzwconv_restore_stream(nullptr, nullptr, nullptr), LZWCONV_E_INVALID_ARGUMENT);
}

TEST(StreamsTest, AReaderReadsAsTheBufferRestoreHasIt) {
  const Bytes source = datagen::Generate(datagen::Kind::Text, 3'000'000, 6);
  const Bytes container = Buffer(lzwconv_compress_buffer, source);
  // Only refers to the container's bytes, so the container has to stay alive and unchanged until
  // the reader is closed.
  const lzwconv_input input = InputOver(container);
  lzwconv_reader* reader = nullptr;
  ASSERT_EQ(lzwconv_reader_open(&input, nullptr, &reader), LZWCONV_OK);
  EXPECT_EQ(lzwconv_reader_size(reader), source.size());
  std::mt19937_64 random(9);
  for (int k = 0; k < 300; ++k) {
    // Reaches up to 99 bytes past the end, so that some reads may start where there is nothing
    // left.
    const std::uint64_t offset = random() % (source.size() + 100);
    Bytes read(random() % 10'000 + 1);
    std::size_t got = 0;
    ASSERT_EQ(lzwconv_reader_read_at(reader, offset, read.data(), read.size(), &got), LZWCONV_OK);
    // Reading at or past the end is a success with 0 bytes, and a read across it is cut: 10,000
    // bytes asked at offset 2,999,000 of 3,000,000 give 1,000.
    const std::size_t expected =
        offset >= source.size() ? 0 : std::min<std::size_t>(read.size(), source.size() - offset);
    ASSERT_EQ(got, expected);
    // The offset is clamped to the source's size, since an iterator beyond the end would be
    // invalid even for comparing no bytes.
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(got),
                           source.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(offset, source.size()))));
  }
  // Starts at 1 so that the check for 0 proves the refused call reset it.
  std::size_t got = 1;
  EXPECT_EQ(lzwconv_reader_read_at(reader, 0, nullptr, 5, &got), LZWCONV_E_INVALID_ARGUMENT);
  EXPECT_EQ(got, 0u);
  // A null buffer is accepted when no bytes are asked for.
  EXPECT_EQ(lzwconv_reader_read_at(reader, 0, nullptr, 0, &got), LZWCONV_OK);
  EXPECT_EQ(lzwconv_reader_read_at(nullptr, 0, nullptr, 0, &got), LZWCONV_E_INVALID_ARGUMENT);
  lzwconv_reader_close(reader);
  lzwconv_reader_close(nullptr);
}

TEST(StreamsTest, AReadersFailures) {
  const Bytes source = datagen::Generate(datagen::Kind::Text, 500'000, 3);
  Bytes container = Buffer(lzwconv_compress_buffer, source);
  lzwconv_reader* reader = nullptr;
  EXPECT_EQ(lzwconv_reader_open(nullptr, nullptr, &reader), LZWCONV_E_CONTAINER_NOT_FOUND);
  EXPECT_EQ(lzwconv_reader_open(nullptr, nullptr, nullptr), LZWCONV_E_INVALID_ARGUMENT);
  lzwconv_error error{};
  lzwconv_options options = LZWCONV_OPTIONS_INIT;
  options.error = &error;
  EXPECT_EQ(lzwconv_reader_open_file("/nonexistent/container.LZW", &options, &reader),
            LZWCONV_E_CONTAINER_NOT_FOUND);
  EXPECT_EQ(error.system_error, ENOENT);
  EXPECT_EQ(reader, nullptr);
  // One missing byte is already refused when the reader is opened, before anything is read through
  // it.
  const Bytes shortened(container.begin(), container.end() - 1);
  const lzwconv_input truncated = InputOver(shortened);
  EXPECT_EQ(lzwconv_reader_open(&truncated, nullptr, &reader), LZWCONV_E_READ_CONTAINER);

  // The third chunk begins with the end code: it decodes to nothing.
  container[14 + 929 * 2] = 0x80;
  // Chunks lie 929 bytes apart from offset 14, so the third one starts at 14 + 1858 = 1872; this
  // sets its first two bytes.
  container[14 + 929 * 2 + 1] = 0x80;
  const lzwconv_input damaged = InputOver(container);
  // The length is unchanged, so opening succeeds; the damage comes out only when that chunk is
  // decoded.
  ASSERT_EQ(lzwconv_reader_open(&damaged, nullptr, &reader), LZWCONV_OK);
  Bytes read(100);
  std::size_t got = 0;
  // These 100 bytes come before the damaged chunk, so they can still be read.
  EXPECT_EQ(lzwconv_reader_read_at(reader, 0, read.data(), read.size(), &got), LZWCONV_OK);
  Bytes whole(source.size());
  EXPECT_EQ(lzwconv_reader_read_at(reader, 0, whole.data(), whole.size(), &got),
            LZWCONV_E_DECOMPRESS);
  EXPECT_GT(got, 0u);  // the first two chunks, up to the damaged one
  EXPECT_LT(got, source.size());
  EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(got), source.begin()));
  // The structure still holds ENOENT from the failed opening of the file above, so the 0 checked
  // next shows that it was overwritten.
  lzwconv_reader_error(reader, &error);
  EXPECT_EQ(error.system_error, 0);  // a damaged chunk has no reason of the system's
  lzwconv_reader_close(reader);
}

}  // namespace
}  // namespace lzw::testing
