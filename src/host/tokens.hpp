// The core's token model: read-only views of the compiler's input, and the
// token streams that the core builds for its output.
#ifndef ALL_TUPLES_HOST_TOKENS_HPP
#define ALL_TUPLES_HOST_TOKENS_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/abi.h"

namespace all_tuples {

// An arity: the host's pointer-sized unsigned integer.
using Arity = std::size_t;

// A value or an error, for every operation that can fail.
template <class T, class E>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  E& error() { return std::get<1>(state_); }
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

// A call that ends abnormally: the host turns the message into a panic.
struct Stop {
  std::string message;
};

enum class Delimiter : std::uint8_t {
  Parenthesis = AT_PARENTHESIS,
  Brace = AT_BRACE,
  Bracket = AT_BRACKET,
  None = AT_NO_DELIMITER,
};

enum class Spacing : std::uint8_t { Alone = AT_ALONE, Joint = AT_JOINT };

// A handle into the host's span table, or the call site.
struct Span {
  std::uint32_t handle = AT_CALL_SITE;

  static Span call_site() { return Span{}; }
  bool operator==(Span other) const { return handle == other.handle; }
  bool operator!=(Span other) const { return handle != other.handle; }
};

// The start of a span: line from 1, column from 0.
struct LineColumn {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

// The input of one call as the host flattened it; it outlives the call.
struct Input {
  const at_v1_input_token* tokens = nullptr;
  std::size_t count = 0;
  std::string_view text;
};

// One token tree of the input, by position.
struct InputToken {
  const Input* input = nullptr;
  std::size_t index = 0;

  const at_v1_input_token& record() const { return input->tokens[index]; }
  std::uint8_t kind() const { return record().kind; }
  std::string_view text() const;
  std::string_view debug() const;
  Span span() const { return Span{record().span}; }
  LineColumn start() const { return {record().line, record().column}; }
  bool is_punct(char ch) const;
  bool is_group(Delimiter delimiter) const;
};

// An identifier; its text is the host's rendering, so a raw one starts `r#`.
struct Ident {
  std::string text;
  Span span;

  bool raw() const { return text.size() > 2 && text[0] == 'r' && text[1] == '#'; }
  std::string_view name() const { return raw() ? std::string_view(text).substr(2) : text; }
};

// A punctuation character with its spacing.
struct Punct {
  char ch = 0;
  Spacing spacing = Spacing::Alone;
  Span span;
};

// The literals the core makes: integers and strings.
struct Literal {
  enum class Kind : std::uint8_t { Integer, IntegerUsize, String };
  Kind kind = Kind::Integer;
  std::uint64_t value = 0;  // integers
  std::string text;         // strings: the value, unescaped
  Span span;

  static Literal usize_unsuffixed(Arity value);
  static Literal usize_suffixed(Arity value);
  static Literal string(std::string value);
  // The literal as it reads in source: `3`, `3usize`, `"text"`.
  std::string render() const;
};

class TokenStream;
using SharedStream = std::shared_ptr<const TokenStream>;

// A delimited group; its stream may be shared with other groups and splices.
struct Group {
  Delimiter delimiter = Delimiter::Parenthesis;
  SharedStream stream;
  Span span;
};

using TokenTree = std::variant<Ident, Punct, Literal, Group>;

// An ordered run of token trees. Besides trees it can hold splices: another
// stream appended flat, shared rather than copied, so that a run of tokens
// used in many places is built and handed to the host once.
class TokenStream {
 public:
  struct Splice {
    SharedStream stream;
  };
  using Piece = std::variant<TokenTree, Splice>;

  TokenStream() = default;
  TokenStream(const TokenStream&) = default;
  TokenStream(TokenStream&&) noexcept = default;
  TokenStream& operator=(const TokenStream&) = default;
  TokenStream& operator=(TokenStream&&) noexcept = default;
  // Releases the streams it alone holds without recursion: splice chains are as deep as `end`.
  ~TokenStream();

  void push(TokenTree tree) { pieces_.emplace_back(std::move(tree)); }
  void splice(SharedStream stream);
  // Appends every piece of `other`, flat.
  void append(TokenStream other);
  void reserve(std::size_t pieces) { pieces_.reserve(pieces); }

  const std::vector<Piece>& pieces() const { return pieces_; }
  // The top-level token trees, splices expanded.
  std::vector<TokenTree> trees() const;
  // Source-like text with one space between tokens, for tests and messages.
  std::string render() const;

 private:
  // Mutable only so that the destructor can unlink a chain of shared const streams.
  mutable std::vector<Piece> pieces_;
};

SharedStream share(TokenStream stream);
Ident make_ident(std::string text, Span span = Span::call_site());
Punct make_punct(char ch, Span span = Span::call_site());
Group make_group(Delimiter delimiter, TokenStream stream, Span span = Span::call_site());
std::string render(const TokenTree& tree);

}  // namespace all_tuples

#endif  // ALL_TUPLES_HOST_TOKENS_HPP
