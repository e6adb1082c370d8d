#include "reading/record.hpp"

#include <string>
#include <utility>

namespace all_tuples {

Ident to_ident(InputToken token) { return Ident{std::string(token.text()), token.span()}; }

TokenStream error_stream(Span span, std::string_view message) {
  TokenStream inner;
  inner.push(Literal::string(std::string(message)));
  TokenStream out;
  out.reserve(4);
  out.push(make_ident("compile_error", span));
  out.push(make_punct('!', span));
  out.push(make_group(Delimiter::Parenthesis, std::move(inner), span));
  out.push(make_punct(';', span));
  return out;
}

TokenStream span_error(const IntLiteral& element, std::string_view message) {
  return error_stream(element.first_span(), message);
}

TokenStream pretty_print_error(const Failure& failure) {
  const Span span = failure.found ? failure.found->span() : Span::call_site();
  switch (failure.kind) {
    case Failure::Kind::UnexpectedToken:
      return error_stream(span, "expected " + failure.expected);
    case Failure::Kind::Reason:
      return error_stream(span, failure.detail);
    case Failure::Kind::Underlying:
      break;
  }
  return error_stream(span, failure.display());
}

Result<AllTuples, TokenStream> parse_all_tuples(const Input& input) {
  TokenCursor cursor(input);
  Result<AllTuplesParsed, Failure> parsed = AllTuplesParsed::read(cursor);
  if (!parsed.ok()) return pretty_print_error(parsed.error());
  const AllTuplesParsed& raw = parsed.value();

  const std::optional<Arity> start = raw.start.value.to_arity();
  if (!start) return span_error(raw.start, "`start` should be in the range of 0..usize::MAX");
  const std::optional<Arity> end = raw.end.value.to_arity();
  if (!end) return span_error(raw.end, "`end` should be in the range of 0..usize::MAX");
  if (*end < *start) return span_error(raw.end, "`start` should <= `end`");

  AllTuples record;
  record.macro_ident = to_ident(raw.macro_ident.token);
  record.start = *start;
  record.end = *end;
  record.idents.reserve(raw.idents.size());
  for (const IdentItem& item : raw.idents) record.idents.push_back(to_ident(item.ident));
  record.fake_variadic = raw.fake_variadic.has_value();
  record.end_span = raw.end.first_span();
  return record;
}

}  // namespace all_tuples
