/*
 * Appends decimal numbers to arena-backed text and copies strings into an arena.
 */
#include "support/text.hpp"

#include <cstring>

namespace all_tuples {

Text& Text::operator<<(Decimal number) {
  // Room for the longest 64-bit value, 18446744073709551615.
  char digits[20];
  std::size_t count = 0;
  std::uint64_t value = number.value;
  // Digits come out lowest first; zero still yields one.
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char reversed[20];
  for (std::size_t i = 0; i < count; ++i) reversed[i] = digits[count - 1 - i];
  chars_.append(*arena_, reversed, count);
  return *this;
}

Str copy(Arena& arena, Str text) {
  if (text.size == 0) return Str();
  char* out = static_cast<char*>(arena.allocate(text.size));
  // The arena is marked as failed by now, unlike with empty input.
  if (out == nullptr) return Str();
  std::memcpy(out, text.data, text.size);
  return Str(out, text.size);
}

}  // namespace all_tuples
