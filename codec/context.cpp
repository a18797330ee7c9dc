// The one context per thread, and the operations on the whole of it.
#include "codec/detail/context.h"

namespace lzw {

namespace detail {
CodecContext& Context() {
  thread_local CodecContext context;
  return context;
}
}  // namespace detail

CodeDictionary& Dictionary() { return detail::Context().table; }
CodecState& State() { return detail::Context().state; }

void ResetByteTotal() { detail::Context().state.ByteTotal = 0; }

void FreeDictionary() {
  detail::CodecContext& context = detail::Context();
  for (DictEntry& entry : context.table) ClearEntry(entry);
  context.store.Forget();
}

}  // namespace lzw
