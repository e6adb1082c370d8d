// The value of an arity literal: an unsigned 128-bit integer read from its
// decimal text, as the standard parser reads it.
#ifndef ALL_TUPLES_READING_U128_HPP
#define ALL_TUPLES_READING_U128_HPP

#include "support/c_library.hpp"

#include "tokens/tokens.hpp"
#include "support/result.hpp"
#include "support/str.hpp"

namespace all_tuples {

// An unsigned 128-bit integer, as two words.
struct U128 {
  uint64_t high = 0;
  uint64_t low = 0;

  // The value as an arity, when it fits the machine word.
  bool to_arity(Arity& out) const;
};

// Parses a whole text as a decimal number, failing with Rust's own texts.
Result<U128, Str> parse_decimal(Str text);

}  // namespace all_tuples

#endif  // ALL_TUPLES_READING_U128_HPP
