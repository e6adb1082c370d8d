#include "support.hpp"

#include <tuple>
#include <utility>

namespace all_tuples::fixture {

namespace {

constexpr std::string_view PUNCTUATION = "=<>!~+-*/%^&|@.,;:#$?";
constexpr std::string_view OPEN_NONE = "\xc2\xab";   // «
constexpr std::string_view CLOSE_NONE = "\xc2\xbb";  // »

bool starts_ident(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_punct(char c) { return c != 0 && PUNCTUATION.find(c) != std::string_view::npos; }

// Rust's debug form of a string: quotes and backslashes escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

class Lexer {
 public:
  Lexer(std::string_view source, std::vector<at_v1_input_token>& records, std::string& text)
      : source_(source), records_(records), text_(text) {}

  void run() {
    while (pos_ < source_.size()) {
      const char c = source_[pos_];
      if (c == ' ' || c == '\t' || c == '\n') {
        advance(1);
      } else if (at(OPEN_NONE)) {
        open(AT_NO_DELIMITER, OPEN_NONE.size());
      } else if (at(CLOSE_NONE)) {
        close(AT_NO_DELIMITER, CLOSE_NONE.size());
      } else if (c == '(' || c == '[' || c == '{') {
        open(c == '(' ? AT_PARENTHESIS : c == '[' ? AT_BRACKET : AT_BRACE, 1);
      } else if (c == ')' || c == ']' || c == '}') {
        close(c == ')' ? AT_PARENTHESIS : c == ']' ? AT_BRACKET : AT_BRACE, 1);
      } else if (starts_ident(c) || (at("r#") && starts_ident(peek(2)))) {
        std::size_t len = at("r#") ? 3 : 1;
        while (continues_word(len)) ++len;
        const std::string_view word = source_.substr(pos_, len);
        at_v1_input_token& record = leaf(AT_IDENT, word, "Ident { ident: " + quoted(word) + " }");
        record.raw = word.substr(0, 2) == "r#" ? 1 : 0;
        advance(len);
      } else if (is_digit(c)) {
        std::size_t len = 1;
        while (continues_word(len) || (peek(len) == '.' && is_digit(peek(len + 1)))) ++len;
        literal(len);
      } else if (c == '"') {
        std::size_t len = 1;
        while (pos_ + len < source_.size() && peek(len) != '"') len += peek(len) == '\\' ? 2 : 1;
        literal(len + 1);
      } else if (is_punct(c)) {
        const bool joint = is_punct(peek(1));
        const std::string debug = std::string("Punct { ch: '") + c + "', spacing: " +
                                  (joint ? "Joint" : "Alone") + " }";
        leaf(AT_PUNCT, source_.substr(pos_, 1), debug).spacing = joint ? AT_JOINT : AT_ALONE;
        advance(1);
      } else {
        ADD_FAILURE() << "the fixture cannot lex " << quoted(source_.substr(pos_));
        return;
      }
    }
    if (!open_.empty()) ADD_FAILURE() << "unclosed group in " << quoted(source_);
  }

 private:
  bool at(std::string_view word) const { return source_.substr(pos_, word.size()) == word; }
  char peek(std::size_t ahead) const {
    return pos_ + ahead < source_.size() ? source_[pos_ + ahead] : '\0';
  }

  // An identifier or literal goes on; the group markers end it.
  bool continues_word(std::size_t ahead) const {
    const std::string_view rest = source_.substr(pos_ + ahead);
    if (rest.substr(0, 2) == OPEN_NONE || rest.substr(0, 2) == CLOSE_NONE) return false;
    return starts_ident(peek(ahead)) || is_digit(peek(ahead));
  }

  void advance(std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) {
      const char c = source_[pos_ + i];
      if (c == '\n') {
        ++line_;
        column_ = 0;
      } else if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) {
        ++column_;  // columns count characters, not bytes
      }
    }
    pos_ += len;
  }

  std::pair<std::uint64_t, std::uint64_t> push_text(std::string_view text) {
    const std::uint64_t offset = text_.size();
    text_.append(text);
    return {offset, text.size()};
  }

  at_v1_input_token& leaf(std::uint8_t kind, std::string_view text, const std::string& debug) {
    at_v1_input_token record{};
    record.kind = kind;
    record.line = line_;
    record.column = column_;
    record.span = static_cast<std::uint32_t>(records_.size());
    if (open_.empty()) std::tie(record.debug_offset, record.debug_len) = push_text(debug);
    std::tie(record.text_offset, record.text_len) = push_text(text);
    records_.push_back(record);
    return records_.back();
  }

  void literal(std::size_t len) {
    const std::string_view symbol = source_.substr(pos_, len);
    leaf(AT_LITERAL, symbol, "Literal { symbol: " + quoted(symbol) + " }");
    advance(len);
  }

  void open(std::uint8_t delimiter, std::size_t len) {
    static const char* const names[] = {"Parenthesis", "Brace", "Bracket", "None"};
    leaf(AT_GROUP, "", std::string("Group { delimiter: ") + names[delimiter] + " }").delimiter =
        delimiter;
    open_.push_back(records_.size() - 1);
    advance(len);
  }

  void close(std::uint8_t delimiter, std::size_t len) {
    if (open_.empty() || records_[open_.back()].delimiter != delimiter) {
      ADD_FAILURE() << "unbalanced group in " << quoted(source_);
    } else {
      records_[open_.back()].tree_len = records_.size() - open_.back() - 1;
      open_.pop_back();
    }
    advance(len);
  }

  std::string_view source_;
  std::vector<at_v1_input_token>& records_;
  std::string& text_;
  std::vector<std::size_t> open_;
  std::size_t pos_ = 0;
  std::uint64_t line_ = 1;
  std::uint64_t column_ = 0;
};

// The trees of `stream`, splices expanded, appended to `out`.
void collect_trees(const TokenStream& stream, std::vector<TokenTree>& out) {
  for (const Piece& piece : stream.pieces) {
    if (piece.splice != nullptr) {
      collect_trees(*piece.splice, out);
    } else {
      out.push_back(piece.tree);
    }
  }
}

std::string render_literal(const TokenTree& literal) {
  switch (literal.literal) {
    case LiteralKind::Integer:
      return std::to_string(literal.value);
    case LiteralKind::IntegerUsize:
      return std::to_string(literal.value) + "usize";
    case LiteralKind::String:
      break;
  }
  return '"' + str(literal.text) + '"';
}

std::string render_with(const TokenStream& stream, bool spans);

std::string render_tree(const TokenTree& tree, bool spans) {
  const std::string at =
      !spans || tree.span == Span::call_site() ? "" : "@" + std::to_string(tree.span.handle);
  switch (tree.kind) {
    case TreeKind::Ident:
      return str(tree.text) + at;
    case TreeKind::Punct:
      return std::string(1, tree.ch) + at;
    case TreeKind::Literal:
      return render_literal(tree) + at;
    case TreeKind::Group:
      break;
  }
  static const char* const open[] = {"(", "{", "[", "\xc2\xab"};
  static const char* const close[] = {")", "}", "]", "\xc2\xbb"};
  const auto d = static_cast<std::size_t>(tree.delimiter);
  const bool shown = spans || tree.delimiter != Delimiter::None;
  const std::string inner = render_with(*tree.stream, spans);
  return (shown ? open[d] : "") + at + (inner.empty() ? "" : " " + inner + " ") +
         (shown ? close[d] : "");
}

std::string render_with(const TokenStream& stream, bool spans) {
  std::string out;
  for (const TokenTree& tree : trees(stream)) {
    if (!out.empty()) out += ' ';
    out += render_tree(tree, spans);
  }
  return out;
}

}  // namespace

Source::Source(std::string_view source) {
  Lexer(source, records_, text_).run();
  input_ = Input{records_.data(), records_.size(), Str(text_.data(), text_.size())};
}

std::string str(Str text) { return std::string(text.data, text.size); }

std::string word_max() { return std::to_string(SIZE_MAX); }

std::string word_over() {
  std::string decimal = word_max();
  for (std::size_t i = decimal.size(); i-- > 0;) {
    if (decimal[i] != '9') {
      ++decimal[i];
      return decimal;
    }
    decimal[i] = '0';
  }
  return "1" + decimal;
}

AllTuples parse_record(Arena& arena, std::string_view source) {
  const Source input(source);
  Result<AllTuples, TokenStream> parsed = parse_all_tuples(arena, input.input());
  if (!parsed.ok()) {
    ADD_FAILURE() << source << " does not read: " << render(parsed.error());
    return AllTuples{};
  }
  // The identifiers view the source, which ends here.
  AllTuples record = parsed.value();
  record.macro_ident.text = copy(arena, record.macro_ident.text);
  for (TokenTree& ident : record.idents) ident.text = copy(arena, ident.text);
  return record;
}

std::vector<TokenTree> trees(const TokenStream& stream) {
  std::vector<TokenTree> out;
  collect_trees(stream, out);
  return out;
}

std::string render(const TokenTree& tree) { return render_tree(tree, false); }

std::string render(const TokenStream& stream) { return render_with(stream, false); }

std::string render_spans(const TokenStream& stream) { return render_with(stream, true); }

std::size_t count_joint(const TokenStream& stream) {
  std::size_t count = 0;
  for (const TokenTree& tree : trees(stream)) {
    if (tree.kind == TreeKind::Punct) count += tree.spacing == Spacing::Joint;
    if (tree.kind == TreeKind::Group) count += count_joint(*tree.stream);
  }
  return count;
}

std::size_t count_trees(const TokenStream& stream) {
  std::size_t count = 0;
  for (const TokenTree& tree : trees(stream)) {
    ++count;
    if (tree.kind == TreeKind::Group) count += count_trees(*tree.stream);
  }
  return count;
}

::testing::AssertionResult is_error_stream(const TokenStream& stream, Span span,
                                           std::string_view message) {
  const std::vector<TokenTree> top = trees(stream);
  auto fail = [&]() {
    return ::testing::AssertionFailure() << "not the error stream at " << span.handle << " for "
                                         << quoted(message) << ": " << render_spans(stream);
  };
  if (top.size() != 4) {
    return ::testing::AssertionFailure() << "not the error stream: " << top.size() << " trees";
  }
  const TokenTree& name = top[0];
  const TokenTree& bang = top[1];
  const TokenTree& group = top[2];
  const TokenTree& semi = top[3];
  if (name.kind != TreeKind::Ident || bang.kind != TreeKind::Punct ||
      group.kind != TreeKind::Group || semi.kind != TreeKind::Punct) {
    return fail();
  }
  if (name.text != "compile_error" || name.span != span) return fail();
  if (bang.ch != '!' || bang.spacing != Spacing::Alone || bang.span != span) return fail();
  if (semi.ch != ';' || semi.spacing != Spacing::Alone || semi.span != span) return fail();
  if (group.delimiter != Delimiter::Parenthesis || group.span != span) return fail();
  const std::vector<TokenTree> inner = trees(*group.stream);
  if (inner.size() != 1 || inner[0].kind != TreeKind::Literal ||
      inner[0].literal != LiteralKind::String || str(inner[0].text) != message ||
      inner[0].span != Span::call_site()) {
    return fail();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace all_tuples::fixture

namespace all_tuples {

std::ostream& operator<<(std::ostream& out, Str text) {
  return out.write(text.data, static_cast<std::streamsize>(text.size));
}

}  // namespace all_tuples
