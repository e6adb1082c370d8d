// The core's token model: read-only views of the compiler's input, and the
// token streams that the core builds for its output. Everything lives in the
// call's arena and is trivially copyable.
#ifndef ALL_TUPLES_HOST_TOKENS_HPP
#define ALL_TUPLES_HOST_TOKENS_HPP

#include "support/c_library.hpp"

#include "host/abi.h"
#include "support/arena.hpp"
#include "support/str.hpp"

namespace all_tuples {

// An arity: the host's pointer-sized unsigned integer.
using Arity = size_t;

enum class Delimiter : uint8_t {
  Parenthesis = AT_PARENTHESIS,
  Brace = AT_BRACE,
  Bracket = AT_BRACKET,
  None = AT_NO_DELIMITER,
};

enum class Spacing : uint8_t { Alone = AT_ALONE, Joint = AT_JOINT };

// A handle into the host's span table, or the call site.
struct Span {
  uint32_t handle = AT_CALL_SITE;

  static Span call_site() { return Span{}; }
  bool operator==(Span other) const { return handle == other.handle; }
  bool operator!=(Span other) const { return handle != other.handle; }
};

// The start of a span: line from 1, column from 0.
struct LineColumn {
  uint64_t line = 0;
  uint64_t column = 0;
};

// The input of one call as the host flattened it; it outlives the call.
struct Input {
  const at_v3_input_record* tokens = nullptr;
  size_t count = 0;
  Str text;
  const at_v3_host* host = nullptr;  // asked for positions and debug texts, never null
  mutable bool host_failed = false;  // a callback could not answer: the call stops
};

// One token tree of the input, by position; without an input it stands for none.
struct InputToken {
  const Input* input = nullptr;
  size_t index = 0;

  explicit operator bool() const { return input != nullptr; }
  const at_v3_input_record& record() const { return input->tokens[index]; }
  uint8_t kind() const { return record().kind; }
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

enum class TreeKind : uint8_t { Ident, Punct, Literal, Group };

// The literals the core makes: integers and strings.
enum class LiteralKind : uint8_t { Integer, IntegerUsize, String };

struct TokenStream;

// An identifier of the input that the output repeats: the host emits the
// compiler's own token for it. Made once per input identifier.
struct SourceIdent {
  Str text;            // the host's rendering, `r#` kept
  size_t record;  // its input record
};

// One token tree; which fields count depends on its kind.
struct TokenTree {
  Str text;                         // identifier: the host's rendering, `r#` kept; string: its value
  uint64_t value = 0;          // integer literal
  const TokenStream* stream = nullptr;  // group: its content, possibly shared
  const SourceIdent* source = nullptr;  // identifier copied from the input
  Span span;
  TreeKind kind = TreeKind::Punct;
  char ch = 0;                      // punct
  Spacing spacing = Spacing::Alone; // punct
  LiteralKind literal = LiteralKind::Integer;
  Delimiter delimiter = Delimiter::Parenthesis;

  bool raw() const { return kind == TreeKind::Ident && is_raw(text); }
  // An identifier's name without `r#`.
  Str name() const { return raw() ? text.from(2) : text; }

  // Whether an identifier's rendering is raw: `r#` and a name.
  static bool is_raw(Str rendering) {
    return rendering.size > 2 && rendering.data[0] == 'r' && rendering.data[1] == '#';
  }
};

// What a piece holds.
enum class PieceKind : uint8_t {
  Ident,         // an identifier the core formed
  SourceIdent,   // an identifier of the input
  Punct,
  Integer,
  IntegerUsize,
  String,
  Group,
  Splice,        // another stream, appended flat
};

// A piece of a stream: a token tree, or another stream appended flat. Packed
// into 16 bytes, because a stream holds one per token and the pieces are most
// of what a large expansion costs before it is encoded. The encoder reads the
// fields; everything else reads the unpacked tree.
class Piece {
 public:
  // The packed `tree`; false when its text is too long to pack.
  static bool pack(const TokenTree& tree, Piece& out);
  static Piece splice_of(const TokenStream* stream);

  PieceKind kind() const { return static_cast<PieceKind>(bits_ & KIND_MASK); }
  Span span() const { return Span{span_}; }
  // Ident, String: the text (an identifier's with `r#` kept).
  Str text() const { return Str(payload_.text, detail() >> 1); }
  // Ident: whether the text is `r#` and a name.
  bool raw() const { return (detail() & 1) != 0; }
  // SourceIdent.
  const SourceIdent* source() const { return payload_.source; }
  // Integer, IntegerUsize.
  uint64_t value() const { return payload_.value; }
  // Punct.
  char ch() const { return static_cast<char>(detail() >> 1); }
  Spacing spacing() const { return static_cast<Spacing>(detail() & 1); }
  // Group.
  Delimiter delimiter() const { return static_cast<Delimiter>(detail()); }
  // Group, Splice: the stream referred to; null for the other kinds.
  const TokenStream* stream() const {
    return kind() == PieceKind::Group || kind() == PieceKind::Splice ? payload_.stream : nullptr;
  }
  // The spliced stream, or null for a tree.
  const TokenStream* splice() const { return kind() == PieceKind::Splice ? payload_.stream : nullptr; }
  // The tree, unpacked; for a tree piece only.
  TokenTree tree() const;

  // The longest text an identifier or string piece holds.
  static constexpr size_t MAX_TEXT = (size_t{1} << 28) - 1;

 private:
  static constexpr uint32_t KIND_BITS = 3;
  static constexpr uint32_t KIND_MASK = (1u << KIND_BITS) - 1;

  uint32_t detail() const { return bits_ >> KIND_BITS; }

  union Payload {
    uint64_t value;  // integers
    const char* text;     // identifiers and strings
    const SourceIdent* source;
    const TokenStream* stream;  // groups and splices
  } payload_{};
  uint32_t span_ = AT_CALL_SITE;
  // The kind in the low bits; above it the text's length and whether an
  // identifier is raw, the punct's character and spacing, or the group's delimiter.
  uint32_t bits_ = 0;
};

static_assert(sizeof(Piece) == 16, "a piece is two words on every target");
static_assert(static_cast<unsigned>(PieceKind::Splice) < 8, "the kind fits its three bits");

// An ordered run of token trees. Its splices share another stream instead of
// copying it, so that a run of tokens used in many places is built and handed
// to the host once. A failed growth marks the arena and returns false.
struct TokenStream {
  Vec<Piece> pieces;

  bool push(Arena& arena, const TokenTree& tree);
  bool splice(Arena& arena, const TokenStream* stream) {
    return pieces.push(arena, Piece::splice_of(stream));
  }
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
