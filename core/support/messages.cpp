/*
 * Expands a message template in one pass from left to right, copying the plain runs between holes
 * and taking the values by position, so the names after `$` are skipped and not looked up.
 */
#include "support/messages.hpp"

#include "support/check.hpp"
#include "support/text.hpp"

namespace all_tuples {

namespace {

// A digit, capital, space or punctuation mark ends a name, so the comma in `$expected, found`
// stays text.
bool names_hole(char c) { return c == '_' || (c >= 'a' && c <= 'z'); }

}  // namespace

Str fill(Arena& arena, Str message, const Hole* holes, size_t count) {
  Text out(arena);
  size_t used = 0;
  size_t run = 0;
  for (size_t i = 0; i < message.size;) {
    if (message.data[i] != '$') {
      ++i;
      continue;
    }
    out << Str(message.data + run, i - run);
    for (++i; i < message.size && names_hole(message.data[i]);) ++i;
    run = i;
    AT_ASSERT(used < count);
    const Hole& hole = holes[used++];
    if (hole.is_number) {
      out << Decimal{hole.number};
    } else {
      out << hole.text;
    }
  }
  AT_ASSERT(used == count);
  out << Str(message.data + run, message.size - run);
  return out.str();
}

}  // namespace all_tuples
