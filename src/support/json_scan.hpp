// The byte scanner of the JSON reader and writer: how far a run of string
// bytes goes that needs no attention (no quote, backslash, control character
// or non-ASCII byte; when writing, no <, >, & or DEL either), found many
// bytes at a time, since most text has long runs without one.
//
// Every kernel answers the same question, the index of the first stop byte of
// p[i, n), or n:
//   bytewise  one byte at a time: the reference that the others are tested
//             against;
//   Swar      eight bytes at a time in a 64-bit word, on any platform;
//   Sse2      sixteen at a time in a vector register (x86-64);
//   Neon      the same on arm64.
// `Fast` is the best kernel the platform compiles. Each kernel scans either
// padded text (runPadded: zero bytes follow the text, as they do in a
// buffer::PaddedBuffer, and stop the scan at its end) or text that ends where
// its object ends (run: the last few bytes are gathered into a zeroed
// register by loads that stay inside the text).
//
// Internal to the JSON code; the tests compare the kernels with each other.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/padded_buffer.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace parlora::json::scan {

enum class Stops { reading, writing };

// The stop bytes as tables: for reading the quote, the backslash, controls
// and non-ASCII bytes; for writing also <, >, & and DEL (0x7F), which the
// writer escapes. (The C1 controls U+0080-U+009F are non-ASCII bytes.)
struct ByteClasses {
  bool readStop[256] = {};
  bool writeStop[256] = {};
  constexpr ByteClasses() {
    for (int c = 0; c < 256; ++c) {
      readStop[c] = c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
      writeStop[c] = readStop[c] || c == '<' || c == '>' || c == '&' || c == 0x7F;
    }
  }
};
inline constexpr ByteClasses kBytes;

template <Stops S>
size_t bytewise(const char* p, size_t i, size_t n) {
  const bool* stop = S == Stops::writing ? kBytes.writeStop : kBytes.readStop;
  while (i < n && !stop[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}

// Loads with byte k of the text in bits 8k to 8k+7, whatever the platform's
// byte order.
inline uint64_t load64(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
  return w;
}
inline uint64_t load32(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
  return w;
}

// The `left` bytes at p (1 to 15) in two words with zeros above them: the
// short tail of a text copied into a zeroed register. Overlapping loads that
// end at the last byte give the bytes past the first load, shifted down;
// nothing past p + left is read.
struct Tail {
  uint64_t lo = 0;
  uint64_t hi = 0;
};
inline Tail loadTail(const char* p, size_t left) {
  Tail t;
  if (left >= 8) {
    t.lo = load64(p);
    if (left > 8) t.hi = load64(p + left - 8) >> (8 * (16 - left));
  } else if (left >= 4) {
    t.lo = load32(p) | (load32(p + left - 4) >> (8 * (8 - left)) << 32);
  } else {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    t.lo = u[0];
    if (left > 1) t.lo |= uint64_t{u[1]} << 8;
    if (left > 2) t.lo |= uint64_t{u[2]} << 16;
  }
  return t;
}

// The kernels below give, for the kWidth bytes at p, a mask of their stop
// bytes (stopMask, 0 when there is none) and, for the `left` bytes at p
// (fewer than kWidth) followed by zeros, the same mask over the bytes with
// those zeros (tailMask, never 0: a zero byte stops); indexOf gives the index
// of the first stop byte of a mask that is not 0.

// Eight bytes at a time in a 64-bit word.
struct Swar {
  static constexpr size_t kWidth = 8;
  static constexpr uint64_t kOnes = 0x0101010101010101ULL;
  static constexpr uint64_t kHighs = 0x8080808080808080ULL;

  // The high bit of each byte of w that equals b. Exact for the lowest such
  // byte; a borrow may flag bytes above it falsely, so only the lowest counts.
  static constexpr uint64_t bytesEqual(uint64_t w, unsigned char b) {
    const uint64_t x = w ^ (kOnes * b);
    return (x - kOnes) & ~x & kHighs;
  }
  // The high bit of each stop byte of w, exact for the lowest as above:
  // equal bytes, bytes below the space, and bytes with the high bit set.
  template <Stops S>
  static constexpr uint64_t stopBits(uint64_t w) {
    uint64_t m = bytesEqual(w, '"') | bytesEqual(w, '\\') | ((w - kOnes * 0x20) & ~w & kHighs) | (w & kHighs);
    if constexpr (S == Stops::writing) {
      m |= bytesEqual(w, '<') | bytesEqual(w, '>') | bytesEqual(w, '&') | bytesEqual(w, 0x7F);
    }
    return m;
  }
  template <Stops S>
  static uint64_t stopMask(const char* p) {
    return stopBits<S>(load64(p));
  }
  template <Stops S>
  static uint64_t tailMask(const char* p, size_t left) {
    return stopBits<S>(loadTail(p, left).lo);
  }
  static size_t indexOf(uint64_t m) { return static_cast<size_t>(std::countr_zero(m) >> 3); }
};

#if defined(__SSE2__)
// Sixteen bytes at a time. Compared as signed bytes, non-ASCII ones are below
// the space too; when writing, one is added to every byte first, which takes
// DEL (0x7F) to -128 and so below as well, and leaves the space above.
struct Sse2 {
  static constexpr size_t kWidth = 16;

  template <Stops S>
  static unsigned stopBits(__m128i v) {
    __m128i m = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    if constexpr (S == Stops::reading) {
      m = _mm_or_si128(m, _mm_cmplt_epi8(v, _mm_set1_epi8(' ')));
    } else {
      m = _mm_or_si128(m, _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(1)), _mm_set1_epi8(' ' + 1)));
      m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')),
                                                    _mm_cmpeq_epi8(v, _mm_set1_epi8('&')))));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(m));
  }
  template <Stops S>
  static unsigned stopMask(const char* p) {
    return stopBits<S>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  template <Stops S>
  static unsigned tailMask(const char* p, size_t left) {
    const Tail t = loadTail(p, left);
    return stopBits<S>(_mm_set_epi64x(static_cast<int64_t>(t.hi), static_cast<int64_t>(t.lo)));
  }
  static size_t indexOf(unsigned m) { return static_cast<size_t>(std::countr_zero(m)); }
};
#endif

#if defined(__aarch64__) && defined(__ARM_NEON)
// Sixteen bytes at a time. Compared as signed bytes, non-ASCII ones are below
// the space too; when writing, one is added to every byte first, as in Sse2,
// so that DEL is below it as well.
struct Neon {
  static constexpr size_t kWidth = 16;

  // Four bits per byte, set for a stop byte: the 128-bit mask narrowed to 64.
  template <Stops S>
  static uint64_t stopNibbles(uint8x16_t v) {
    uint8x16_t m = vorrq_u8(vceqq_u8(v, vdupq_n_u8('"')), vceqq_u8(v, vdupq_n_u8('\\')));
    if constexpr (S == Stops::reading) {
      m = vorrq_u8(m, vcltq_s8(vreinterpretq_s8_u8(v), vdupq_n_s8(' ')));
    } else {
      m = vorrq_u8(m, vcltq_s8(vreinterpretq_s8_u8(vaddq_u8(v, vdupq_n_u8(1))), vdupq_n_s8(' ' + 1)));
      m = vorrq_u8(m, vorrq_u8(vceqq_u8(v, vdupq_n_u8('<')),
                               vorrq_u8(vceqq_u8(v, vdupq_n_u8('>')), vceqq_u8(v, vdupq_n_u8('&')))));
    }
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(m), 4)), 0);
  }
  template <Stops S>
  static uint64_t stopMask(const char* p) {
    return stopNibbles<S>(vld1q_u8(reinterpret_cast<const uint8_t*>(p)));
  }
  template <Stops S>
  static uint64_t tailMask(const char* p, size_t left) {
    const Tail t = loadTail(p, left);
    return stopNibbles<S>(vreinterpretq_u8_u64(vcombine_u64(vcreate_u64(t.lo), vcreate_u64(t.hi))));
  }
  static size_t indexOf(uint64_t m) { return static_cast<size_t>(std::countr_zero(m) >> 2); }
};
#endif

#if defined(__SSE2__)
using Fast = Sse2;
#elif defined(__aarch64__) && defined(__ARM_NEON)
using Fast = Neon;
#else
using Fast = Swar;
#endif
static_assert(Fast::kWidth <= buffer::kPadding, "the padding must hold the widest load");

// Over the text of a buffer::PaddedBuffer, from i (at most its size) on:
// whole loads, the padding taking the bytes past the end. Its first byte, a
// zero, is a stop byte, so the scan needs no bounds: the answer is the size
// at the most.
template <class Kernel, Stops S>
size_t runPadded(const char* p, size_t i) {
  for (;; i += Kernel::kWidth) {
    if (const auto m = Kernel::template stopMask<S>(p + i); m != 0) return i + Kernel::indexOf(m);
  }
}

// Over text that ends where its object ends: whole loads while they fit,
// then the tail.
template <class Kernel, Stops S>
size_t run(const char* p, size_t i, size_t n) {
  for (; n - i >= Kernel::kWidth; i += Kernel::kWidth) {
    if (const auto m = Kernel::template stopMask<S>(p + i); m != 0) return i + Kernel::indexOf(m);
  }
  return i == n ? n : i + Kernel::indexOf(Kernel::template tailMask<S>(p + i, n - i));
}

}  // namespace parlora::json::scan
