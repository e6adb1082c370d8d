// The parser facility: a copyable cursor over token trees, transactions, and
// the grammar failure that an element returns when it cannot read.
#ifndef ALL_TUPLES_READING_CURSOR_HPP
#define ALL_TUPLES_READING_CURSOR_HPP

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/tokens.hpp"

namespace all_tuples {

// A read position over the token trees of one stream; copies read on independently.
class TokenCursor {
 public:
  // The top level of the whole input.
  explicit TokenCursor(const Input& input) : input_(&input), pos_(0), end_(input.count) {}
  // The content of a group token.
  static TokenCursor content(InputToken group);

  std::optional<InputToken> peek() const;
  // Takes the next token tree; a group comes out whole, its content skipped.
  std::optional<InputToken> next();

 private:
  TokenCursor(const Input* input, std::size_t pos, std::size_t end)
      : input_(input), pos_(pos), end_(end) {}

  const Input* input_;
  std::size_t pos_;
  std::size_t end_;
};

// Why an element could not read.
struct Failure {
  enum class Kind { UnexpectedToken, Reason, Underlying };

  Kind kind = Kind::UnexpectedToken;
  std::string expected;              // the element's name, shown after "expected "
  std::optional<InputToken> found;   // none when the stream had ended
  std::string detail;                // the reason text, or the underlying error's text

  static Failure unexpected(std::string_view expected, std::optional<InputToken> found);
  // The facility's full text of the failure.
  std::string display() const;
};

// The debug form of a position: `LineColumn { line: 3, column: 14 }`.
std::string format_line_column(LineColumn position);

// The found-token part of a message: its debug rendering, or "None".
std::string format_found(const std::optional<InputToken>& found);

// The found-position part of a message, or "None".
std::string format_found_at(const std::optional<InputToken>& found);

// Reads `Element` in a transaction: the cursor moves only when it succeeds.
template <class Element>
Result<Element, Failure> read_element(TokenCursor& cursor) {
  TokenCursor copy = cursor;
  Result<Element, Failure> result = Element::read(copy);
  if (result.ok()) cursor = copy;
  return result;
}

}  // namespace all_tuples

#endif  // ALL_TUPLES_READING_CURSOR_HPP
