/*
 * Walks a flat token array in which a group is followed directly by its content, and turns a
 * failed read into text. A cursor is a half-open range of that array: next() steps over a whole
 * tree, while content() opens a second range inside a group. A failure keeps the offending token
 * so that display() can name it and its position.
 */
#include "reading/cursor.hpp"

#include "support/messages.hpp"

namespace all_tuples {

TokenCursor TokenCursor::content(InputToken group) {
  // A group at index 4 with tree_len 3 yields the range 5 to 8, end excluded.
  const size_t first = group.index + 1;
  const size_t last = first + static_cast<size_t>(group.record().tree_len);
  return TokenCursor(group.input, first, last < group.input->count ? last : group.input->count);
}

InputToken TokenCursor::peek() const {
  if (pos_ >= end_) return InputToken{};
  return InputToken{input_, pos_};
}

InputToken TokenCursor::next() {
  const InputToken token = peek();
  if (token) {
    // A token was found, so pos_ < end_ and the subtraction below cannot wrap.
    const auto skipped = static_cast<size_t>(token.record().tree_len);
    // Clamped so that an inconsistent group length cannot walk past the stream.
    const size_t room = end_ - pos_ - 1;
    pos_ += 1 + (skipped < room ? skipped : room);
  }
  return token;
}

Failure Failure::unexpected(Str expected, InputToken found) {
  Failure failure;
  failure.expected = expected;
  failure.found = found;
  return failure;
}

Str format_line_column(Arena& arena, LineColumn position) {
  return fill(arena, LINE_COLUMN, {position.line, position.column});
}

Str Failure::display(Arena& arena) const {
  const bool parser_failed = kind != Kind::UnexpectedToken;
  if (!found) {
    return parser_failed ? fill(arena, PARSER_FAILED_AT_END, {expected, detail})
                         : fill(arena, UNEXPECTED_END, {expected});
  }
  const Str token = debug_of(arena, found);
  const Str position = format_line_column(arena, start_of(arena, found));
  return parser_failed ? fill(arena, PARSER_FAILED, {expected, detail, token, position})
                       : fill(arena, UNEXPECTED_TOKEN, {expected, token, position});
}

}  // namespace all_tuples
