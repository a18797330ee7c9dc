// The codec's state, made explicit: a CodecContext holds everything the codec
// keeps while it codes one file, and every chunk operation works on the
// context it is given.
//
// A context is one thread's at a time: a thread that converts a file makes a
// context for it (or keeps one for file after file, FreeDictionary between
// them) and hands it to every call; threads that work at once each use a
// context of their own, so different threads may convert different files,
// or different stretches of one file, at the same time.
//
// The calls without a context are the same operations on
// DefaultCodecContext(): one context for the whole process, which one thread
// at a time may use, as the converter's process-wide state record is
// documented. Tests, tools and the reference codec (codec/reference/) use
// them; the file operations make a context of their own instead.
#ifndef LZWCONV_CODEC_CONTEXT_H
#define LZWCONV_CODEC_CONTEXT_H

#include <memory>

#include "codec/dictionary.h"

namespace lzw {

namespace detail {
class StringIndex;
struct DecoderStore;
struct ContextAccess;
}  // namespace detail

// The code table and the state record, with the chunk loops' own stores of
// the chunk's strings: the encoder's index (prefix code, byte) -> code and
// the decoder's store of the strings as slices of its output. EncodeChunk and
// DecodeChunk keep their strings in those stores and never read the table's
// byte codes; the plain operations (codec/reference/) work on the table and
// the record alone. FreeDictionary empties the table and the stores together.
//
// About 200 KiB: a program makes one with std::make_unique or keeps one for
// its whole run, rather than putting one on a thread's stack.
class CodecContext {
 public:
  // An empty table, a record of zeros and empty stores. May throw
  // std::bad_alloc.
  CodecContext();
  // A context for EncodeChunk, which never reads the table or the
  // decoder's store: they are made only when something first asks for them
  // (Dictionary(), DecodeChunk), which may then throw std::bad_alloc. It
  // takes a few KiB instead of 200, and the encoder's index.
  struct ForEncoding {};
  explicit CodecContext(ForEncoding);
  ~CodecContext();
  CodecContext(const CodecContext&) = delete;
  CodecContext& operator=(const CodecContext&) = delete;

  CodeDictionary& Dictionary() { return Table(); }
  const CodeDictionary& Dictionary() const { return Table(); }
  CodecState& State() { return state_; }
  const CodecState& State() const { return state_; }

 private:
  friend struct detail::ContextAccess;  // the chunk loops (codec/detail/context.h)
  CodeDictionary& Table() const;
  // Made with the context, or on first use for one made ForEncoding.
  mutable std::unique_ptr<CodeDictionary> table_;
  CodecState state_;
  std::unique_ptr<detail::StringIndex> index_;
  std::unique_ptr<detail::DecoderStore> store_;
};

// Lifecycle of one context.
// Sets ByteTotal to 0 and changes nothing else.
void ResetByteTotal(CodecContext& context);
// Codes 0-255 become their single bytes; NextCode 258, CodeWidth 9, no
// pending bits. BytePos, ByteTotal and the entries from 256 up are kept.
void ResetDictionary(CodecContext& context);
// Empties all 4096 entries and forgets every string that any block of the
// file has made, releasing the stores' buffers. CodecState is unchanged.
void FreeDictionary(CodecContext& context);

// The process-wide context, made on first use (which may throw
// std::bad_alloc) and kept until the process ends. One thread at a time.
CodecContext& DefaultCodecContext();

// The same operations on DefaultCodecContext().
CodeDictionary& Dictionary();
CodecState& State();
void ResetByteTotal();
void ResetDictionary();
void FreeDictionary();

}  // namespace lzw

#endif  // LZWCONV_CODEC_CONTEXT_H
