// Everything the codec keeps for one thread, in one object: the code table,
// the state record, the encoder's index of the chunk's strings and the
// decoder's store of them.
//
// The plain operations (codec/dictionary.h, codec/reference.h) work on the
// table and the record; EncodeChunk and DecodeChunk also keep their strings
// in the index and the store, and never read the table's byte codes.
// FreeDictionary empties the table and the store together.
#ifndef LZWCONV_CODEC_DETAIL_CONTEXT_H
#define LZWCONV_CODEC_DETAIL_CONTEXT_H

#include "codec/detail/decoder_store.h"
#include "codec/detail/string_index.h"
#include "codec/dictionary.h"

namespace lzw::detail {

struct CodecContext {
  CodeDictionary table;
  CodecState state;
  StringIndex index;
  DecoderStore store;
};

// This thread's context, made when the thread first uses the codec.
CodecContext& Context();

}  // namespace lzw::detail

#endif  // LZWCONV_CODEC_DETAIL_CONTEXT_H
