// The byte scanner: every kernel this platform compiles finds what the
// byte-by-byte reference finds, for every byte value at every place of texts
// of every length and alignment around the widths of the loads, and reads
// nothing outside the text it is given (the allocations are exact, so the
// sanitizers and valgrind see any byte read past them).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "support/json_scan.hpp"
#include "support/padded_buffer.hpp"

namespace parlora::json::scan {
namespace {

template <class Kernel>
class JsonScan : public ::testing::Test {};

#if defined(__SSE2__)
using Kernels = ::testing::Types<Swar, Sse2>;
#elif defined(__aarch64__) && defined(__ARM_NEON)
using Kernels = ::testing::Types<Swar, Neon>;
#else
using Kernels = ::testing::Types<Swar>;
#endif
TYPED_TEST_SUITE(JsonScan, Kernels);

constexpr size_t kMaxLength = 40;  // past 2 x 16, past 4 x 8
constexpr size_t kAlignments = 16;

// One text in both ways of scanning: `exact` holds its bytes in an
// allocation of their size, `padded` the same bytes after `align` others, at
// the end of a padded buffer.
class Texts {
 public:
  Texts(const std::string& text, size_t align)
      : n_(text.size()), align_(align), exact_(new char[text.size()]), padded_(std::string(align, 'a') + text) {
    std::memcpy(exact_.get(), text.data(), n_);
  }
  void set(size_t at, char c) {
    exact_[at] = c;
    padded_.resizeAndOverwrite(padded_.size(), [&](char* p, size_t size) {
      p[align_ + at] = c;
      return size;
    });
  }
  // What is wrong with the kernel's answers for the text from `i` on, or "".
  template <class Kernel, Stops S>
  std::string fault(size_t i) const {
    const size_t want = bytewise<S>(exact_.get(), i, n_);
    const size_t unpadded = run<Kernel, S>(exact_.get(), i, n_);
    const size_t padded = runPadded<Kernel, S>(padded_.data(), align_ + i) - align_;
    if (unpadded == want && padded == want) return "";
    return "length " + std::to_string(n_) + ", alignment " + std::to_string(align_) + ", from " +
           std::to_string(i) + ": want " + std::to_string(want) + ", unpadded " + std::to_string(unpadded) +
           ", padded " + std::to_string(padded) + (S == Stops::writing ? " (writing)" : " (reading)");
  }
  template <class Kernel>
  std::string faults(size_t i) const {
    return fault<Kernel, Stops::reading>(i) + fault<Kernel, Stops::writing>(i);
  }

 private:
  size_t n_;
  size_t align_;
  std::unique_ptr<char[]> exact_;
  buffer::PaddedBuffer padded_;
};

TYPED_TEST(JsonScan, EveryByteAtEveryPlace) {
  for (size_t n = 0; n <= kMaxLength; ++n) {
    for (size_t align = 0; align < kAlignments; ++align) {
      Texts texts(std::string(n, 'a'), align);
      ASSERT_EQ(texts.template faults<TypeParam>(0), "");
      for (size_t at = 0; at < n; ++at) {
        for (int b = 0; b < 256; ++b) {
          texts.set(at, static_cast<char>(b));
          const std::string fault = texts.template faults<TypeParam>(0);
          ASSERT_EQ(fault, "") << "byte " << b << " at " << at;
        }
        texts.set(at, 'a');
      }
    }
  }
}

// Texts of plain bytes with stop bytes here and there, scanned from any
// place: stops before the start and after the first one change nothing.
TYPED_TEST(JsonScan, RandomTextsFromAnyStart) {
  std::mt19937 rng(20240611);
  const std::string plain = "az AZ09_-.,:;/=+!?#()[]{}";
  const std::string stops = std::string("\"\\<>&\x7F\x80\xC3\xA9\xFF\x01\x1F\t\n", 14) + std::string(1, '\0');
  for (int round = 0; round < 20000; ++round) {
    const size_t n = rng() % (2 * kMaxLength);
    std::string text(n, 'a');
    for (char& c : text) c = rng() % 8 == 0 ? stops[rng() % stops.size()] : plain[rng() % plain.size()];
    const Texts texts(text, rng() % kAlignments);
    const size_t i = rng() % (n + 1);
    ASSERT_EQ(texts.template faults<TypeParam>(i), "");
  }
}

// The tail of a text gathered into a register holds its bytes and zeros
// after them, for every length a tail can have.
TEST(JsonScanTail, HoldsTheBytesThenZeros) {
  for (size_t left = 1; left < 16; ++left) {
    const std::unique_ptr<char[]> exact(new char[left]);
    for (size_t k = 0; k < left; ++k) exact[k] = static_cast<char>(0xF0 + k);
    const Tail t = loadTail(exact.get(), left);
    for (size_t k = 0; k < 16; ++k) {
      const uint64_t word = k < 8 ? t.lo : t.hi;
      const auto byte = static_cast<unsigned>((word >> (8 * (k % 8))) & 0xFF);
      EXPECT_EQ(byte, k < left ? 0xF0 + k : 0u) << "left " << left << ", byte " << k;
    }
  }
}

}  // namespace
}  // namespace parlora::json::scan
