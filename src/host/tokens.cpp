/*
 * Reads tokens out of the host's flat record array, and packs the core's own token trees into
 * pieces and back. `validate` has to accept an input before its texts are read, since
 * `InputToken::text` applies offset and length unchecked. On the output side a `make_` function
 * fills a `TokenTree`, `TokenStream::push` packs it, and `Piece::tree` rebuilds it. Callback
 * failures are recorded in the input's `host_failed`, so an empty result alone does not tell a
 * caller that the host failed.
 */
#include "host/tokens.hpp"

#include "support/c_library.hpp"

namespace all_tuples {

Str InputToken::text() const {
  return Str(input->text.data + record().text_offset, record().text_len);
}

Str InputToken::debug() const {
  const char* data = nullptr;
  uint64_t len = 0;
  const at_v3_host& host = *input->host;
  // A null pointer is accepted only with length 0, which stands for an empty text; with any other
  // length it counts as a failed callback.
  if (host.debug(host.context, index, &data, &len) == 0 || (data == nullptr && len != 0)) {
    input->host_failed = true;
    return Str();
  }
  return Str(data == nullptr ? "" : data, static_cast<size_t>(len));
}

LineColumn InputToken::start() const {
  LineColumn position;
  const at_v3_host& host = *input->host;
  if (host.start(host.context, index, &position.line, &position.column) == 0) {
    input->host_failed = true;
    // Returns a fresh 0:0 rather than `position`, which the callback may have partly written.
    return LineColumn{};
  }
  return position;
}

bool InputToken::is_punct(char ch) const {
  return kind() == AT_PUNCT && text() == Str(&ch, 1);
}

bool InputToken::is_group(Delimiter delimiter) const {
  return kind() == AT_GROUP && record().delimiter == static_cast<uint8_t>(delimiter);
}

bool validate(Arena& arena, const Input& input) {
  if (input.count != 0 && input.tokens == nullptr) return false;
  const uint64_t text = input.text.size;
  // Where each open group ends, innermost last.
  Vec<uint64_t> ends;
  for (uint64_t i = 0; i < input.count; ++i) {
    // Groups nest, so ends never grow towards the back and popping from the back finds every group
    // that closes at or before `i`. Afterwards `limit` is greater than `i`, which keeps `limit - i
    // - 1` below from wrapping.
    const at_v3_input_record& token = input.tokens[i];
    while (!ends.empty() && ends.back() <= i) ends.pop_back();
    const uint64_t limit = ends.empty() ? input.count : ends.back();
    // The offset is compared first so that the subtraction cannot wrap; adding offset and length
    // instead could overflow.
    if (token.text_offset > text || token.text_len > text - token.text_offset) return false;
    if (token.kind > AT_GROUP || token.spacing > AT_JOINT || token.delimiter > AT_NO_DELIMITER) {
      return false;
    }
    if (token.kind != AT_GROUP) {
      // `TokenCursor::next` skips by `tree_len` whatever the kind, so a leaf with a length would
      // swallow its neighbours.
      if (token.tree_len != 0) return false;
      continue;
    }
    // With 5 records and a group at 0 of `tree_len` 3, the limit is 5 and 3 <= 4 passes; its end
    // is 4, so records 1 to 3 are checked against 4 and record 4 against 5 again.
    if (token.tree_len > limit - i - 1) return false;
    // Exhaustion of the arena also returns false, so the result alone does not tell it from a
    // malformed input.
    if (!ends.push(arena, i + 1 + token.tree_len)) return false;
  }
  return true;
}

bool Piece::pack(const TokenTree& tree, Piece& out) {
  out = Piece{};
  out.span_ = tree.span.handle;
  // The punct case below relies on this initial kind and sets only `extra`.
  PieceKind packed = PieceKind::Punct;
  uint32_t extra = 0;
  switch (tree.kind) {
    case TreeKind::Ident:
    case TreeKind::Literal:
      // A source identifier stores just the pointer: its text is not packed or measured, and
      // `tree` later takes it from the source. Without a source the identifier is packed by its
      // text.
      if (tree.kind == TreeKind::Ident && tree.source != nullptr) {
        packed = PieceKind::SourceIdent;
        out.payload_.source = tree.source;
        break;
      }
      if (tree.kind == TreeKind::Literal && tree.literal != LiteralKind::String) {
        packed = tree.literal == LiteralKind::Integer ? PieceKind::Integer : PieceKind::IntegerUsize;
        out.payload_.value = tree.value;
        break;
      }
      // The length is shifted by one bit for the raw flag and three for the kind, so 28 bits are
      // what remains of 32.
      if (tree.text.size > MAX_TEXT) return false;
      packed = tree.kind == TreeKind::Ident ? PieceKind::Ident : PieceKind::String;
      out.payload_.text = tree.text.data;
      // For `r#fn` this gives 4 << 1 | 1 = 9, and the final word is 9 << 3 | 0 = 72. Strings leave
      // the low bit 0, because `raw` holds for identifiers only.
      extra = static_cast<uint32_t>(tree.text.size) << 1 | (tree.raw() ? 1u : 0u);
      break;
    case TreeKind::Punct:
      // Going through `unsigned char` keeps a negative `char` from sign-extending over the upper
      // bits.
      extra = static_cast<uint32_t>(static_cast<unsigned char>(tree.ch)) << 1 |
              static_cast<uint32_t>(tree.spacing);
      break;
    case TreeKind::Group:
      packed = PieceKind::Group;
      out.payload_.stream = tree.stream;
      extra = static_cast<uint32_t>(tree.delimiter);
      break;
  }
  out.bits_ = extra << KIND_BITS | static_cast<uint32_t>(packed);
  return true;
}

Piece Piece::splice_of(const TokenStream* stream) {
  Piece out;
  out.payload_.stream = stream;
  out.bits_ = static_cast<uint32_t>(PieceKind::Splice);
  return out;
}

TokenTree Piece::tree() const {
  switch (kind()) {
    case PieceKind::Ident:
      return make_ident(text(), span());
    case PieceKind::SourceIdent: {
      TokenTree ident = make_ident(source()->text, span());
      ident.source = source();
      return ident;
    }
    case PieceKind::Punct:
      return make_punct(ch(), span(), spacing());
    case PieceKind::Integer:
    case PieceKind::IntegerUsize: {
      TokenTree literal = usize_unsuffixed(0);
      // Set directly rather than passed as the argument, because `Arity` may be narrower than the
      // 64-bit value.
      literal.value = value();
      if (kind() == PieceKind::IntegerUsize) literal.literal = LiteralKind::IntegerUsize;
      literal.span = span();
      return literal;
    }
    case PieceKind::String: {
      TokenTree literal = string_literal(text());
      literal.span = span();
      return literal;
    }
    case PieceKind::Group:
      return make_group(delimiter(), stream(), span());
    case PieceKind::Splice:
      break;
  }
  // The default tree is a punct with character 0, so callers have to test `splice` before they
  // unpack.
  return TokenTree{};  // a splice has no tree
}

bool TokenStream::push(Arena& arena, const TokenTree& tree) {
  Piece piece;
  if (!Piece::pack(tree, piece)) {
    // A text that is too long marks the arena as failed, so callers that ignore the result still
    // leave a trace of it.
    arena.mark_failed();
    return false;
  }
  return pieces.push(arena, piece);
}

const TokenStream* share(Arena& arena, const TokenStream& stream) {
  // One splice: the spliced stream is already shared.
  if (stream.pieces.size() == 1 && stream.pieces[0].splice() != nullptr) return stream.pieces[0].splice();
  void* memory = arena.allocate(sizeof(TokenStream));
  if (memory == nullptr) return nullptr;
  return new (memory, InPlace{}) TokenStream(stream);
}

TokenTree make_ident(Str text, Span span) {
  TokenTree tree;
  tree.kind = TreeKind::Ident;
  tree.text = text;
  tree.span = span;
  return tree;
}

TokenTree make_punct(char ch, Span span, Spacing spacing) {
  TokenTree tree;
  tree.kind = TreeKind::Punct;
  tree.ch = ch;
  tree.spacing = spacing;
  tree.span = span;
  return tree;
}

TokenTree make_group(Delimiter delimiter, const TokenStream* stream, Span span) {
  TokenTree tree;
  tree.kind = TreeKind::Group;
  tree.delimiter = delimiter;
  tree.stream = stream;
  tree.span = span;
  return tree;
}

TokenTree make_group(Arena& arena, Delimiter delimiter, const TokenStream& stream, Span span) {
  // If `share` runs out of memory, the group carries a null stream.
  return make_group(delimiter, share(arena, stream), span);
}

TokenTree usize_unsuffixed(Arity value) {
  TokenTree tree;
  tree.kind = TreeKind::Literal;
  tree.value = value;
  return tree;
}

TokenTree usize_suffixed(Arity value) {
  TokenTree tree = usize_unsuffixed(value);
  tree.literal = LiteralKind::IntegerUsize;
  return tree;
}

TokenTree string_literal(Str value) {
  TokenTree tree;
  tree.kind = TreeKind::Literal;
  tree.literal = LiteralKind::String;
  tree.text = value;
  return tree;
}

}  // namespace all_tuples
