// The core's token model: read-only views of the compiler's input, and the
// token streams that the core builds for its output. Everything lives in the
// call's arena and is trivially copyable.
#ifndef ALL_TUPLES_HOST_TOKENS_HPP
#define ALL_TUPLES_HOST_TOKENS_HPP

#include <cstddef>
#include <cstdint>

#include "host/abi.h"
#include "support/arena.hpp"
#include "support/str.hpp"

namespace all_tuples {

// An arity: the host's pointer-sized unsigned integer.
using Arity = std::size_t;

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
  const at_v3_input_record* tokens = nullptr;
  std::size_t count = 0;
  Str text;
  const at_v3_host* host = nullptr;  // asked for positions and debug texts, never null
  mutable bool host_failed = false;  // a callback could not answer: the call stops
};

// One token tree of the input, by position; without an input it stands for none.
struct InputToken {
  const Input* input = nullptr;
  std::size_t index = 0;

  explicit operator bool() const { return input != nullptr; }
  const at_v3_input_record& record() const { return input->tokens[index]; }
  std::uint8_t kind() const { return record().kind; }
  Str text() const;
  // Asked of the host: only for a token that a message shows.
  Str debug() const;
  Span span() const { return Span{record().span}; }
  // Asked of the host, like `debug`.
  LineColumn start() const;
  bool is_punct(char ch) const;
  bool is_group(Delimiter delimiter) const;
};

// Whether the host's records describe a well-formed input: texts within the
// buffer, known kinds, and each group's content within its parent.
bool validate(Arena& arena, const Input& input);

enum class TreeKind : std::uint8_t { Ident, Punct, Literal, Group };

// The literals the core makes: integers and strings.
enum class LiteralKind : std::uint8_t { Integer, IntegerUsize, String };

struct TokenStream;

// One token tree; which fields count depends on its kind.
struct TokenTree {
  TreeKind kind = TreeKind::Punct;
  Span span;
  Str text;                         // identifier: the host's rendering, `r#` kept; string: its value
  char ch = 0;                      // punct
  Spacing spacing = Spacing::Alone; // punct
  LiteralKind literal = LiteralKind::Integer;
  std::uint64_t value = 0;          // integer literal
  Delimiter delimiter = Delimiter::Parenthesis;
  const TokenStream* stream = nullptr;  // group: its content, possibly shared
  std::size_t source = NO_SOURCE;   // identifier copied from the input: its record

  static constexpr std::size_t NO_SOURCE = SIZE_MAX;

  bool raw() const { return kind == TreeKind::Ident && text.starts_with("r#") && text.size > 2; }
  // An identifier's name without `r#`.
  Str name() const { return raw() ? text.from(2) : text; }
};

// A piece of a stream: a token tree, or another stream appended flat.
struct Piece {
  TokenTree tree;
  const TokenStream* splice = nullptr;
};

// An ordered run of token trees. Its splices share another stream instead of
// copying it, so that a run of tokens used in many places is built and handed
// to the host once. A failed growth marks the arena and returns false.
struct TokenStream {
  Vec<Piece> pieces;

  bool push(Arena& arena, const TokenTree& tree) { return pieces.push(arena, Piece{tree, nullptr}); }
  bool splice(Arena& arena, const TokenStream* stream);
  bool append(Arena& arena, const TokenStream& other) { return pieces.append(arena, other.pieces); }
};

// A copy of `stream` in the arena, to be shared and left unchanged; null when exhausted.
const TokenStream* share(Arena& arena, const TokenStream& stream);

TokenTree make_ident(Str text, Span span = Span::call_site());
TokenTree make_punct(char ch, Span span = Span::call_site(), Spacing spacing = Spacing::Alone);
TokenTree make_group(Delimiter delimiter, const TokenStream* stream, Span span = Span::call_site());
// A group of a copy of `stream`.
TokenTree make_group(Arena& arena, Delimiter delimiter, const TokenStream& stream,
                     Span span = Span::call_site());
TokenTree usize_unsuffixed(Arity value);
TokenTree usize_suffixed(Arity value);
TokenTree string_literal(Str value);

}  // namespace all_tuples

#endif  // ALL_TUPLES_HOST_TOKENS_HPP
