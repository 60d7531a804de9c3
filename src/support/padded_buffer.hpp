// Text followed by zeroed bytes that belong to its buffer, so that a scanner
// may load a whole vector register at any offset before the end without
// reading outside the object. The places that own their input fill one
// directly (the HTTP response body, a whole file read); text from elsewhere
// is copied into one.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace parlora::buffer {

// Readable zero bytes after the end of a PaddedBuffer's text: room for a
// 64-byte load, the widest vector register of the platforms we build for,
// so that a wider scanner needs no change here.
inline constexpr size_t kPadding = 64;

class PaddedBuffer {
 public:
  PaddedBuffer() noexcept = default;
  // A copy of `text`.
  explicit PaddedBuffer(std::string_view text);
  PaddedBuffer(const PaddedBuffer& other) : PaddedBuffer(other.view()) {}
  PaddedBuffer& operator=(const PaddedBuffer& other);
  PaddedBuffer(PaddedBuffer&& other) noexcept;
  PaddedBuffer& operator=(PaddedBuffer&& other) noexcept;
  ~PaddedBuffer();

  // Followed by kPadding zero bytes, also when empty.
  const char* data() const { return data_ != nullptr ? data_ : kEmpty; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Bytes the text may grow to without moving.
  size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data(), size_}; }

  // Room for `n` bytes of text without moving; throws std::bad_alloc.
  void reserve(size_t n);
  // Appends `text`; throws std::bad_alloc.
  void append(std::string_view text);
  // As std::string::resize_and_overwrite: makes room for `n` bytes, calls
  // `op(data, n)`, which writes the text and returns its new length (at most
  // `n`), and zeroes the padding after it. The bytes of the text already
  // there are left as they were.
  template <class Op>
  void resizeAndOverwrite(size_t n, Op op) {
    reserve(n);
    size_ = static_cast<size_t>(op(data_, n));
    std::memset(data_ + size_, 0, kPadding);
  }
  void clear();

  friend bool operator==(const PaddedBuffer& a, std::string_view b) { return a.view() == b; }
  // For test failure messages and the like, without pulling in <ostream>.
  template <class Stream>
  friend Stream& operator<<(Stream& out, const PaddedBuffer& b) {
    return out << b.view();
  }

 private:
  // What an empty buffer points at.
  alignas(kPadding) static constexpr char kEmpty[kPadding] = {};
  // Moves the text into an allocation with room for `capacity` bytes.
  void grow(size_t capacity);
  char* data_ = nullptr;  // capacity_ + kPadding bytes, or none
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// A read-only view of a PaddedBuffer's text: the padding follows its end. It
// can only be made from a buffer, never from a temporary one.
class PaddedView {
 public:
  // Implicit, as a std::string_view is made from a std::string.
  PaddedView(const PaddedBuffer& buffer) noexcept : text_(buffer.view()) {}
  PaddedView(PaddedBuffer&&) = delete;

  const char* data() const { return text_.data(); }
  size_t size() const { return text_.size(); }
  std::string_view view() const { return text_; }
  operator std::string_view() const { return text_; }

 private:
  std::string_view text_;
};

}  // namespace parlora::buffer
