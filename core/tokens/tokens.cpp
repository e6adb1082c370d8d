/*
 * Checks the host's flattened records, asks the host about single tokens, and packs output trees
 * into pieces. Output is built from the inside out: `share` gives a finished stream the next id,
 * and group or splice pieces then point to it. `share` also adds up the items and text bytes that
 * `encode` later reserves. Pieces point to their text without copying it, so the text must outlive
 * them until the answer is encoded.
 */
#include "tokens/tokens.hpp"

#include "support/messages.hpp"

namespace all_tuples {

Str debug_of(Arena& arena, InputToken token) {
  const char* data = nullptr;
  uint64_t len = 0;
  const at_host& host = *token.input->host;
  // A null text is accepted only with length 0, and is then replaced by an empty literal below.
  if (host.debug(host.context, token.index, &data, &len) == 0 || (data == nullptr && len != 0)) {
    arena.stop(STOP_UNDESCRIBED_TOKEN);
    return Str();
  }
  return Str(data == nullptr ? "" : data, static_cast<size_t>(len));
}

LineColumn start_of(Arena& arena, InputToken token) {
  LineColumn position;
  const at_host& host = *token.input->host;
  if (host.start(host.context, token.index, &position.line, &position.column) == 0) {
    arena.stop(STOP_UNDESCRIBED_TOKEN);
    return LineColumn{};
  }
  return position;
}

// Walks the records once, with a stack of group ends in place of recursion. The result is also
// false when that stack cannot grow.
bool validate(Arena& arena, const Input& input) {
  if (input.count != 0 && input.tokens == nullptr) return false;
  const uint64_t text = input.text.size;
  // Where each open group ends, innermost last.
  Vec<uint64_t> ends;
  for (uint64_t i = 0; i < input.count; ++i) {
    const at_input_record& token = input.tokens[i];
    while (!ends.empty() && ends.back() <= i) ends.pop_back();
    const uint64_t limit = ends.empty() ? input.count : ends.back();
    // Compares by subtraction, because the sum of offset and length could wrap around.
    if (token.text_offset > text || token.text_len > text - token.text_offset) return false;
    if (token.kind > AT_GROUP || token.spacing > AT_JOINT || token.delimiter > AT_NO_DELIMITER) {
      return false;
    }
    if (token.kind != AT_GROUP) {
      if (token.tree_len != 0) return false;
      continue;
    }
    // Ends at or before `i` have been popped, so `limit` exceeds `i` and the subtraction cannot
    // wrap. A group at 2 whose parent ends at 5 may hold at most 2 records.
    if (token.tree_len > limit - i - 1) return false;
    if (!ends.push(arena, i + 1 + token.tree_len)) return false;
  }
  return true;
}

namespace {

// A piece of `kind` whose payload is yet to be set.
Piece piece_of(uint8_t kind, Span span, uint32_t detail) {
  Piece piece;
  piece.span_handle = span.handle;
  // The shift leaves 29 bits for `detail`; a length up to MAX_TEXT takes 28 and the raw flag one.
  piece.bits = detail << Piece::KIND_BITS | kind;
  return piece;
}

}  // namespace

Piece make_ident(Str rendering, Span span) {
  const bool raw = rendering.starts_with("r#");
  const Str name = raw ? Str(rendering.data + 2, rendering.size - 2) : rendering;
  AT_ASSERT(name.size <= Piece::MAX_TEXT);
  // For `r#fn` the length is 2 and the flag 1, so the detail is 5.
  Piece piece = piece_of(AT_OUT_IDENT, span, static_cast<uint32_t>(name.size) << 1 | (raw ? 1u : 0u));
  piece.payload.text = name.data;
  return piece;
}

Piece copy_ident(InputToken ident) {
  AT_ASSERT(ident.kind() == AT_IDENT);
  Piece piece = piece_of(AT_OUT_INPUT_IDENT, ident.span(), 0);
  piece.payload.value = ident.index;
  return piece;
}

Piece make_punct(char ch, Span span) {
  // The cast to unsigned char keeps a negative `ch` from spreading into the bits above its byte.
  return piece_of(AT_OUT_PUNCT, span, static_cast<unsigned char>(ch));
}

Piece make_group(uint8_t delimiter, const SharedStream* content, Span span) {
  AT_ASSERT(content != nullptr && delimiter <= AT_NO_DELIMITER);
  Piece piece = piece_of(AT_OUT_GROUP, span, delimiter);
  piece.payload.stream = content;
  return piece;
}

Piece splice(const SharedStream* stream) {
  AT_ASSERT(stream != nullptr);
  Piece piece = piece_of(AT_OUT_SPLICE, Span::call_site(), 0);
  piece.payload.stream = stream;
  return piece;
}

Piece usize_unsuffixed(Arity value) {
  Piece piece = piece_of(AT_OUT_INT, Span::call_site(), 0);
  piece.payload.value = value;
  return piece;
}

Piece usize_suffixed(Arity value) {
  Piece piece = piece_of(AT_OUT_INT_USIZE, Span::call_site(), 0);
  piece.payload.value = value;
  return piece;
}

Piece string_literal(Str value) {
  AT_ASSERT(value.size <= Piece::MAX_TEXT);
  // The low bit stays 0, so `text()` reads the length as it does for identifiers and `raw()` is
  // false.
  Piece piece = piece_of(AT_OUT_STRING, Span::call_site(), static_cast<uint32_t>(value.size) << 1);
  piece.payload.text = value.data;
  return piece;
}

// Must agree with what `item_of` appends, since the answer's text buffer is sized from these
// counts.
size_t text_bytes(Piece piece) {
  return piece.kind() == AT_OUT_IDENT || piece.kind() == AT_OUT_STRING ? piece.text().size : 0;
}

namespace {

// What `share` gives once the call is stopped: its answer is never read.
constexpr SharedStream NO_STREAM{};

}  // namespace

const SharedStream* share(Call& call, TokenStream& stream) {
  Vec<Piece> pieces = static_cast<Vec<Piece>&&>(stream.pieces);
  if (pieces.size() == 1 && pieces[0].kind() == AT_OUT_SPLICE) return pieces[0].stream();
  void* memory = call.arena.allocate(sizeof(SharedStream));
  if (memory == nullptr) return &NO_STREAM;
  SharedStream* shared = new (memory, InPlace{}) SharedStream;
  shared->pieces = pieces.view();
  // Taken before the push, so the id equals the stream's index in `call.shared`, which `emit`
  // relies on.
  shared->id = call.shared.size();
  if (!call.shared.push(call.arena, shared)) return &NO_STREAM;
  call.shared_items += pieces.size() + 1;
  for (const Piece& piece : pieces) call.shared_text += text_bytes(piece);
  return shared;
}

Piece make_group(Call& call, uint8_t delimiter, TokenStream& content, Span span) {
  // The content gets its id before the group piece exists, so references point only to earlier
  // streams.
  return make_group(delimiter, share(call, content), span);
}

}  // namespace all_tuples
