// Builds the boundary's flat input records from source-like text, as the Rust
// host would: `#[doc(fake_variadic)] m, 1, 3, P` becomes records and a text buffer.
#ifndef ALL_TUPLES_TESTS_ROBUSTNESS_FLAT_INPUT_HPP
#define ALL_TUPLES_TESTS_ROBUSTNESS_FLAT_INPUT_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/abi.h"

namespace robustness {

// The records and text of one macro input; every token has its own span handle.
struct FlatInput {
  std::vector<at_v1_input_token> tokens;
  std::string text;

  at_v1_output expand(std::uint32_t macro_kind) const {
    return at_v1_expand(macro_kind, tokens.data(), tokens.size(), text.data(), text.size());
  }
};

namespace detail {

inline bool is_ident_char(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         static_cast<unsigned char>(c) >= 0x80;
}

inline bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t'; }

inline std::uint8_t delimiter_of(char open) {
  return open == '(' ? AT_PARENTHESIS : open == '{' ? AT_BRACE : AT_BRACKET;
}

class Lexer {
 public:
  explicit Lexer(std::string_view source) : source_(source) {}

  FlatInput run() {
    stream(0, '\0');
    return std::move(out_);
  }

 private:
  // Reads trees until `close`; top-level trees get a debug rendering.
  void stream(int depth, char close) {
    for (;;) {
      while (pos_ < source_.size() && is_space(source_[pos_])) ++pos_;
      if (pos_ >= source_.size()) return;
      const char c = source_[pos_];
      if (c == close) {
        ++pos_;
        return;
      }
      const std::size_t start = pos_;
      at_v1_input_token token{};
      token.span = static_cast<std::uint32_t>(out_.tokens.size());
      token.line = 1;
      token.column = start;
      std::string_view text;
      if (c == '(' || c == '[' || c == '{') {
        token.kind = AT_GROUP;
        token.delimiter = delimiter_of(c);
      } else if (c == '"') {
        token.kind = AT_LITERAL;
        ++pos_;
        while (pos_ < source_.size() && source_[pos_] != '"') ++pos_;
        ++pos_;
        text = source_.substr(start, pos_ - start);
      } else if (is_ident_char(c)) {
        const bool digit = c >= '0' && c <= '9';
        token.kind = digit ? AT_LITERAL : AT_IDENT;
        if (source_.compare(pos_, 2, "r#") == 0) {
          token.raw = 1;
          pos_ += 2;
        }
        while (pos_ < source_.size() && is_ident_char(source_[pos_])) ++pos_;
        text = source_.substr(start, pos_ - start);
      } else {
        token.kind = AT_PUNCT;
        ++pos_;
        const char next = pos_ < source_.size() ? source_[pos_] : ' ';
        const bool punct_follows = !is_space(next) && !is_ident_char(next) &&
                                   std::string_view("()[]{}\"").find(next) == std::string_view::npos;
        token.spacing = punct_follows ? AT_JOINT : AT_ALONE;
        text = source_.substr(start, 1);
      }
      token.text_offset = out_.text.size();
      token.text_len = text.size();
      out_.text.append(text);
      if (depth == 0) {
        const std::string debug = "Token(" + std::string(text.empty() ? source_.substr(start, 1) : text) + ")";
        token.debug_offset = out_.text.size();
        token.debug_len = debug.size();
        out_.text.append(debug);
      }
      const std::size_t index = out_.tokens.size();
      out_.tokens.push_back(token);
      if (token.kind == AT_GROUP) {
        const char closing = c == '(' ? ')' : c == '[' ? ']' : '}';
        ++pos_;
        stream(depth + 1, closing);
        out_.tokens[index].tree_len = out_.tokens.size() - index - 1;
      }
    }
  }

  std::string_view source_;
  std::size_t pos_ = 0;
  FlatInput out_;
};

}  // namespace detail

// The flat input of `source`, lexed like Rust source for the shapes the tests use.
inline FlatInput flat_input(std::string_view source) { return detail::Lexer(source).run(); }

// The stop message of an answer, empty for an expansion.
inline std::string stop_of(const at_v1_output& out) {
  return out.stop_len == 0 ? std::string() : std::string(out.stop, out.stop_len);
}

// The text of an output item.
inline std::string text_of(const at_v1_output& out, const at_v1_output_item& item) {
  return std::string(out.text + item.text_offset, item.text_len);
}

}  // namespace robustness

#endif  // ALL_TUPLES_TESTS_ROBUSTNESS_FLAT_INPUT_HPP
