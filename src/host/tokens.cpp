#include "host/tokens.hpp"

#include <new>

namespace all_tuples {

Str InputToken::text() const {
  return Str(input->text.data + record().text_offset, record().text_len);
}

Str InputToken::debug() const {
  return Str(input->text.data + record().debug_offset, record().debug_len);
}

bool InputToken::is_punct(char ch) const {
  return kind() == AT_PUNCT && text() == Str(&ch, 1);
}

bool InputToken::is_group(Delimiter delimiter) const {
  return kind() == AT_GROUP && record().delimiter == static_cast<std::uint8_t>(delimiter);
}

bool TokenStream::splice(Arena& arena, const TokenStream* stream) {
  return pieces.push(arena, Piece{TokenTree{}, stream});
}

const TokenStream* share(Arena& arena, const TokenStream& stream) {
  void* memory = arena.allocate(sizeof(TokenStream));
  if (memory == nullptr) return nullptr;
  return new (memory) TokenStream(stream);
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
