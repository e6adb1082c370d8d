/*
 * Builds the attribute tokens that mark a fake-variadic call's 1-tuple impl as the documented one
 * and hide the longer impls. build_attrs runs once per call and assembles two streams from nested
 * groups in the call's arena; attrs then picks one of them by arity for each invocation. Without
 * the marker both streams stay empty, which lets the driver pass the arguments on unwrapped.
 */
#include "generation/attrs.hpp"

#include "support/messages.hpp"

namespace all_tuples {

namespace {

template <size_t N>
TokenStream tokens(Arena& arena, const Piece (&pieces)[N]) {
  TokenStream out;
  out.pieces.reserve(arena, N);
  out.append(arena, View<Piece>{pieces, N});
  return out;
}

Piece parens(Call& call, TokenStream content) { return make_group(call, AT_PARENTHESIS, content); }

// `# [ content ]`, appended to `out`.
void push_attribute(Call& call, TokenStream& out, TokenStream content) {
  out.push(call.arena, make_punct('#'));
  out.push(call.arena, make_group(call, AT_BRACKET, content));
}

// `cfg_attr ( condition , body )`
TokenStream cfg_attr(Call& call, const TokenStream& condition, const TokenStream& body) {
  TokenStream inner;
  inner.append(call.arena, condition.pieces.view());
  inner.push(call.arena, make_punct(','));
  inner.append(call.arena, body.pieces.view());
  return tokens(call.arena, {make_ident("cfg_attr"), parens(call, static_cast<TokenStream&&>(inner))});
}

// `doc ( word )`
TokenStream doc_word(Call& call, const char* word) {
  return tokens(call.arena, {make_ident("doc"), parens(call, tokens(call.arena, {make_ident(word)}))});
}

// `doc = "sentence"`
TokenStream doc_string(Call& call, Str sentence) {
  return tokens(call.arena, {make_ident("doc"), make_punct('='), string_literal(sentence)});
}

}  // namespace

Str documentation_sentence(Arena& arena, Arity start, Arity end) {
  AT_ASSERT(start <= end);
  // The singular or plural message follows `end`: 3..=3 takes DOC_EXACTLY_ITEMS, 0..=1 takes
  // DOC_UP_TO_ITEM.
  if (start == end) return fill(arena, end >= 2 ? DOC_EXACTLY_ITEMS : DOC_EXACTLY_ITEM, {start});
  if (start == 0) return fill(arena, end >= 2 ? DOC_UP_TO_ITEMS : DOC_UP_TO_ITEM, {end});
  return fill(arena, DOC_DOWN_TO, {start, end});
}

CallAttrs build_attrs(Call& call, const AllTuples& record) {
  CallAttrs out;
  if (!record.fake_variadic) return out;

  // `any ( docsrs , docsrs_dep )`
  const TokenStream condition = tokens(
      call.arena,
      {make_ident("any"),
       parens(call, tokens(call.arena, {make_ident("docsrs"), make_punct(','), make_ident("docsrs_dep")}))});

  push_attribute(call, out.hidden, cfg_attr(call, condition, doc_word(call, "hidden")));
  const Str sentence = documentation_sentence(call.arena, record.start, record.end);
  // Arity 1 is in the range, as in 1..=15, so its impl must exist in every build and just the doc
  // attributes are conditional.
  if (record.start <= 1 && record.end >= 1) {
    push_attribute(call, out.one, cfg_attr(call, condition, doc_word(call, "fake_variadic")));
    push_attribute(call, out.one, cfg_attr(call, condition, doc_string(call, sentence)));
    return out;
  }
  // Outside the range the 1-tuple impl exists only in documentation builds.
  TokenStream gate;
  // Reached by 2..=12, whose 1-tuple is the driver's trailing invocation, and by 0..=0, which
  // emits no arity 1.
  gate.append(call.arena, condition.pieces.view());
  push_attribute(call, out.one, tokens(call.arena, {make_ident("cfg"), parens(call, static_cast<TokenStream&&>(gate))}));
  // The cfg above already gates the item, so these need no cfg_attr. The three attributes take 9 +
  // 5 + 5 = 19 trees, within MAX_ATTRS_TREES, which the size limit relies on.
  push_attribute(call, out.one, doc_word(call, "fake_variadic"));
  push_attribute(call, out.one, doc_string(call, sentence));
  return out;
}

View<Piece> attrs(const CallAttrs& call_attrs, Arity n) {
  // The empty tuple is neither documented as variadic nor hidden.
  if (n == 0) return View<Piece>{};
  return n == 1 ? call_attrs.one.pieces.view() : call_attrs.hidden.pieces.view();
}

}  // namespace all_tuples
