/*
 * Builds the documentation attributes that precede the arguments of a fake-variadic invocation.
 * `build_attrs` runs once per call and prepares two token streams, one for arity 1 and one for
 * larger arities; `attrs` then picks between them for each arity. In documentation builds the
 * larger impls are hidden, and the 1-tuple impl carries a sentence giving the whole range.
 */
#include "generation/attrs.hpp"

namespace all_tuples {

namespace {

// Takes a braced list as an array: <initializer_list> is a C++ standard header.
template <size_t N>
TokenStream tokens(Arena& arena, const TokenTree (&trees)[N]) {
  TokenStream out;
  out.pieces.reserve(arena, N);
  for (const TokenTree& tree : trees) out.push(arena, tree);
  return out;
}

TokenTree parens(Arena& arena, const TokenStream& content) {
  return make_group(arena, Delimiter::Parenthesis, content);
}

// `# [ content ]`, appended to `out`.
void push_attribute(Arena& arena, TokenStream& out, const TokenStream& content) {
  out.push(arena, make_punct('#'));
  out.push(arena, make_group(arena, Delimiter::Bracket, content));
}

// `cfg_attr ( condition , body )`
TokenStream cfg_attr(Arena& arena, const TokenStream& condition, const TokenStream& body) {
  TokenStream inner;
  inner.append(arena, condition);
  inner.push(arena, make_punct(','));
  inner.append(arena, body);
  return tokens(arena, {make_ident("cfg_attr"), parens(arena, inner)});
}

// `doc ( word )`
TokenStream doc_word(Arena& arena, const char* word) {
  return tokens(arena, {make_ident("doc"), parens(arena, tokens(arena, {make_ident(word)}))});
}

// `doc = "sentence"`
TokenStream doc_string(Arena& arena, Str sentence) {
  return tokens(arena, {make_ident("doc"), make_punct('='), string_literal(sentence)});
}

}  // namespace

Str documentation_sentence(Arena& arena, Arity start, Arity end) {
  Text out(arena);
  out << "This trait is implemented for tuple" << (end > start ? "s " : " ");
  // Tested before `start == 0`, so 0..=0 reads "exactly 0" rather than "up to 0".
  if (start == end) {
    out << "exactly " << Decimal{start};
  } else if (start == 0) {
    out << "up to " << Decimal{end};
  } else {
    out << "down to " << Decimal{start} << " up to " << Decimal{end};
  }
  // The noun follows `end` alone: 0..=1 gives "tuples up to 1 item long.", 2..=5 gives "tuples
  // down to 2 up to 5 items long."
  out << " item" << (end >= start && end >= 2 ? "s" : "") << " long.";
  return out.str();
}

CallAttrs build_attrs(Arena& arena, const AllTuples& record) {
  CallAttrs out;
  // Both streams stay empty, which lets `push_invocation` use the argument list as the whole
  // content when no arity is passed.
  if (!record.fake_variadic) return out;

  // `any ( docsrs , docsrs_dep )`
  const TokenStream names =
      tokens(arena, {make_ident("docsrs"), make_punct(','), make_ident("docsrs_dep")});
  const TokenStream condition = tokens(arena, {make_ident("any"), parens(arena, names)});

  push_attribute(arena, out.hidden, cfg_attr(arena, condition, doc_word(arena, "hidden")));
  const Str sentence = documentation_sentence(arena, record.start, record.end);
  // With 1 in the range, its impl must exist in ordinary builds too, so the condition wraps each
  // attribute and not the impl.
  if (record.start <= 1 && record.end >= 1) {
    push_attribute(arena, out.one, cfg_attr(arena, condition, doc_word(arena, "fake_variadic")));
    push_attribute(arena, out.one, cfg_attr(arena, condition, doc_string(arena, sentence)));
    return out;
  }
  // Outside the range the 1-tuple impl exists only in documentation builds.
  push_attribute(arena, out.one, tokens(arena, {make_ident("cfg"), parens(arena, condition)}));
  // Needs no `cfg_attr`: the `cfg` pushed before it already drops the whole item outside
  // documentation builds.
  push_attribute(arena, out.one, doc_word(arena, "fake_variadic"));
  push_attribute(arena, out.one, doc_string(arena, sentence));
  return out;
}

TokenStream attrs(const CallAttrs& call, Arity n) {
  // Arity 0 is neither hidden nor marked, even in a fake-variadic call.
  if (n == 0) return TokenStream{};
  return n == 1 ? call.one : call.hidden;
}

}  // namespace all_tuples
