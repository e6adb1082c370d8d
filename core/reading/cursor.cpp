#include "reading/cursor.hpp"

namespace all_tuples {

TokenCursor TokenCursor::content(InputToken group) {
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

void format_line_column(Text& out, LineColumn position) {
  out << "LineColumn { line: " << Decimal{position.line} << ", column: "
      << Decimal{position.column} << " }";
}

Str Failure::display(Arena& arena) const {
  Text out(arena);
  if (kind == Kind::UnexpectedToken) {
    out << "Unexpected token: expected " << expected;
  } else {
    out << "Parser failed: expected " << expected << ", because " << detail;
  }
  if (!found) {
    out << ", found None at None";
    return out.str();
  }
  out << ", found " << debug_of(arena, found) << " at ";
  format_line_column(out, start_of(arena, found));
  return out.str();
}

}  // namespace all_tuples
