// std::expected for compilers whose standard library does not offer it yet
// (clang 14 with libstdc++ 12, used for the fuzzing build). With g++ 12 in
// C++23 mode the real one is used and this header adds nothing.
#pragma once

#include <version>

#if !defined(__cpp_lib_expected)

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace std {

// Gives a success-or-failure result type where the standard library lacks one. A function returns
// either a plain value or an error wrapped in unexpected, and both convert implicitly to expected.
// The wrapper marks the failure side, so the two stay apart even when T and E are the same type.
// Callers test has_value() before reading the value or the error.
template <class E>
class unexpected {
 public:
  explicit unexpected(E e) : e_(std::move(e)) {}
  const E& error() const& { return e_; }
  E& error() & { return e_; }
  E&& error() && { return std::move(e_); }

 private:
  E e_;
};
template <class E>
unexpected(E) -> unexpected<E>;

template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;
  expected() : v_(std::in_place_index<0>) {}
  // The is_same_v test keeps this template from taking a non-const expected lvalue, which must go
  // to the copy constructor.
  template <class U = T, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                                  !std::is_same_v<std::decay_t<U>, expected>>>
  expected(U&& v) : v_(std::in_place_index<0>, std::forward<U>(v)) {}
  // G may differ from E: unexpected("x") holds a const char* and can fill an E of std::string.
  template <class G>
  expected(const unexpected<G>& u) : v_(std::in_place_index<1>, u.error()) {}
  template <class G>
  expected(unexpected<G>&& u) : v_(std::in_place_index<1>, std::move(u).error()) {}

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  // On a failed result std::get throws std::bad_variant_access; operator* does the same here.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }
  T&& operator*() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }
  template <class U>
  T value_or(U&& u) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(u));
  }
  // A failed result equals no value, since *x is read only after has_value().
  template <class U>
  friend bool operator==(const expected& x, const U& v) {
    return x.has_value() && *x == v;
  }

 private:
  std::variant<T, E> v_;
};

// A variant cannot hold void, so success is a flag here.
template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;
  expected() = default;
  template <class G>
  expected(const unexpected<G>& u) : e_(u.error()), ok_(false) {}
  template <class G>
  expected(unexpected<G>&& u) : e_(std::move(u).error()), ok_(false) {}

  bool has_value() const { return ok_; }
  explicit operator bool() const { return ok_; }
  void value() const {}
  void operator*() const {}
  // Call only on failure: e_ is empty after success, and dereferencing it is undefined.
  const E& error() const& { return *e_; }
  E& error() & { return *e_; }

 private:
  // Optional, so success needs no E and E needs no default constructor.
  std::optional<E> e_;
  bool ok_ = true;
};

}  // namespace std

#else
#include <expected>
#endif
