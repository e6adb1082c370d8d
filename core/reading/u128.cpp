#include "reading/u128.hpp"

#include "support/messages.hpp"

namespace all_tuples {

bool U128::to_arity(Arity& out) const {
  if (high != 0 || low > SIZE_MAX) return false;
  out = static_cast<Arity>(low);
  return true;
}

namespace {

// value = value * 10 + digit, in 32-bit limbs; false when it overflows.
bool multiply_add(U128& value, unsigned digit) {
  const uint64_t mask = 0xffffffffu;
  const uint64_t low_low = (value.low & mask) * 10 + digit;
  const uint64_t low_high = (value.low >> 32) * 10 + (low_low >> 32);
  const uint64_t carry = low_high >> 32;
  if (value.high > (UINT64_MAX - carry) / 10) return false;
  value.high = value.high * 10 + carry;
  value.low = (low_high << 32) | (low_low & mask);
  return true;
}

}  // namespace

Result<U128, Str> parse_decimal(Str text) {
  if (text.size == 0) return INTEGER_EMPTY;
  U128 value;
  // Left to right, as the standard parser does: the first fault wins.
  for (size_t i = 0; i < text.size; ++i) {
    const char c = text.data[i];
    if (c < '0' || c > '9') return INTEGER_INVALID_DIGIT;
    if (!multiply_add(value, static_cast<unsigned>(c - '0'))) return INTEGER_TOO_LARGE;
  }
  return value;
}

}  // namespace all_tuples
