#include "reading/record.hpp"

namespace all_tuples {

UserError span_error(const IntLiteral& element, Str message) {
  return UserError{element.first_span(), message};
}

UserError pretty_print_error(Arena& arena, const Failure& failure) {
  const Span span = failure.found ? failure.found.span() : Span::call_site();
  switch (failure.kind) {
    case Failure::Kind::UnexpectedToken: {
      Text message(arena);
      message << "expected " << failure.expected;
      return UserError{span, message.str()};
    }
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
    return span_error(raw.start, "`start` should be in the range of 0..usize::MAX");
  }
  if (!raw.end.value.to_arity(record.end)) {
    return span_error(raw.end, "`end` should be in the range of 0..usize::MAX");
  }
  if (record.end < record.start) return span_error(raw.end, "`start` should <= `end`");

  record.macro_ident = raw.macro_ident.token;
  record.idents.reserve(arena, raw.idents.size());
  for (const IdentItem& item : raw.idents) record.idents.push(arena, item.ident);
  record.fake_variadic = raw.has_fake_variadic;
  record.end_span = raw.end.first_span();
  return record;
}

}  // namespace all_tuples
