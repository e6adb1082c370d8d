#include "reading/record.hpp"

#include "support/messages.hpp"

namespace all_tuples {

UserError span_error(const IntLiteral& element, Str message) {
  return UserError{element.first_span(), message};
}

UserError pretty_print_error(Arena& arena, const Failure& failure) {
  const Span span = failure.found ? failure.found.span() : Span::call_site();
  switch (failure.kind) {
    case Failure::Kind::UnexpectedToken:
      return UserError{span, failure.expected};
    case Failure::Kind::Reason:
      return UserError{span, failure.detail};
    case Failure::Kind::Underlying:
      break;
  }
  return UserError{span, failure.display(arena)};
}

Result<AllTuples, UserError> parse_all_tuples(Arena& arena, const Input& input) {
  TokenCursor cursor(input);
  const Result<AllTuplesParsed, Failure> parsed = AllTuplesParsed::read(arena, cursor);
  if (!parsed.ok()) return pretty_print_error(arena, parsed.error());
  const AllTuplesParsed& raw = parsed.value();

  AllTuples record;
  if (!raw.start.value.to_arity(record.start)) {
    return span_error(raw.start, START_OUT_OF_RANGE);
  }
  if (!raw.end.value.to_arity(record.end)) {
    return span_error(raw.end, END_OUT_OF_RANGE);
  }
  if (record.end < record.start) return span_error(raw.end, START_AFTER_END);

  record.macro_ident = raw.macro_ident.token;
  record.idents.reserve(arena, raw.idents.size());
  for (const IdentItem& item : raw.idents) record.idents.push(arena, item.ident);
  record.fake_variadic = raw.has_fake_variadic;
  record.end_span = raw.end.first_span();
  return record;
}

}  // namespace all_tuples
