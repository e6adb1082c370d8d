/*
 * Turns the raw grammar result into the checked record, or into one error with a span. The grammar
 * runs first, then the checks on the stem, the range of start, the range of end and their order,
 * so the earliest failing check decides the message.
 */
#include "reading/record.hpp"

#include "support/messages.hpp"

namespace all_tuples {

UserError span_error(const IntLiteral& element, Str message) {
  return UserError{element.first_span(), message};
}

UserError pretty_print_error(Arena& arena, const Failure& failure) {
  // At the end of the stream there is no token to point at, so the call site stands in.
  const Span span = failure.found ? failure.found.span() : Span::call_site();
  switch (failure.kind) {
    case Failure::Kind::UnexpectedToken:
      return UserError{span, failure.expected};
    case Failure::Kind::Reason:
      return UserError{span, failure.detail};
    // The detail alone would not say what was expected, so the full display text is used.
    case Failure::Kind::Underlying:
      break;
  }
  return UserError{span, failure.display(arena)};
}

Result<AllTuples, UserError> parse_all_tuples(Arena& arena, const Input& input, bool with_stem) {
  TokenCursor cursor(input);
  const Result<AllTuplesParsed, Failure> parsed = read_element<AllTuplesParsed>(arena, cursor);
  if (!parsed.ok()) return pretty_print_error(arena, parsed.error());
  const AllTuplesParsed& raw = parsed.value();
  // The stem is the list's first identifier, required: the cursor stands at
  // the token that ended the list.
  if (with_stem && raw.idents.empty()) {
    return pretty_print_error(arena, Failure::unexpected(Identifier::EXPECTED, cursor.peek()));
  }

  AllTuples record;
  if (!raw.start.value.to_arity(record.start)) {
    return span_error(raw.start, START_OUT_OF_RANGE);
  }
  if (!raw.end.value.to_arity(record.end)) {
    return span_error(raw.end, END_OUT_OF_RANGE);
  }
  // Equal bounds pass: 3 and 3 ask for the single arity 3.
  if (record.end < record.start) return span_error(raw.end, START_AFTER_END);

  record.macro_ident = raw.macro_ident.token;
  const size_t first_prefix = with_stem ? 1 : 0;
  if (with_stem) record.stem = raw.idents[0].ident;
  // With a stem, `S, P, Q` leaves two prefixes. The list is known not to be empty then, so the
  // subtraction cannot wrap.
  record.idents.reserve(arena, raw.idents.size() - first_prefix);
  for (size_t i = first_prefix; i < raw.idents.size(); ++i) record.idents.push(arena, raw.idents[i].ident);
  record.fake_variadic = raw.has_fake_variadic;
  record.end_span = raw.end.first_span();
  return record;
}

}  // namespace all_tuples
