// Texts built in an arena: messages, sentences and formed identifiers.
#ifndef ALL_TUPLES_SUPPORT_TEXT_HPP
#define ALL_TUPLES_SUPPORT_TEXT_HPP

#include "support/c_library.hpp"

#include "support/arena.hpp"
#include "support/str.hpp"

namespace all_tuples {

// A number written in decimal, for `Text`.
struct Decimal {
  uint64_t value;
};

// Formats into an arena's array of chars; after a failed growth it stays
// short and the call is stopped.
class Text {
 public:
  explicit Text(Arena& arena, size_t capacity = 0) : arena_(&arena) {
    if (capacity != 0) chars_.reserve(arena, capacity);
  }
  Text& operator<<(Str text) {
    chars_.append(*arena_, View<char>{text.data, text.size});
    return *this;
  }
  Text& operator<<(char ch) {
    chars_.push(*arena_, ch);
    return *this;
  }
  Text& operator<<(Decimal number);
  Str str() const { return chars_.empty() ? Str() : Str(chars_.view().data, chars_.size()); }

 private:
  Arena* arena_;
  Vec<char> chars_;
};

// A copy of `text` that lives in the arena.
Str copy(Arena& arena, Str text);

}  // namespace all_tuples

#endif  // ALL_TUPLES_SUPPORT_TEXT_HPP
