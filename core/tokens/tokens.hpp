// The core's tokens: read-only views of the compiler's input, and the streams
// that the core builds for its output, in the boundary's own kinds (abi.h).
// A stream that something refers to is shared once it is finished, and the
// answer is the shared streams in that order, then the output.
#ifndef ALL_TUPLES_TOKENS_TOKENS_HPP
#define ALL_TUPLES_TOKENS_TOKENS_HPP

#include "support/arena.hpp"
#include "support/c_library.hpp"
#include "support/str.hpp"
#include "tokens/abi.h"

namespace all_tuples {

// An arity: the host's pointer-sized unsigned integer.
using Arity = size_t;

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
  const at_input_record* tokens = nullptr;
  size_t count = 0;
  Str text;
  const at_host* host = nullptr;  // asked for positions and debug texts, never null
};

// One token tree of the input, by position; without an input it stands for none.
struct InputToken {
  const Input* input = nullptr;
  size_t index = 0;

  explicit operator bool() const { return input != nullptr; }
  const at_input_record& record() const {
    AT_ASSERT(input != nullptr && index < input->count);
    return input->tokens[index];
  }
  uint8_t kind() const { return record().kind; }
  Str text() const { return Str(input->text.data + record().text_offset, record().text_len); }
  Span span() const { return Span{record().span}; }
  bool is_punct(char ch) const { return kind() == AT_PUNCT && text() == Str(&ch, 1); }
  bool is_group(uint8_t delimiter) const { return kind() == AT_GROUP && record().delimiter == delimiter; }
};

// The host's debug rendering of `token`, asked only for a token that a
// message shows; a refusal stops the call.
Str debug_of(Arena& arena, InputToken token);

// The start of `token`'s span, asked of the host like `debug_of`.
LineColumn start_of(Arena& arena, InputToken token);

// Whether the host's records describe a well-formed input: texts within the
// buffer, known kinds, and each group's content within its parent.
bool validate(Arena& arena, const Input& input);

struct SharedStream;

// One token tree of an output stream, or a shared stream spliced in flat: an
// answer item in 16 bytes, because a stream holds one per token and they are
// most of what a large expansion costs. Its kind is an AT_OUT_* below AT_OUT_END.
struct Piece {
  union Payload {
    uint64_t value;  // integers, input records
    const char* text;
    const SharedStream* stream;
  } payload{};
  uint32_t span_handle = AT_CALL_SITE;
  // The kind in the low KIND_BITS; above them the text's length and whether
  // an identifier is raw, the punct's character, or the group's delimiter.
  uint32_t bits = 0;

  static constexpr uint32_t KIND_BITS = 3;
  // The longest text a piece holds.
  static constexpr size_t MAX_TEXT = (size_t{1} << 28) - 1;

  uint8_t kind() const { return static_cast<uint8_t>(bits & ((1u << KIND_BITS) - 1)); }
  Span span() const { return Span{span_handle}; }
  // AT_OUT_IDENT: the name without `r#`; AT_OUT_STRING: the value.
  Str text() const { return Str(payload.text, detail() >> 1); }
  // AT_OUT_IDENT: whether it is written `r#name`.
  bool raw() const { return (detail() & 1) != 0; }
  // AT_OUT_INT, AT_OUT_INT_USIZE.
  uint64_t value() const { return payload.value; }
  // AT_OUT_INPUT_IDENT.
  size_t input_record() const { return static_cast<size_t>(payload.value); }
  // AT_OUT_PUNCT.
  char ch() const { return static_cast<char>(detail()); }
  // AT_OUT_GROUP.
  uint8_t delimiter() const { return static_cast<uint8_t>(detail()); }
  // AT_OUT_GROUP, AT_OUT_SPLICE: the stream referred to; null for the other kinds.
  const SharedStream* stream() const {
    return kind() == AT_OUT_GROUP || kind() == AT_OUT_SPLICE ? payload.stream : nullptr;
  }
  // What the kind's bits leave: see `bits`.
  uint32_t detail() const { return bits >> KIND_BITS; }
};

static_assert(sizeof(Piece) == 16, "a piece is two words on every target");
static_assert(AT_OUT_INPUT_IDENT < 8 && AT_OUT_END == 8, "a piece's kind fits its three bits");

// An identifier the core formed, from its rendering (`r#` kept).
Piece make_ident(Str rendering, Span span = Span::call_site());
// An identifier of the input, emitted as the compiler's own token, with its span.
Piece copy_ident(InputToken ident);
// Every punctuation the core makes has spacing alone.
Piece make_punct(char ch, Span span = Span::call_site());
// A group of a shared stream, `delimiter` an AT_* delimiter.
Piece make_group(uint8_t delimiter, const SharedStream* content, Span span = Span::call_site());
// The trees of `stream`, appended flat where the piece stands.
Piece splice(const SharedStream* stream);
// The literals the core makes, all at the call site: `3`, `3usize`, a string of `value`.
Piece usize_unsuffixed(Arity value);
Piece usize_suffixed(Arity value);
Piece string_literal(Str value);

// A stream being built; it is shared once finished, or handed whole to the
// encoder as the output.
struct TokenStream {
  Vec<Piece> pieces;

  void push(Arena& arena, Piece piece) { pieces.push(arena, piece); }
  void append(Arena& arena, View<Piece> more) { pieces.append(arena, more); }
};

// A finished stream that pieces refer to; `id` is its place in the answer.
struct SharedStream {
  View<Piece> pieces;
  uint64_t id = 0;
  uint64_t last_reference = 0;  // the encoder's: the answer item that refers to it last, plus one
};

// What one call builds: its memory and the streams it has shared, in order,
// each referring to earlier ones only.
struct Call {
  Arena arena;
  Vec<SharedStream*> shared;
  size_t shared_items = 0;  // what the shared streams take in the answer, END items included
  size_t shared_text = 0;
};

// `stream` shared, its pieces moved out of it. A stream that is one splice
// and nothing else is the stream it splices. Never null: once the call is
// stopped, an empty stream that the answer never holds.
const SharedStream* share(Call& call, TokenStream& stream);

// A group of `content`, shared.
Piece make_group(Call& call, uint8_t delimiter, TokenStream& content, Span span = Span::call_site());

// The bytes of text that the answer holds for `piece`.
size_t text_bytes(Piece piece);

}  // namespace all_tuples

#endif  // ALL_TUPLES_TOKENS_TOKENS_HPP
