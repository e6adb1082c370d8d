/*
 * Plays the host for the core: it lexes text into flat records, answers the core's callbacks from
 * them, and checks and unfolds the items that come back. `lex` runs a `Lexer` that appends to a
 * `FlatInput`, whose records, positions and debug texts share one index, which is also the span
 * handle. `expand` hands the records and text to the core together with a table whose context is
 * that same input. On the way back, `decode` must accept an answer before `trees_of` walks it,
 * because the walk indexes streams without checking them.
 */
#include "flat.hpp"

#include <cstdio>
#include <cstdlib>

namespace flat {

namespace {

const FlatInput& input_of(void* context) { return *static_cast<const FlatInput*>(context); }

// Returns 1 when it answers. For a token past the last record it returns 0, leaves the outputs
// untouched and does not count the question.
std::uint8_t answer_start(void* context, std::uint64_t token, std::uint64_t* line,
                          std::uint64_t* column) noexcept {
  const FlatInput& input = input_of(context);
  if (token >= input.starts.size()) return 0;
  if (input.asked != nullptr) ++input.asked->starts;
  *line = input.starts[token].line;
  *column = input.starts[token].column;
  return 1;
}

std::uint8_t answer_debug(void* context, std::uint64_t token, const char** text,
                          std::uint64_t* text_len) noexcept {
  const FlatInput& input = input_of(context);
  if (token >= input.debugs.size()) return 0;
  if (input.asked != nullptr) ++input.asked->debugs;
  *text = input.debugs[token].data();
  *text_len = input.debugs[token].size();
  return 1;
}

constexpr std::string_view PUNCTUATION = "=<>!~+-*/%^&|@.,;:#$?";
constexpr std::string_view OPEN_NONE = "\xc2\xab";   // «
constexpr std::string_view CLOSE_NONE = "\xc2\xbb";  // »

// Every byte from 0x80 up counts as a letter, so names beyond ASCII need no decoding. The bytes of
// `«` and `»` fall in that range too, which is why `run` tests for the group markers first and
// `continues_word` stops at them.
bool starts_ident(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_punct(char c) { return c != 0 && PUNCTUATION.find(c) != std::string_view::npos; }

class Lexer {
 public:
  Lexer(std::string_view source, FlatInput& out) : source_(source), out_(out) {}

  std::string run() {
    while (pos_ < source_.size() && error_.empty()) {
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
        out_.leaf(AT_IDENT, word, here(), "Ident { ident: " + quoted(word) + " }");
        advance(len);
      } else if (is_digit(c)) {
        // A dot belongs to the number only when a digit follows: `1.5` is one literal, while
        // `1..2` gives `1`, two dots and `2`. A suffix stays attached, as in `3usize`.
        std::size_t len = 1;
        while (continues_word(len) || (peek(len) == '.' && is_digit(peek(len + 1)))) ++len;
        literal(len);
      } else if (c == '"') {
        std::size_t len = 1;
        while (pos_ + len < source_.size() && peek(len) != '"') len += peek(len) == '\\' ? 2 : 1;
        literal(len + 1);
      } else if (is_punct(c)) {
        // In `::` followed by a space the first colon is Joint and the second Alone. A bracket or
        // quote does not count as punctuation, so the `#` of `#[` is Alone.
        const bool joint = is_punct(peek(1));
        const std::string debug = std::string("Punct { ch: '") + c + "', spacing: " +
                                  (joint ? "Joint" : "Alone") + " }";
        out_.leaf(AT_PUNCT, source_.substr(pos_, 1), here(), debug, joint ? AT_JOINT : AT_ALONE);
        advance(1);
      } else {
        error_ = "cannot lex " + quoted(source_.substr(pos_));
      }
    }
    if (error_.empty() && !open_.empty()) error_ = "unclosed group in " + quoted(source_);
    return error_;
  }

 private:
  bool at(std::string_view word) const { return source_.substr(pos_, word.size()) == word; }
  char peek(std::size_t ahead) const {
    return pos_ + ahead < source_.size() ? source_[pos_ + ahead] : '\0';
  }
  Position here() const { return Position{line_, column_}; }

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
        // Reset after the newline itself is consumed, so the next character is at column 0.
        column_ = 0;
      } else if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) {
        ++column_;  // columns count characters, not bytes
      }
    }
    pos_ += len;
  }

  void literal(std::size_t len) {
    const std::string_view symbol = source_.substr(pos_, len);
    out_.leaf(AT_LITERAL, symbol, here(), "Literal { symbol: " + quoted(symbol) + " }");
    advance(len);
  }

  void open(std::uint8_t delimiter, std::size_t len) {
    // Indexed by the delimiter's numeric value, so the order of the names must match it.
    static const char* const names[] = {"Parenthesis", "Brace", "Bracket", "None"};
    open_.push_back(
        out_.open(delimiter, here(), std::string("Group { delimiter: ") + names[delimiter] + " }"));
    advance(len);
  }

  void close(std::uint8_t delimiter, std::size_t len) {
    // The innermost open group must have the same delimiter, so `(]` is refused here. Setting the
    // error ends the loop in `run`.
    if (open_.empty() || out_.records[open_.back()].delimiter != delimiter) {
      error_ = "unbalanced group in " + quoted(source_);
      return;
    }
    // Must come once the whole content is appended, because the length is taken from the record
    // count. For `(a b)` with the group at record 0 there are 3 records, giving a length of 2;
    // nested records count as well.
    out_.close(open_.back());
    open_.pop_back();
    advance(len);
  }

  std::string_view source_;
  FlatInput& out_;
  // Record indices of the groups still open, innermost last. Indices stay valid when the record
  // vector reallocates.
  std::vector<std::size_t> open_;
  std::string error_;
  std::size_t pos_ = 0;
  std::uint64_t line_ = 1;
  std::uint64_t column_ = 0;
};

}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// The span and text offset are read before anything is appended, so they name this record and the
// start of its own text. All three vectors must grow together, or the callbacks would answer for
// the wrong token.
std::size_t FlatInput::leaf(std::uint8_t kind, std::string_view token_text, Position start,
                            std::string debug, std::uint8_t spacing) {
  at_input_record record{};
  record.kind = kind;
  record.spacing = spacing;
  record.span = static_cast<std::uint32_t>(records.size());
  record.text_offset = text.size();
  record.text_len = token_text.size();
  text.append(token_text);
  records.push_back(record);
  starts.push_back(start);
  debugs.push_back(std::move(debug));
  return records.size() - 1;
}

std::size_t FlatInput::open(std::uint8_t delimiter, Position start, std::string debug) {
  // A group has empty text and starts with a content length of zero, which `close` fills in.
  const std::size_t index = leaf(AT_GROUP, "", start, std::move(debug));
  records[index].delimiter = delimiter;
  return index;
}

at_host FlatInput::host() const {
  return at_host{answer_start, answer_debug, const_cast<FlatInput*>(this)};
}

at_output FlatInput::expand(std::string_view macro) const {
  const at_host table = host();
  return at_expand(AT_ABI_VERSION, macro.data(), macro.size(), records.data(), records.size(), text.data(),
                   text.size(), &table);
}

// Commas are counted in the plain text, so one inside a leading attribute would count too. `m, 0,
// 2, T` becomes `m, 0, 2, Join, T` for a named row; other rows get the text unchanged.
std::string source_for(const all_tuples::Macro& macro, std::string_view source) {
  std::string out(source);
  if (!macro.named) return out;
  // After the comma that ends `END`, the third of the call.
  std::size_t at = 0;
  for (int commas = 0; commas < 3; ++commas) {
    at = out.find(',', at);
    if (at == std::string::npos) {
      std::fprintf(stderr, "source_for: no comma after `END` in %s\n", out.c_str());
      std::abort();
    }
    ++at;
  }
  return out.insert(at, " Join,");
}

FlatInput lex(std::string_view source, std::string* error) {
  FlatInput out;
  const std::string failure = Lexer(source, out).run();
  if (error != nullptr) *error = failure;
  return out;
}

std::string stop_of(const at_output& out) {
  return out.stop_len == 0 ? std::string() : std::string(out.stop, out.stop_len);
}

std::string text_of(const at_output& out, const at_output_item& item) {
  return std::string(out.text + item.text_offset, item.text_len);
}

// One pass in which each end item closes the stream begun after the previous one. Identifier, end,
// splice of 0, end gives the ranges (0, 1) and (2, 3), so the root must be 0 or 1. At the first
// fault it returns the streams found so far along with the error.
Decoded decode(const at_output_item* items, std::size_t count, std::size_t text_len,
               std::uint64_t root) {
  Decoded out;
  std::vector<bool> taken;
  std::size_t begin = 0;
  auto fail = [&](std::size_t at, const std::string& what) {
    out.error = "item " + std::to_string(at) + " of kind " + std::to_string(items[at].kind) + ": " + what;
    return out;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const at_output_item& item = items[i];
    if (item.kind > AT_OUT_END) return fail(i, "unknown kind");
    // Subtracting after the offset is known to fit avoids the overflow that adding offset and
    // length could cause.
    if ((item.kind == AT_OUT_IDENT || item.kind == AT_OUT_STRING) &&
        (item.text_offset > text_len || item.text_len > text_len - item.text_offset)) {
      return fail(i, "text out of bounds");
    }
    if (item.kind == AT_OUT_GROUP || item.kind == AT_OUT_SPLICE) {
      // The stream being built is not in the list yet, so it cannot refer to itself or to a later
      // one. This rules out cycles and lets `trees_of` terminate.
      if (item.stream >= out.streams.size()) {
        return fail(i, "refers to stream " + std::to_string(item.stream) + " before it is defined");
      }
      if (taken[item.stream]) {
        return fail(i, "stream " + std::to_string(item.stream) + " used after its last use");
      }
      if (item.last_use != 0) taken[item.stream] = true;
      out.references[item.stream].push_back(i);
    }
    if (item.kind == AT_OUT_END) {
      out.streams.emplace_back(begin, i);
      out.references.emplace_back();
      taken.push_back(false);
      begin = i + 1;
    }
  }
  if (begin != count) {
    out.error = "items after the last stream definition";
  } else if (root >= out.streams.size()) {
    out.error = "root " + std::to_string(root) + " is not defined";
  } else if (taken[root]) {
    out.error = "the root stream was taken";
  }
  return out;
}

// Walks with its own stack of item ranges instead of recursing, so long splice chains cost heap
// rather than call stack. Groups are appended without entering their content. The budget is the
// caller's variable and carries over between calls; when it runs out, the items already appended
// stay in `out`.
bool trees_of(const at_output_item* items, const Decoded& decoded, std::uint64_t stream,
              std::vector<const at_output_item*>& out, std::uint64_t& budget) {
  std::vector<std::pair<std::size_t, std::size_t>> stack{decoded.streams[stream]};
  while (!stack.empty()) {
    std::pair<std::size_t, std::size_t>& top = stack.back();
    if (top.first == top.second) {
      stack.pop_back();
      continue;
    }
    // Tested only when an item is waiting, so three items with a budget of 3 still succeed.
    // Splices cost a unit too, which bounds chains that yield no trees.
    if (budget == 0) return false;
    --budget;
    // The range must advance before a splice is pushed: the push may reallocate the stack and
    // leave `top` dangling.
    const at_output_item& item = items[top.first++];
    if (item.kind == AT_OUT_SPLICE) {
      stack.push_back(decoded.streams[item.stream]);
    } else {
      out.push_back(&item);
    }
  }
  return true;
}

}  // namespace flat
