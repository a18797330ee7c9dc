// The codec context, its lifecycle, and the process-wide context under the
// calls that take none.
#include "codec/context.h"

#include <memory>

#include "codec/detail/context.h"

namespace lzw {

CodecContext::CodecContext()
    : index_(std::make_unique<detail::StringIndex>()),
      store_(std::make_unique<detail::DecoderStore>()) {}

CodecContext::~CodecContext() = default;

void ResetByteTotal(CodecContext& context) { context.State().ByteTotal = 0; }

void ResetDictionary(CodecContext& context) {
  CodeDictionary& table = context.Dictionary();
  for (std::int32_t code = 0; code < 256; ++code) {
    DictEntry& entry = table[code];
    entry.Data.assign(1, static_cast<std::uint8_t>(code));
    entry.Length = 1;
  }
  detail::ResetCodes(context.State());
}

void FreeDictionary(CodecContext& context) {
  for (DictEntry& entry : context.Dictionary()) ClearEntry(entry);
  detail::ContextAccess::Store(context).Forget();
}

CodecContext& DefaultCodecContext() {
  static CodecContext context;
  return context;
}

CodeDictionary& Dictionary() { return DefaultCodecContext().Dictionary(); }
CodecState& State() { return DefaultCodecContext().State(); }
void ResetByteTotal() { ResetByteTotal(DefaultCodecContext()); }
void ResetDictionary() { ResetDictionary(DefaultCodecContext()); }
void FreeDictionary() { FreeDictionary(DefaultCodecContext()); }

}  // namespace lzw
