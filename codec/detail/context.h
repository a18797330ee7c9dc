// The chunk loops' way into a CodecContext: its encoder index and decoder
// store, which the public header only names. Plain references, so that a
// loop reaches them with one load per chunk.
#ifndef LZWCONV_CODEC_DETAIL_CONTEXT_H
#define LZWCONV_CODEC_DETAIL_CONTEXT_H

#include <memory>

#include "codec/context.h"
#include "codec/detail/decoder_store.h"
#include "codec/detail/string_index.h"
#include "codec/dictionary.h"

namespace lzw::detail {

struct ContextAccess {
  static StringIndex& Index(CodecContext& context) { return *context.index_; }
  // May throw std::bad_alloc for a context made ForEncoding.
  static DecoderStore& Store(CodecContext& context) {
    if (!context.store_) context.store_ = std::make_unique<DecoderStore>();
    return *context.store_;
  }
  // The table and the store if they have been made, else null.
  static CodeDictionary* TableIfMade(CodecContext& context) { return context.table_.get(); }
  static DecoderStore* StoreIfMade(CodecContext& context) { return context.store_.get(); }
};

// The state fields that ResetDictionary sets, without touching the table:
// the chunk loops keep their strings in their own index and store, and
// never read the table's byte codes.
inline void ResetCodes(CodecState& s) {
  s.NextCode = FirstStringCode;
  s.CodeWidth = 9;
  s.BitCount = 0;
  s.BitBuffer = 0;
}

}  // namespace lzw::detail

#endif  // LZWCONV_CODEC_DETAIL_CONTEXT_H
