// The parser facility: a copyable cursor over token trees, transactions, and
// the grammar failure that an element returns when it cannot read.
#ifndef ALL_TUPLES_READING_CURSOR_HPP
#define ALL_TUPLES_READING_CURSOR_HPP

#include "support/c_library.hpp"

#include "support/result.hpp"
#include "tokens/tokens.hpp"

namespace all_tuples {

// A read position over the token trees of one stream; copies read on independently.
class TokenCursor {
 public:
  TokenCursor() = default;
  // The top level of the whole input.
  explicit TokenCursor(const Input& input) : input_(&input), pos_(0), end_(input.count) {}
  // The content of a group token.
  static TokenCursor content(InputToken group);

  // The next token tree, or none at the end.
  InputToken peek() const;
  // Takes the next token tree; a group comes out whole, its content skipped.
  InputToken next();

 private:
  TokenCursor(const Input* input, size_t pos, size_t end)
      : input_(input), pos_(pos), end_(end) {}

  const Input* input_ = nullptr;
  size_t pos_ = 0;
  size_t end_ = 0;
};

// Why an element could not read.
struct Failure {
  enum class Kind { UnexpectedToken, Reason, Underlying };

  Kind kind = Kind::UnexpectedToken;
  Str expected;        // what the element expected: one of the EXPECTED_ texts
  InputToken found;    // none when the stream had ended
  Str detail;          // the reason text, or the underlying error's text

  static Failure unexpected(Str expected, InputToken found);
  // The facility's full text of the failure.
  Str display(Arena& arena) const;
};

// The debug form of a position: `LineColumn { line: 3, column: 14 }`.
Str format_line_column(Arena& arena, LineColumn position);

// Reads `Element` in a transaction: the cursor moves only when it succeeds.
template <class Element>
Result<Element, Failure> read_element(Arena& arena, TokenCursor& cursor) {
  TokenCursor trial = cursor;
  Result<Element, Failure> result = Element::read(arena, trial);
  if (result.ok()) cursor = trial;
  return result;
}

}  // namespace all_tuples

#endif  // ALL_TUPLES_READING_CURSOR_HPP
