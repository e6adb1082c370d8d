// A read-only run of bytes as pointer and length.
#ifndef ALL_TUPLES_SUPPORT_STR_HPP
#define ALL_TUPLES_SUPPORT_STR_HPP

#include "support/c_library.hpp"

namespace all_tuples {

// A read-only run of bytes that something else owns.
struct Str {
  const char* data = "";
  size_t size = 0;

  Str() = default;
  constexpr Str(const char* text, size_t length) : data(text), size(length) {}
  // A string literal or other NUL-terminated text.
  constexpr Str(const char* text) : data(text), size(length_of(text)) {}  // NOLINT(google-explicit-constructor)

  bool operator==(Str other) const {
    return size == other.size && (size == 0 || memcmp(data, other.data, size) == 0);
  }
  bool operator!=(Str other) const { return !(*this == other); }
  bool starts_with(Str prefix) const {
    return prefix.size <= size && Str(data, prefix.size) == prefix;
  }

 private:
  static constexpr size_t length_of(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
  }
};

}  // namespace all_tuples

#endif  // ALL_TUPLES_SUPPORT_STR_HPP
