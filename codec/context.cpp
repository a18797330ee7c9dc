// The codec context, its lifecycle, and the process-wide context under the
// calls that take none.
#include "codec/context.h"

#include <memory>

#include "codec/detail/context.h"

namespace lzw {

CodecContext::CodecContext()
    : table_(std::make_unique<CodeDictionary>()),
      index_(std::make_unique<detail::StringIndex>()),
      store_(std::make_unique<detail::DecoderStore>()) {}

// Leaves table_ and store_ null, so code that reaches for them must make them first or, like
// FreeDictionary, allow for null.
CodecContext::CodecContext(ForEncoding) : index_(std::make_unique<detail::StringIndex>()) {}

// Const, yet it may allocate through the mutable pointer, so even a read through a const context
// can throw and is no exception to the one-thread rule.
CodeDictionary& CodecContext::Table() const {
  if (!table_) table_ = std::make_unique<CodeDictionary>();
  return *table_;
}

// Defaulted here because the header only declares the types of index_ and store_, and unique_ptr
// needs them complete to delete them.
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

// Asks for the table and the store only if they exist, so that freeing a context made ForEncoding
// does not allocate them.
void FreeDictionary(CodecContext& context) {
  if (CodeDictionary* table = detail::ContextAccess::TableIfMade(context)) {
    for (DictEntry& entry : *table) ClearEntry(entry);
  }
  if (detail::DecoderStore* store = detail::ContextAccess::StoreIfMade(context)) store->Forget();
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
