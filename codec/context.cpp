// The context of each thread, and the operations on the whole of it.
#include "codec/detail/context.h"

#include <memory>
#include <mutex>
#include <vector>

namespace lzw {

namespace detail {
namespace {

// The calling thread's context and its innermost scope. Plain pointers, so
// that nothing is left for the end of the thread to release.
thread_local CodecContext* tCurrent = nullptr;
thread_local CodecThreadScope* tScope = nullptr;

// A context for a thread that holds no CodecThreadScope.
CodecContext* MakeLastingContext() {
#if defined(__MINGW32__)
  // mingw-w64 frees a thread's thread_local storage before it runs the
  // destructors of the objects in it, so such a context is kept to the end
  // of the process instead.
  static std::mutex mutex;
  static std::vector<std::unique_ptr<CodecContext>> kept;
  auto context = std::make_unique<CodecContext>();
  const std::lock_guard<std::mutex> lock(mutex);
  kept.push_back(std::move(context));
  return kept.back().get();
#else
  thread_local std::unique_ptr<CodecContext> owned;
  owned = std::make_unique<CodecContext>();
  return owned.get();
#endif
}

}  // namespace

CodecContext& Context() {
  if (tCurrent == nullptr) {
    if (tScope != nullptr) {
      tScope->context_ = std::make_unique<CodecContext>();
      tCurrent = tScope->context_.get();
    } else {
      tCurrent = MakeLastingContext();
    }
  }
  return *tCurrent;
}

}  // namespace detail

CodecThreadScope::CodecThreadScope()
    : previousContext_(detail::tCurrent), previousScope_(detail::tScope) {
  detail::tCurrent = nullptr;
  detail::tScope = this;
}

CodecThreadScope::~CodecThreadScope() {
  detail::tCurrent = previousContext_;
  detail::tScope = previousScope_;
}

CodeDictionary& Dictionary() { return detail::Context().table; }
CodecState& State() { return detail::Context().state; }

void ResetByteTotal() { detail::Context().state.ByteTotal = 0; }

void FreeDictionary() {
  detail::CodecContext& context = detail::Context();
  for (DictEntry& entry : context.table) ClearEntry(entry);
  context.store.Forget();
}

}  // namespace lzw
