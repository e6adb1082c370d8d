/*
 * Walks the token trees of a stream by index and words the failures met on the way. A group's
 * content follows its own token in the stream, so a cursor needs only a position and an end.
 * Failure::display joins the expected name, the found token and its position into one message.
 */
#include "reading/cursor.hpp"

namespace all_tuples {

TokenCursor TokenCursor::content(InputToken group) {
  const size_t first = group.index + 1;
  // For a group at index 4 with tree_len 3, the content is tokens 5 to 7 and last is 8.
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
    const auto skipped = static_cast<size_t>(token.record().tree_len);
    // Clamped so that an inconsistent group length cannot walk past the stream.
    const size_t room = end_ - pos_ - 1;
    // The token exists, so room cannot wrap: pos_ 2, end_ 6 and tree_len 9 give room 3 and stop at
    // 6.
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

void format_line_column(Text& out, LineColumn position) {
  out << "LineColumn { line: " << Decimal{position.line} << ", column: "
      << Decimal{position.column} << " }";
}

Str format_found(InputToken found) { return found ? found.debug() : Str("None"); }

void format_found_at(Text& out, InputToken found) {
  if (found) {
    format_line_column(out, found.start());
  } else {
    out << "None";
  }
}

Str Failure::display(Arena& arena) const {
  Text out(arena);
  if (kind == Kind::UnexpectedToken) {
    out << "Unexpected token: expected " << expected;
  } else {
    out << "Parser failed: expected " << expected << ", because " << detail;
  }
  out << ", found " << format_found(found) << " at ";
  format_found_at(out, found);
  return out.str();
}

}  // namespace all_tuples
