#include "support/padded_buffer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <utility>

namespace parlora::buffer {
namespace {

// The kPadding bytes after the text are there and zero.
::testing::AssertionResult padded(const PaddedBuffer& b) {
  for (size_t i = 0; i < kPadding; ++i) {
    if (b.data()[b.size() + i] != 0) {
      return ::testing::AssertionFailure() << "byte " << i << " after " << b.size() << " is not zero";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(PaddedBuffer, PaddingFollowsTheTextThroughEveryChange) {
  PaddedBuffer b;
  EXPECT_TRUE(b.empty());
  EXPECT_TRUE(padded(b));
  std::string want;
  for (int i = 0; i < 200; ++i) {  // growth by appends of every short length
    const std::string piece(static_cast<size_t>(i % 23), static_cast<char>('a' + i % 26));
    b.append(piece);
    want += piece;
    ASSERT_EQ(b, want);
    ASSERT_TRUE(padded(b));
  }
  b.resizeAndOverwrite(want.size() + 100, [&](char* p, size_t n) {
    EXPECT_EQ(std::string(p, want.size()), want);  // the text stays
    std::fill(p + want.size(), p + n, 'z');
    return want.size() + 3;
  });
  EXPECT_EQ(b, want + "zzz");
  EXPECT_TRUE(padded(b));
  b.resizeAndOverwrite(5, [](char*, size_t) { return size_t{2}; });
  EXPECT_EQ(b, want.substr(0, 2));
  EXPECT_TRUE(padded(b));
  b.clear();
  EXPECT_EQ(b, "");
  EXPECT_TRUE(padded(b));
}

TEST(PaddedBuffer, CopiesAndMovesKeepTheirText) {
  const PaddedBuffer a(std::string(1000, 'x'));
  PaddedBuffer b = a;
  EXPECT_EQ(b, a.view());
  EXPECT_NE(b.data(), a.data());
  EXPECT_TRUE(padded(b));
  PaddedBuffer c(std::move(b));
  EXPECT_EQ(c, std::string(1000, 'x'));
  EXPECT_TRUE(b.empty());
  EXPECT_TRUE(padded(b));
  b = std::move(c);
  PaddedBuffer& same = b;
  b = same;  // assigned to itself, it keeps its text
  EXPECT_EQ(b, std::string(1000, 'x'));
  c = PaddedBuffer("short");
  b = c;
  EXPECT_EQ(b, "short");
  EXPECT_TRUE(padded(b));
  const PaddedView view(b);
  EXPECT_EQ(view.view(), "short");
  EXPECT_EQ(view.data(), b.data());
}

// A size whose padding does not fit in size_t is refused before any
// allocation, and the buffer is left as it was.
TEST(PaddedBuffer, SizesBeyondTheAddressSpaceAreRefused) {
  for (const size_t n : {SIZE_MAX, SIZE_MAX - kPadding + 1}) {
    PaddedBuffer b("kept");
    EXPECT_THROW(b.reserve(n), std::bad_alloc) << n;
    EXPECT_EQ(b, "kept");
    EXPECT_TRUE(padded(b));
  }
}

}  // namespace
}  // namespace parlora::buffer
