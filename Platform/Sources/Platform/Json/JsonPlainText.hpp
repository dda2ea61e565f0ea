// Finding the end of plain text inside a JSON string, for the readers of large
// documents: sixteen bytes at a time where the processor has SSE2, eight
// otherwise. Plain is printable ASCII other than the quote and the backslash,
// and other than "/" for a reader of the writer's own form, which escapes it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::jsontext {

// The first byte from `p` that is not plain, or a point near `end` from which
// fewer than eight bytes are left to look at one by one.
template <bool slashIsSpecial>
inline const unsigned char* skipPlain(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i slash = _mm_set1_epi8(slashIsSpecial ? '/' : '"');
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A signed compare with 0x20 also takes every byte from 0x80 up.
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, slash), _mm_cmplt_epi8(v, space)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    if (mask != 0) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  const auto anyEqual = [](std::uint64_t w, unsigned char b) {
    const std::uint64_t x = w ^ (ones * b);
    return (x - ones) & ~x;
  };
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t below = (w - ones * 0x20) & ~w;
    std::uint64_t special = anyEqual(w, '"') | anyEqual(w, '\\') | below | w;
    if constexpr (slashIsSpecial) special |= anyEqual(w, '/');
    if ((special & highs) != 0) break;
    p += 8;
  }
  return p;
}

}  // namespace platform::jsontext
