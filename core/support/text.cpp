/*
 * Appends numbers in decimal to a growing text, and copies texts into an arena.
 */
#include "support/text.hpp"

#include "support/c_library.hpp"

namespace all_tuples {

Text& Text::operator<<(Decimal number) {
  // The largest uint64_t, 18446744073709551615, has exactly 20 digits.
  char digits[20];
  size_t count = 0;
  uint64_t value = number.value;
  // The body runs before the test so that 0 still gives one digit; 120 is collected as 0, 2, 1 and
  // reversed below.
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char reversed[20];
  for (size_t i = 0; i < count; ++i) reversed[i] = digits[count - 1 - i];
  return *this << Str(reversed, count);
}

Str copy(Arena& arena, Str text) {
  if (text.size == 0) return Str();
  char* out = static_cast<char*>(arena.allocate(text.size));
  if (out == nullptr) return Str();
  memcpy(out, text.data, text.size);
  return Str(out, text.size);
}

}  // namespace all_tuples
