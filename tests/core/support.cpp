#include "support.hpp"

#include <atomic>
#include <cstdlib>
#include <new>
#include <tuple>
#include <utility>
#include <variant>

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

std::string render_spans_of(const TokenTree& tree) {
  Span span;
  std::visit([&span](const auto& token) { span = token.span; }, tree);
  const std::string at = span == Span::call_site() ? "" : "@" + std::to_string(span.handle);
  const auto* group = std::get_if<Group>(&tree);
  if (group == nullptr) return render(tree) + at;
  static const char* const open[] = {"(", "{", "[", "\xc2\xab"};
  static const char* const close[] = {")", "}", "]", "\xc2\xbb"};
  const auto d = static_cast<std::size_t>(group->delimiter);
  const std::string inner = render_spans(*group->stream);
  return open[d] + at + (inner.empty() ? "" : " " + inner + " ") + close[d];
}

std::atomic<std::size_t> allocated_bytes{0};
std::atomic<int> counters{0};

}  // namespace

Source::Source(std::string_view source) {
  Lexer(source, records_, text_).run();
  input_ = Input{records_.data(), records_.size(), text_};
}

AllTuples parse_record(std::string_view source) {
  const Source input(source);
  Result<AllTuples, TokenStream> parsed = parse_all_tuples(input.input());
  if (!parsed.ok()) {
    ADD_FAILURE() << source << " does not read: " << parsed.error().render();
    return AllTuples{};
  }
  return std::move(parsed.value());
}

std::string render_spans(const TokenStream& stream) {
  std::string out;
  for (const TokenTree& tree : stream.trees()) {
    if (!out.empty()) out += ' ';
    out += render_spans_of(tree);
  }
  return out;
}

std::size_t count_joint(const TokenStream& stream) {
  std::size_t count = 0;
  for (const TokenTree& tree : stream.trees()) {
    if (const auto* punct = std::get_if<Punct>(&tree)) count += punct->spacing == Spacing::Joint;
    if (const auto* group = std::get_if<Group>(&tree)) count += count_joint(*group->stream);
  }
  return count;
}

std::size_t count_trees(const TokenStream& stream) {
  std::size_t count = 0;
  for (const TokenTree& tree : stream.trees()) {
    ++count;
    if (const auto* group = std::get_if<Group>(&tree)) count += count_trees(*group->stream);
  }
  return count;
}

::testing::AssertionResult is_error_stream(const TokenStream& stream, Span span,
                                           std::string_view message) {
  const std::vector<TokenTree> trees = stream.trees();
  auto fail = [&]() {
    return ::testing::AssertionFailure() << "not the error stream at " << span.handle << " for "
                                         << quoted(message) << ": " << render_spans(stream);
  };
  if (trees.size() != 4) {
    return ::testing::AssertionFailure() << "not the error stream: " << trees.size() << " trees";
  }
  const auto* name = std::get_if<Ident>(&trees[0]);
  const auto* bang = std::get_if<Punct>(&trees[1]);
  const auto* group = std::get_if<Group>(&trees[2]);
  const auto* semi = std::get_if<Punct>(&trees[3]);
  if (!name || !bang || !group || !semi) return fail();
  if (name->text != "compile_error" || name->span != span) return fail();
  if (bang->ch != '!' || bang->spacing != Spacing::Alone || bang->span != span) return fail();
  if (semi->ch != ';' || semi->spacing != Spacing::Alone || semi->span != span) return fail();
  if (group->delimiter != Delimiter::Parenthesis || group->span != span) return fail();
  const std::vector<TokenTree> inner = group->stream->trees();
  const auto* literal = inner.size() == 1 ? std::get_if<Literal>(&inner[0]) : nullptr;
  if (!literal || literal->kind != Literal::Kind::String || literal->text != message ||
      literal->span != Span::call_site()) {
    return fail();
  }
  return ::testing::AssertionSuccess();
}

AllocationCounter::AllocationCounter() {
  allocated_bytes = 0;
  ++counters;
}

AllocationCounter::~AllocationCounter() { --counters; }

std::size_t AllocationCounter::bytes() const { return allocated_bytes; }

}  // namespace all_tuples::fixture

// Replaced so that AllocationCounter sees every allocation of the core.
void* operator new(std::size_t size) {
  if (all_tuples::fixture::counters > 0) all_tuples::fixture::allocated_bytes += size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }

void operator delete(void* p, std::size_t) noexcept { std::free(p); }
