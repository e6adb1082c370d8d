/*
 * Turns an invocation into the checked `AllTuples` record, or into a token stream that makes the
 * compiler report an error. `parse_all_tuples` runs the grammar, then checks the bounds, and
 * converts identifiers only once both have passed. Results of `push` are ignored here, since a
 * failed one marks the arena.
 */
#include "reading/record.hpp"

#include "support/c_library.hpp"

namespace all_tuples {

namespace {

const SourceIdent* keep(Arena& arena, const SourceIdent& source) {
  void* memory = arena.allocate(sizeof(SourceIdent));
  if (memory == nullptr) return nullptr;
  return new (memory, InPlace{}) SourceIdent(source);
}

}  // namespace

TokenTree to_ident(Arena& arena, InputToken token) {
  TokenTree ident = make_ident(token.text(), token.span());
  // The record index ties the output back to the input token. If `keep` returns null, the
  // identifier is later packed by its text instead.
  ident.source = keep(arena, SourceIdent{token.text(), token.index});
  return ident;
}

TokenStream error_stream(Arena& arena, Span span, Str message) {
  TokenStream inner;
  inner.push(arena, string_literal(message));
  TokenStream out;
  out.pieces.reserve(arena, 4);
  // Builds `compile_error!("message");` with `span` on the outer tokens, so that the compiler
  // points there; the string itself keeps the call site.
  out.push(arena, make_ident("compile_error", span));
  out.push(arena, make_punct('!', span));
  out.push(arena, make_group(arena, Delimiter::Parenthesis, inner, span));
  out.push(arena, make_punct(';', span));
  return out;
}

TokenStream span_error(Arena& arena, const IntLiteral& element, Str message) {
  return error_stream(arena, element.first_span(), message);
}

TokenStream pretty_print_error(Arena& arena, const Failure& failure) {
  // When the input ended too early there is no token to point at, so the call site is used.
  const Span span = failure.found ? failure.found.span() : Span::call_site();
  switch (failure.kind) {
    case Failure::Kind::UnexpectedToken: {
      Text message(arena);
      message << "expected " << failure.expected;
      return error_stream(arena, span, message.str());
    }
    case Failure::Kind::Reason:
      return error_stream(arena, span, failure.detail);
    case Failure::Kind::Underlying:
      break;
  }
  // Only this kind uses the full text, which adds the token found and its position to the
  // underlying error.
  return error_stream(arena, span, failure.display(arena));
}

Result<AllTuples, TokenStream> parse_all_tuples(Arena& arena, const Input& input) {
  TokenCursor cursor(input);
  const Result<AllTuplesParsed, Failure> parsed = AllTuplesParsed::read(arena, cursor);
  if (!parsed.ok()) return pretty_print_error(arena, parsed.error());
  const AllTuplesParsed& raw = parsed.value();

  AllTuples record;
  // The start is checked first, so when both bounds are too large only the start is reported.
  if (!raw.start.value.to_arity(record.start)) {
    return span_error(arena, raw.start, "`start` should be in the range of 0..usize::MAX");
  }
  if (!raw.end.value.to_arity(record.end)) {
    return span_error(arena, raw.end, "`end` should be in the range of 0..usize::MAX");
  }
  // Equal bounds pass: 3 and 3 is accepted, 4 and 3 is rejected at the end literal.
  if (record.end < record.start) return span_error(arena, raw.end, "`start` should <= `end`");

  record.macro_ident = to_ident(arena, raw.macro_ident.token);
  record.idents.reserve(arena, raw.idents.size());
  // Keeps the order of the list but drops the comma flags.
  for (const IdentItem& item : raw.idents) record.idents.push(arena, to_ident(arena, item.ident));
  record.fake_variadic = raw.has_fake_variadic;
  record.end_span = raw.end.first_span();
  return record;
}

}  // namespace all_tuples
