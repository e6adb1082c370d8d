#include "drivers.hpp"

namespace all_tuples {

InvocationRange::Iterator& InvocationRange::Iterator::operator++() {
  if (phase_ == Phase::Range && current_ != range_->end_) {
    ++current_;
  } else if (phase_ == Phase::Range && range_->trailing_one_) {
    phase_ = Phase::TrailingOne;
    current_ = 1;
  } else {
    phase_ = Phase::Done;
    current_ = 0;
  }
  return *this;
}

InvocationRange make_invocation_range(const AllTuples& record) {
  return InvocationRange(record.start, record.end, record.fake_variadic && record.start > 1);
}

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// What an invocation holds besides its argument list: name ! ( ) ; the arity
// literal and its comma, and at most 13 tokens of each of three attributes.
constexpr std::uint64_t INVOCATION_OVERHEAD = 48;

// The error of a call beyond one of the size limits, at `end`.
TokenStream too_large(Arena& arena, const AllTuples& record, std::uint64_t limit, Str unit) {
  Text message(arena);
  message << "`end` is too large: the expansion would hold more than " << Decimal{limit} << ' '
          << unit;
  return error_stream(arena, record.end_span, message.str());
}

// The digits of all indices below `end`.
std::uint64_t count_index_digits(std::uint64_t end) {
  std::uint64_t total = 0;
  std::uint64_t low = 0;
  std::uint64_t high = 10;
  for (std::uint64_t digits = 1; low < end; ++digits) {
    const std::uint64_t band_end = end < high ? end : high;
    total = saturating_add(total, saturating_mul(band_end - low, digits));
    low = high;
    high = high > UINT64_MAX / 10 ? UINT64_MAX : high * 10;
  }
  return total;
}

Result<TokenStream, Stop> invocation(Arena& arena, MacroKind kind, const AllTuples& record,
                                     const IdentTupleList& list, Arity n) {
  const Result<TokenStream, Stop> args =
      kind == MacroKind::AllTuplesEnumerated
          ? choose_ident_tuples_enumerated(arena, record, list, n)
          : choose_ident_tuples(arena, record, list, n);
  if (!args.ok()) return args.error();
  TokenStream content;
  if (kind == MacroKind::AllTuplesWithSize) {
    content.push(arena, usize_suffixed(n));
    content.push(arena, make_punct(','));
  }
  content.append(arena, attrs(arena, record, n));
  content.append(arena, args.value());

  TokenStream out;
  out.pieces.reserve(arena, 4);
  out.push(arena, record.macro_ident);
  out.push(arena, make_punct('!'));
  out.push(arena, make_group(arena, Delimiter::Parenthesis, content));
  out.push(arena, make_punct(';'));
  return out;
}

}  // namespace

std::uint64_t count_expansion_tokens(const AllTuples& record, MacroKind kind) {
  const std::uint64_t k = record.idents.size();
  // Trees of one identifier tuple, counting a group as one.
  std::uint64_t tuple = k < 2 ? k : 2 * k;
  if (kind == MacroKind::AllTuplesEnumerated) tuple = k == 0 ? 3 : 2 * k + 2;

  // Arity n takes n tuples and n - 1 commas: below n * (tuple + 1).
  const std::uint64_t start = record.start;
  const std::uint64_t end = record.end;
  const std::uint64_t count = saturating_add(end - start, 1);
  const std::uint64_t ends = saturating_add(start, end);
  // sum of start..=end = (start + end) * count / 2, halving the even factor.
  const std::uint64_t arities = ends == UINT64_MAX ? UINT64_MAX
                                : ends % 2 == 0   ? saturating_mul(ends / 2, count)
                                                  : saturating_mul(ends, count / 2);
  // The identifier tuple list costs its `end` entries too, even where few
  // arities use them (one arity far from zero).
  const std::uint64_t list = saturating_mul(end, tuple + 1);
  const std::uint64_t invocations =
      saturating_add(saturating_mul(arities, tuple + 1), saturating_mul(count, INVOCATION_OVERHEAD));
  // The trailing 1-tuple of a fake-variadic invocation.
  return saturating_add(saturating_add(invocations, list), tuple + 1 + INVOCATION_OVERHEAD);
}

std::uint64_t count_ident_bytes(const AllTuples& record) {
  std::uint64_t bytes = saturating_mul(record.idents.size(), count_index_digits(record.end));
  for (const TokenTree& prefix : record.idents) {
    bytes = saturating_add(bytes, saturating_mul(prefix.text.size, record.end));
  }
  return bytes;
}

Result<TokenStream, Stop> expand(Arena& arena, MacroKind kind, const Input& input) {
  const Result<AllTuples, TokenStream> parsed = parse_all_tuples(arena, input);
  if (!parsed.ok()) return parsed.error();
  const AllTuples& record = parsed.value();

  if (count_expansion_tokens(record, kind) > MAX_EXPANSION_TOKENS) {
    return too_large(arena, record, MAX_EXPANSION_TOKENS, "tokens");
  }
  if (count_ident_bytes(record) > MAX_IDENT_BYTES) {
    return too_large(arena, record, MAX_IDENT_BYTES, "bytes of identifiers");
  }

  const Result<IdentTupleList, Stop> list = kind == MacroKind::AllTuplesEnumerated
                                                ? build_ident_tuples_enumerated(arena, record)
                                                : build_ident_tuples(arena, record);
  if (!list.ok()) return list.error();

  // Four trees an arity: `name ! ( ... ) ;`, and one more for the trailing 1-tuple.
  TokenStream output;
  if (!output.pieces.reserve(arena, 4 * (record.end - record.start + 2))) return out_of_memory();
  for (const Arity n : make_invocation_range(record)) {
    const Result<TokenStream, Stop> one = invocation(arena, kind, record, list.value(), n);
    if (!one.ok()) return one.error();
    if (!output.append(arena, one.value())) return out_of_memory();
  }
  return output;
}

Result<TokenStream, Stop> all_tuples(Arena& arena, const Input& input) {
  return expand(arena, MacroKind::AllTuples, input);
}

Result<TokenStream, Stop> all_tuples_enumerated(Arena& arena, const Input& input) {
  return expand(arena, MacroKind::AllTuplesEnumerated, input);
}

Result<TokenStream, Stop> all_tuples_with_size(Arena& arena, const Input& input) {
  return expand(arena, MacroKind::AllTuplesWithSize, input);
}

}  // namespace all_tuples
