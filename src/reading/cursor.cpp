#include "reading/cursor.hpp"

#include <algorithm>

namespace all_tuples {

TokenCursor TokenCursor::content(InputToken group) {
  const std::size_t first = group.index + 1;
  const std::size_t last = first + static_cast<std::size_t>(group.record().tree_len);
  return TokenCursor(group.input, first, std::min(last, group.input->count));
}

std::optional<InputToken> TokenCursor::peek() const {
  if (pos_ >= end_) return std::nullopt;
  return InputToken{input_, pos_};
}

std::optional<InputToken> TokenCursor::next() {
  std::optional<InputToken> token = peek();
  if (token) {
    const auto skipped = static_cast<std::size_t>(token->record().tree_len);
    // Clamped so that an inconsistent group length cannot walk past the stream.
    pos_ += 1 + std::min(skipped, end_ - pos_ - 1);
  }
  return token;
}

Failure Failure::unexpected(std::string_view expected, std::optional<InputToken> found) {
  Failure failure;
  failure.expected = std::string(expected);
  failure.found = found;
  return failure;
}

std::string format_line_column(LineColumn position) {
  return "LineColumn { line: " + std::to_string(position.line) +
         ", column: " + std::to_string(position.column) + " }";
}

std::string format_found(const std::optional<InputToken>& found) {
  return found ? std::string(found->debug()) : "None";
}

std::string format_found_at(const std::optional<InputToken>& found) {
  return found ? format_line_column(found->start()) : "None";
}

std::string Failure::display() const {
  const std::string tail = ", found " + format_found(found) + " at " + format_found_at(found);
  if (kind == Kind::UnexpectedToken) return "Unexpected token: expected " + expected + tail;
  return "Parser failed: expected " + expected + ", because " + detail + tail;
}

}  // namespace all_tuples
