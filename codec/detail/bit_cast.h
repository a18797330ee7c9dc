// BitCast<To>(from): the bits of `from` as a `To`, in constant expressions
// too. std::bit_cast where the standard library has it; the compiler's
// built-in elsewhere (the libc++ that Emscripten 3.1 ships lacks it, though
// its clang has the built-in).
#ifndef LZWCONV_CODEC_DETAIL_BIT_CAST_H
#define LZWCONV_CODEC_DETAIL_BIT_CAST_H

#include <bit>
#include <type_traits>

namespace lzw::detail {

template <typename To, typename From>
constexpr To BitCast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From), "BitCast between types of different sizes");
  static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<To>(from);
#else
  return __builtin_bit_cast(To, from);
#endif
}

}  // namespace lzw::detail

#endif  // LZWCONV_CODEC_DETAIL_BIT_CAST_H
