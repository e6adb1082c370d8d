/*
 * Turns one macro call into a run of inner-macro invocations, one per arity. Each driver hands its
 * row of the macro table to `expand`, which parses the input, refuses calls whose estimated size
 * passes a limit, builds the identifier tuple list once, then walks the arities and appends every
 * invocation to a single output. The size checks have to precede the building, since they also
 * bound the later reserve arithmetic. Unparsable or oversized input comes back as an error stream
 * in an ordinary result, while `Stop` carries the other failures.
 */
#include "drivers.hpp"

#include "support/text.hpp"

namespace all_tuples {

InvocationRange::Iterator& InvocationRange::Iterator::operator++() {
  // The end is tested before the increment, so an `end_` at the largest value does not wrap. This
  // needs start <= end. For 2..=3 with a trailing one the walk gives 2, 3, 1, then Done.
  if (phase_ == Phase::Range && current_ != range_->end_) {
    ++current_;
  } else if (phase_ == Phase::Range && range_->trailing_one_) {
    phase_ = Phase::TrailingOne;
    current_ = 1;
  } else {
    phase_ = Phase::Done;
    // `operator!=` compares phase and value, so the value must return to 0 to equal `end()` and
    // stop the loop.
    current_ = 0;
  }
  return *this;
}

InvocationRange make_invocation_range(const AllTuples& record) {
  return InvocationRange(record.start, record.end, record.fake_variadic && record.start > 1);
}

namespace {

uint64_t saturating_add(uint64_t a, uint64_t b) {
  // Compares against the room left above `b`, so the test itself cannot overflow.
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

uint64_t saturating_mul(uint64_t a, uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// `name ! ( ... ) ;`
constexpr uint64_t FRAME_TREES = 4;
// `Nusize ,`
constexpr uint64_t ARITY_TREES = 2;

// The error of a call beyond one of the size limits, at `end`.
TokenStream too_large(Arena& arena, const AllTuples& record, uint64_t limit, Str unit) {
  Text message(arena);
  message << "`end` is too large: the expansion would hold more than " << Decimal{limit} << ' '
          << unit;
  return error_stream(arena, record.end_span, message.str());
}

// The digits of all indices below `end`.
uint64_t count_index_digits(uint64_t end) {
  // Adds up bands of equal digit count, [0, 10), [10, 100) and so on. For `end` 12 that is 10 * 1
  // + 2 * 2 = 14. Once `high` saturates, the next `low` is UINT64_MAX and the loop ends.
  uint64_t total = 0;
  uint64_t low = 0;
  uint64_t high = 10;
  for (uint64_t digits = 1; low < end; ++digits) {
    const uint64_t band_end = end < high ? end : high;
    total = saturating_add(total, saturating_mul(band_end - low, digits));
    low = high;
    high = high > UINT64_MAX / 10 ? UINT64_MAX : high * 10;
  }
  return total;
}

// `name ! ( [Nusize ,] attrs... args... ) ;`, appended to `output`, whose
// frames are reserved: the argument list is shared, so the frame and the
// content are most of what one arity costs.
Result<bool, Stop> invocation(Arena& arena, const Macro& macro, const AllTuples& record,
                              const IdentTupleList& list, const CallAttrs& call_attrs, Arity n,
                              TokenStream& output) {
  // Chosen before anything is pushed, so a `Stop` here leaves no half-written frame in `output`.
  const Result<TokenStream, Stop> args = macro.choose(arena, record, list, n);
  if (!args.ok()) return args.error();
  const TokenStream attributes = attrs(call_attrs, n);
  TokenStream content;
  if (!macro.passes_arity && attributes.pieces.empty()) {
    content = args.value();
  } else {
    content.pieces.reserve(arena, (macro.passes_arity ? ARITY_TREES : 0) +
                                      attributes.pieces.size() + args.value().pieces.size());
    if (macro.passes_arity) {
      content.push(arena, usize_suffixed(n));
      content.push(arena, make_punct(','));
    }
    content.append(arena, attributes);
    content.append(arena, args.value());
  }
  output.push(arena, record.macro_ident);
  output.push(arena, make_punct('!'));
  output.push(arena, make_group(arena, Delimiter::Parenthesis, content));
  output.push(arena, make_punct(';'));
  return true;
}

Result<TokenStream, Stop> all_tuples(Arena& arena, const Input& input) {
  return expand(arena, MACROS[AT_ALL_TUPLES], input);
}

Result<TokenStream, Stop> all_tuples_enumerated(Arena& arena, const Input& input) {
  return expand(arena, MACROS[AT_ALL_TUPLES_ENUMERATED], input);
}

Result<TokenStream, Stop> all_tuples_with_size(Arena& arena, const Input& input) {
  return expand(arena, MACROS[AT_ALL_TUPLES_WITH_SIZE], input);
}

}  // namespace

// Rows must stay in the order of their constants, because `find_macro` indexes by kind without
// searching. The first and third rows share builder and chooser and differ in what they pass: only
// the third sends the arity.
constexpr Macro MACROS[] = {
    {AT_ALL_TUPLES, all_tuples, build_ident_tuples, choose_ident_tuples, false, count_tuple_trees},
    {AT_ALL_TUPLES_ENUMERATED, all_tuples_enumerated, build_ident_tuples_enumerated,
     choose_ident_tuples_enumerated, false, count_tuple_trees_enumerated},
    {AT_ALL_TUPLES_WITH_SIZE, all_tuples_with_size, build_ident_tuples, choose_ident_tuples, true,
     count_tuple_trees},
};

const size_t MACRO_COUNT = sizeof(MACROS) / sizeof(MACROS[0]);

namespace {

constexpr bool indexed_by_kind() {
  for (size_t i = 0; i < sizeof(MACROS) / sizeof(MACROS[0]); ++i) {
    if (MACROS[i].kind != i) return false;
  }
  return true;
}
static_assert(indexed_by_kind(), "row i of MACROS is the macro of ABI constant i");

}  // namespace

const Macro* find_macro(uint32_t kind) { return kind < MACRO_COUNT ? &MACROS[kind] : nullptr; }

uint64_t count_expansion_tokens(const AllTuples& record, const Macro& macro) {
  // For `all_tuples` with two prefixes over 1..=3 and no marker: tuple 4, overhead 4, arities 6,
  // list 3 * 5 = 15, invocations 6 * 5 + 3 * 4 = 42, and 9 for the trailing tuple, 66 in all. The
  // trailing tuple is charged even when there is none.
  const uint64_t tuple = macro.tuple_trees(record.idents.size());
  const uint64_t overhead = FRAME_TREES + (macro.passes_arity ? ARITY_TREES : 0) +
                                 (record.fake_variadic ? MAX_ATTRS_TREES : 0);

  // Arity n takes n tuples and n - 1 commas: below n * (tuple + 1).
  const uint64_t start = record.start;
  const uint64_t end = record.end;
  const uint64_t count = saturating_add(end - start, 1);
  // `ends` and `count` have opposite parity, so one of them halves exactly: 2..=5 gives 7 * (4 /
  // 2) = 14. A saturated sum no longer has a meaningful parity and is passed on as the maximum.
  const uint64_t ends = saturating_add(start, end);
  // sum of start..=end = (start + end) * count / 2, halving the even factor.
  const uint64_t arities = ends == UINT64_MAX ? UINT64_MAX
                                : ends % 2 == 0   ? saturating_mul(ends / 2, count)
                                                  : saturating_mul(ends, count / 2);
  // The identifier tuple list costs its `end` entries too, even where few
  // arities use them (one arity far from zero).
  const uint64_t list = saturating_mul(end, tuple + 1);
  const uint64_t invocations =
      saturating_add(saturating_mul(arities, tuple + 1), saturating_mul(count, overhead));
  // The trailing 1-tuple of a fake-variadic invocation.
  return saturating_add(saturating_add(invocations, list), tuple + 1 + overhead);
}

uint64_t count_ident_bytes(const AllTuples& record) {
  // Prefixes `P` and `p` with `end` 12 give 2 * 14 digit bytes plus 12 + 12 prefix bytes, 52 in
  // total.
  uint64_t bytes = saturating_mul(record.idents.size(), count_index_digits(record.end));
  for (const TokenTree& prefix : record.idents) {
    bytes = saturating_add(bytes, saturating_mul(prefix.text.size, record.end));
  }
  return bytes;
}

Result<TokenStream, Stop> expand(Arena& arena, const Macro& macro, const Input& input) {
  const Result<AllTuples, TokenStream> parsed = parse_all_tuples(arena, input);
  if (!parsed.ok()) return parsed.error();
  const AllTuples& record = parsed.value();

  if (count_expansion_tokens(record, macro) > MAX_EXPANSION_TOKENS) {
    return too_large(arena, record, MAX_EXPANSION_TOKENS, "tokens");
  }
  if (count_ident_bytes(record) > MAX_IDENT_BYTES) {
    return too_large(arena, record, MAX_IDENT_BYTES, "bytes of identifiers");
  }

  const Result<IdentTupleList, Stop> list = macro.build(arena, record);
  if (!list.ok()) return list.error();

  // The frame of every arity, and of the trailing 1-tuple.
  TokenStream output;
  // One frame per arity plus one for the trailing 1-tuple, hence + 2. The token limit has already
  // capped `end` at 2^24, since the list alone costs at least `end` trees, so the product stays
  // small.
  if (!output.pieces.reserve(arena, FRAME_TREES * (record.end - record.start + 2))) {
    return out_of_memory();
  }
  const CallAttrs call_attrs = build_attrs(arena, record);
  for (const Arity n : make_invocation_range(record)) {
    const Result<bool, Stop> one =
        invocation(arena, macro, record, list.value(), call_attrs, n, output);
    if (!one.ok()) return one.error();
  }
  // The pushes in the loop do not check for a failed allocation one by one, so the arena is asked
  // once before the output is handed on.
  if (arena.failed()) return out_of_memory();
  return output;
}

}  // namespace all_tuples
