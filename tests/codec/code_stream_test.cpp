// The bit layout of a chunk: how WriteCode, WriteLastCode and ReadCode pack
// and unpack codes, and what the lifecycle operations keep and reset.
#include <gtest/gtest.h>

#include "codec/context.h"
#include "codec/dictionary.h"
#include "codec/reference/operations.h"
#include "support/test_data.h"

namespace lzw {
namespace {

using testing::Bytes;
using testing::FromHex;

// Checks codes bit by bit against hand-worked bytes, and the dictionary operations the coder
// relies on. The code calls share the process-wide State(): bits wait in BitBuffer, counted by
// BitCount, until WriteCode moves whole bytes to the buffer at BytePos, and WriteLastCode flushes
// the rest. SetUp frees before it resets because ResetDictionary leaves older strings in place,
// and it zeroes BytePos itself because the reset keeps that too.
class CodeStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeDictionary();
    ResetDictionary();
    State().BytePos = 0;
  }
  void TearDown() override { FreeDictionary(); }
  std::uint8_t buffer[16] = {};
  // Holds only bytes already moved out; pending bits are absent until WriteLastCode.
  Bytes Stored() const { return Bytes(buffer, buffer + State().BytePos); }
};

TEST_F(CodeStreamTest, WritesCodesMostSignificantBitFirst) {
  WriteCode(97, buffer);
  WriteCode(98, buffer);
  WriteCode(99, buffer);
  WriteLastCode(EndCode, buffer);
  // Four 9-bit codes make 36 bits: four full bytes, then the last four bits 0001 padded with zeros
  // to 10.
  EXPECT_EQ(Stored(), FromHex("30 98 8C 70 10"));
  EXPECT_EQ(State().BytePos, 5);
}

TEST_F(CodeStreamTest, EndCodeAloneIsTwoBytes) {
  WriteLastCode(EndCode, buffer);
  EXPECT_EQ(Stored(), FromHex("80 80"));
}

TEST_F(CodeStreamTest, EightPendingBitsWaitForTheNextCode) {
  for (int i = 0; i < 7; ++i) WriteCode(0x1FF, buffer);
  EXPECT_EQ(State().BytePos, 7);
  EXPECT_EQ(State().BitCount, 7);
  WriteCode(0x1FF, buffer);
  // 7 pending bits plus 9 make 16, yet only one byte goes out: exactly eight bits stay pending.
  EXPECT_EQ(State().BytePos, 8);
  EXPECT_EQ(State().BitCount, 8);
  WriteLastCode(0, buffer);
  // The 8 pending bits plus 9 make 17: FF, 00, and a last zero bit padded to 00.
  EXPECT_EQ(Stored(), FromHex("FF FF FF FF FF FF FF FF FF 00 00"));
  EXPECT_EQ(State().BitCount, 1);  // not cleared until the next reset
}

TEST_F(CodeStreamTest, LastCodeLeavingEightBitsStoresThemUnshifted) {
  for (int i = 0; i < 7; ++i) WriteCode(0x1FF, buffer);
  WriteLastCode(0x101, buffer);
  // 7 pending ones and the top bit of 0x101 fill the eighth FF; the remaining 00000001 needs no
  // padding.
  EXPECT_EQ(Stored(), FromHex("FF FF FF FF FF FF FF FF 01"));
}

TEST_F(CodeStreamTest, ReadsCodesBackAndAnswersEndCodeWhenBytesRunOut) {
  const Bytes chunk = FromHex("30 98 8C 70 10");
  const std::int32_t length = static_cast<std::int32_t>(chunk.size());
  EXPECT_EQ(ReadCode(chunk.data(), length), 97);
  EXPECT_EQ(ReadCode(chunk.data(), length), 98);
  EXPECT_EQ(ReadCode(chunk.data(), length), 99);
  EXPECT_EQ(ReadCode(chunk.data(), length), EndCode);
  const CodecState before = State();
  // Four padding bits remain, too few for a code, so this EndCode is not read from the chunk and
  // the state must not move.
  EXPECT_EQ(ReadCode(chunk.data(), length), EndCode);
  EXPECT_EQ(State().BytePos, before.BytePos);
  EXPECT_EQ(State().BitCount, before.BitCount);
  EXPECT_EQ(State().BitBuffer, before.BitBuffer);
}

TEST_F(CodeStreamTest, ReadsFromPendingBitsAfterTheLastByte) {
  // Two bytes hold one 9-bit code and 7 bits; at width 4 the pending bits
  // still yield a code with BytePos at the length.
  const Bytes chunk = FromHex("30 98");
  EXPECT_EQ(ReadCode(chunk.data(), 2), 97);
  EXPECT_EQ(State().BytePos, 2);
  // At width 9 the seven pending bits would be too few for a code.
  State().CodeWidth = 4;
  EXPECT_EQ(ReadCode(chunk.data(), 2), 3);  // the first 4 of the 7 bits 0011000
  EXPECT_EQ(State().BitCount, 3);
}

TEST_F(CodeStreamTest, ResetDictionaryKeepsPositionTotalAndOlderStrings) {
  State().BytePos = 17;
  State().ByteTotal = 1234;
  SetEntryByte(Dictionary()[300], 'x');
  AppendEntry(Dictionary()[301], Dictionary()[300], 'y');
  ResetDictionary();
  EXPECT_EQ(State().BytePos, 17);
  EXPECT_EQ(State().ByteTotal, 1234u);
  EXPECT_EQ(State().NextCode, 258);
  EXPECT_EQ(State().CodeWidth, 9);
  EXPECT_EQ(State().BitCount, 0);
  EXPECT_EQ(State().BitBuffer, 0u);
  // Entry 301 lies above the byte codes, so the reset leaves its string.
  EXPECT_EQ(Dictionary()[301].Data, testing::ToBytes("xy"));
}

TEST_F(CodeStreamTest, FreeThenResetGivesByteCodesAndEmptyStrings) {
  SetEntryByte(Dictionary()[700], 'q');
  FreeDictionary();
  for (const DictEntry& entry : Dictionary()) EXPECT_EQ(entry.Length, 0);
  ResetDictionary();
  for (int code = 0; code < 256; ++code) {
    ASSERT_EQ(Dictionary()[code].Length, 1);
    EXPECT_EQ(Dictionary()[code].Data[0], code);
  }
  for (int code = 256; code < kCodeCount; ++code) {
    EXPECT_EQ(Dictionary()[code].Length, 0) << code;
    EXPECT_TRUE(Dictionary()[code].Data.empty());
  }
}

TEST_F(CodeStreamTest, EntryOperations) {
  DictEntry a, b;
  SetEntryByte(a, 'a');
  AppendEntry(b, a, 'b');
  EXPECT_EQ(b.Length, 2);
  EXPECT_EQ(b.Data, testing::ToBytes("ab"));
  CopyEntry(a, b);
  EXPECT_EQ(a.Data, testing::ToBytes("ab"));
  ClearEntry(b);
  EXPECT_EQ(b.Length, 0);
  // Clearing gives back the storage as well as the length.
  EXPECT_EQ(b.Data.capacity(), 0u);
  CopyEntry(a, b);  // copying an empty entry empties the target
  EXPECT_EQ(a.Length, 0);
  AppendEntry(b, a, 'z');
  EXPECT_EQ(b.Data, testing::ToBytes("z"));
}

}  // namespace
}  // namespace lzw
