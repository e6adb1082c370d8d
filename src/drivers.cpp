#include "drivers.hpp"

#include <string>
#include <utility>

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

std::optional<std::uint64_t> checked_add(std::optional<std::uint64_t> a,
                                         std::optional<std::uint64_t> b) {
  if (!a || !b || *a > UINT64_MAX - *b) return std::nullopt;
  return *a + *b;
}

std::optional<std::uint64_t> checked_mul(std::optional<std::uint64_t> a, std::uint64_t b) {
  if (!a || (b != 0 && *a > UINT64_MAX / b)) return std::nullopt;
  return *a * b;
}

// What an invocation holds besides its argument list: name ! ( ) ; the arity
// literal and its comma, and at most 13 tokens of each of three attributes.
constexpr std::uint64_t INVOCATION_OVERHEAD = 48;

const char* const TOO_LARGE =
    "`end` is too large: the expansion would hold more than 16777216 tokens";
static_assert(MAX_EXPANSION_TOKENS == 16777216, "keep the message in step with the limit");

Result<TokenStream, Stop> invocation(MacroKind kind, const AllTuples& record,
                                     const IdentTupleList& list, Arity n) {
  Result<TokenStream, Stop> args = kind == MacroKind::AllTuplesEnumerated
                                       ? choose_ident_tuples_enumerated(record, list, n)
                                       : choose_ident_tuples(record, list, n);
  if (!args.ok()) return std::move(args.error());
  TokenStream content;
  if (kind == MacroKind::AllTuplesWithSize) {
    content.push(Literal::usize_suffixed(n));
    content.push(make_punct(','));
  }
  content.append(attrs(record, n));
  content.append(std::move(args.value()));

  TokenStream out;
  out.reserve(4);
  out.push(record.macro_ident);
  out.push(make_punct('!'));
  out.push(make_group(Delimiter::Parenthesis, std::move(content)));
  out.push(make_punct(';'));
  return out;
}

}  // namespace

std::optional<std::uint64_t> count_expansion_tokens(const AllTuples& record, MacroKind kind) {
  const std::uint64_t k = record.idents.size();
  // Trees of one identifier tuple, counting a group as one.
  std::uint64_t tuple = k < 2 ? k : 2 * k;
  if (kind == MacroKind::AllTuplesEnumerated) tuple = k == 0 ? 3 : 2 * k + 2;

  // Arity n takes n tuples and n - 1 commas: below n * (tuple + 1).
  const std::uint64_t start = record.start;
  const std::uint64_t end = record.end;
  const std::optional<std::uint64_t> count = checked_add(end - start, 1);
  const std::optional<std::uint64_t> ends = checked_add(start, end);
  if (!count || !ends) return std::nullopt;
  // sum of start..=end = (start + end) * count / 2, halving the even factor.
  const std::optional<std::uint64_t> arities =
      *ends % 2 == 0 ? checked_mul(*ends / 2, *count) : checked_mul(*ends, *count / 2);
  // The identifier tuple list costs its `end` entries too, even where few
  // arities use them (one arity far from zero).
  const std::optional<std::uint64_t> list = checked_mul(end, tuple + 1);
  const std::optional<std::uint64_t> invocations =
      checked_add(checked_mul(arities, tuple + 1), checked_mul(count, INVOCATION_OVERHEAD));
  const std::optional<std::uint64_t> total = checked_add(invocations, list);
  // The trailing 1-tuple of a fake-variadic invocation.
  return checked_add(total, tuple + 1 + INVOCATION_OVERHEAD);
}

Result<TokenStream, Stop> expand(MacroKind kind, const Input& input) {
  Result<AllTuples, TokenStream> parsed = parse_all_tuples(input);
  if (!parsed.ok()) return std::move(parsed.error());
  const AllTuples& record = parsed.value();

  const std::optional<std::uint64_t> size = count_expansion_tokens(record, kind);
  if (!size || *size > MAX_EXPANSION_TOKENS) return error_stream(record.end_span, TOO_LARGE);

  Result<IdentTupleList, Stop> list = kind == MacroKind::AllTuplesEnumerated
                                          ? build_ident_tuples_enumerated(record)
                                          : build_ident_tuples(record);
  if (!list.ok()) return std::move(list.error());

  TokenStream output;
  for (const Arity n : make_invocation_range(record)) {
    Result<TokenStream, Stop> one = invocation(kind, record, list.value(), n);
    if (!one.ok()) return std::move(one.error());
    output.append(std::move(one.value()));
  }
  return output;
}

Result<TokenStream, Stop> all_tuples(const Input& input) {
  return expand(MacroKind::AllTuples, input);
}

Result<TokenStream, Stop> all_tuples_enumerated(const Input& input) {
  return expand(MacroKind::AllTuplesEnumerated, input);
}

Result<TokenStream, Stop> all_tuples_with_size(const Input& input) {
  return expand(MacroKind::AllTuplesWithSize, input);
}

}  // namespace all_tuples
