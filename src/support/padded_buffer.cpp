/*
 * Keeps text in one malloc block with zeroed padding behind it. append(), clear() and grow() write
 * the padding anew at the end of the text, and grow() does the allocating. Moves hand over the
 * block and leave the source without one, with size and capacity 0.
 */
#include "support/padded_buffer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace parlora::buffer {

PaddedBuffer::PaddedBuffer(std::string_view text) { append(text); }

PaddedBuffer& PaddedBuffer::operator=(const PaddedBuffer& other) {
  if (this != &other) {
    // Keeps the old block for reuse. On self-assignment this would wipe the text about to be
    // copied.
    clear();
    append(other.view());
  }
  return *this;
}

PaddedBuffer::PaddedBuffer(PaddedBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PaddedBuffer& PaddedBuffer::operator=(PaddedBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

PaddedBuffer::~PaddedBuffer() { std::free(data_); }

void PaddedBuffer::grow(size_t capacity) {
  if (capacity > SIZE_MAX - kPadding) throw std::bad_alloc();
  // realloc: a large buffer is moved by remapping its pages, not by copying.
  void* p = std::realloc(data_, capacity + kPadding);
  // data_ is still unchanged here: a failed realloc leaves the old block valid, so the buffer
  // keeps its text.
  if (p == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(p);
  capacity_ = capacity;
  std::memset(data_ + size_, 0, kPadding);
}

void PaddedBuffer::reserve(size_t n) {
  // A missing block is allocated even for 0 bytes, because resizeAndOverwrite() writes padding
  // through data_.
  if (n > capacity_ || data_ == nullptr) grow(n);
}

void PaddedBuffer::append(std::string_view text) {
  if (text.empty()) return;
  const size_t need = size_ + text.size();
  // Doubling keeps many small appends cheap: with capacity 100 and 101 bytes needed, it becomes
  // 200.
  if (need > capacity_) grow(std::max(need, 2 * capacity_));
  std::memcpy(data_ + size_, text.data(), text.size());
  size_ = need;
  std::memset(data_ + size_, 0, kPadding);
}

void PaddedBuffer::clear() {
  size_ = 0;
  if (data_ != nullptr) std::memset(data_, 0, kPadding);
}

}  // namespace parlora::buffer
