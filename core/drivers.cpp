#include "drivers.hpp"

#include "support/messages.hpp"

namespace all_tuples {

InvocationRange make_invocation_range(const AllTuples& record) {
  return InvocationRange{record.start, record.end, record.fake_variadic && record.start > 1};
}

const Macro* find_macro(Str name) {
  for (const Macro& macro : MACROS) {
    if (macro.name == name) return &macro;
  }
  return nullptr;
}

namespace {

uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

uint64_t saturating_mul(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// `name ! ( ... ) ;`
constexpr uint64_t FRAME_TREES = 4;
// `Nusize ,`
constexpr uint64_t ARITY_TREES = 2;
// `StemN ,`
constexpr uint64_t NAME_TREES = 2;

// The digits of all indices below `end`.
uint64_t count_index_digits(uint64_t end) {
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

// The error of a call beyond one of the size limits, at `end`.
UserError too_large(Arena& arena, const AllTuples& record, Str message, uint64_t limit) {
  return UserError{record.end_span, fill(arena, message, {limit})};
}

// `name ! ( [StemN ,] [Nusize ,] attrs... args... ) ;`, appended to `output`, whose
// frames are reserved: the argument list is shared, so the frame and the
// content are most of what one arity costs.
void push_invocation(Call& call, const Macro& macro, const AllTuples& record, const IdentTupleList& list,
                     const CallAttrs& call_attrs, Arity n, TokenStream& output) {
  Arena& arena = call.arena;
  TokenStream args = choose_ident_tuples(call, record, list, n);
  const View<Piece> attributes = attrs(call_attrs, n);
  TokenStream content;
  if (!macro.named && !macro.passes_arity && attributes.empty()) {
    content = static_cast<TokenStream&&>(args);
  } else {
    content.pieces.reserve(arena, (macro.named ? NAME_TREES : 0) + (macro.passes_arity ? ARITY_TREES : 0) +
                                      attributes.size + args.pieces.size());
    if (macro.named) {
      content.push(arena, form_ident(arena, record.stem.text(), n));
      content.push(arena, make_punct(','));
    }
    if (macro.passes_arity) {
      content.push(arena, usize_suffixed(n));
      content.push(arena, make_punct(','));
    }
    content.append(arena, attributes);
    content.append(arena, args.pieces.view());
  }
  output.push(arena, copy_ident(record.macro_ident));
  output.push(arena, make_punct('!'));
  output.push(arena, make_group(call, AT_PARENTHESIS, content));
  output.push(arena, make_punct(';'));
}

}  // namespace

uint64_t count_expansion_tokens(const AllTuples& record, const Macro& macro) {
  const uint64_t prefixes = record.idents.size();
  const uint64_t tuple = count_tuple_trees(prefixes, macro.shape);
  const uint64_t overhead = FRAME_TREES + (macro.named ? NAME_TREES : 0) + (macro.passes_arity ? ARITY_TREES : 0) +
                            (record.fake_variadic ? MAX_ATTRS_TREES : 0);

  // Arity n takes n tuples and n - 1 commas: below n * (tuple + 1).
  const uint64_t start = record.start;
  const uint64_t end = record.end;
  const uint64_t count = saturating_add(end - start, 1);
  const uint64_t ends = saturating_add(start, end);
  // sum of start..=end = (start + end) * count / 2, halving the even factor.
  const uint64_t arities = ends == UINT64_MAX ? UINT64_MAX
                           : ends % 2 == 0   ? saturating_mul(ends / 2, count)
                                             : saturating_mul(ends, count / 2);
  // The identifier tuple list costs its `end` entries too, even where few
  // arities use them (one arity far from zero).
  const uint64_t list = saturating_mul(end, tuple + 1);
  const uint64_t invocations = saturating_add(saturating_mul(arities, tuple + 1), saturating_mul(count, overhead));
  // The trailing 1-tuple of a fake-variadic invocation.
  return saturating_add(saturating_add(invocations, list), tuple + 1 + overhead);
}

uint64_t count_ident_bytes(const AllTuples& record) {
  uint64_t bytes = saturating_mul(record.idents.size(), count_index_digits(record.end));
  for (const InputToken prefix : record.idents) {
    bytes = saturating_add(bytes, saturating_mul(prefix.text().size, record.end));
  }
  if (record.stem) {
    // The arities start..=end, then the trailing 1 of a fake-variadic call.
    const uint64_t arities = saturating_add(record.end - record.start, 1);
    const uint64_t digits = count_index_digits(saturating_add(record.end, 1)) - count_index_digits(record.start);
    bytes = saturating_add(bytes, saturating_add(saturating_mul(record.stem.text().size, arities), digits));
    if (make_invocation_range(record).trailing_one) bytes = saturating_add(bytes, record.stem.text().size + 1);
  }
  return bytes;
}

TokenStream error_stream(Call& call, const UserError& error) {
  Arena& arena = call.arena;
  TokenStream output;
  // A message too long for a piece, which only a giant input literal gives.
  if (error.message.size > Piece::MAX_TEXT) {
    arena.stop(OUT_OF_MEMORY);
    return output;
  }
  TokenStream message;
  message.push(arena, string_literal(error.message));
  output.pieces.reserve(arena, 4);
  output.push(arena, make_ident("compile_error", error.span));
  output.push(arena, make_punct('!', error.span));
  output.push(arena, make_group(call, AT_PARENTHESIS, message, error.span));
  output.push(arena, make_punct(';', error.span));
  return output;
}

TokenStream expand(Call& call, const Macro& macro, const Input& input) {
  Arena& arena = call.arena;
  const Result<AllTuples, UserError> parsed = parse_all_tuples(arena, input, macro.named);
  if (!parsed.ok()) return error_stream(call, parsed.error());
  const AllTuples& record = parsed.value();
  if (count_expansion_tokens(record, macro) > MAX_EXPANSION_TOKENS) {
    return error_stream(call, too_large(arena, record, END_TOO_MANY_TOKENS, MAX_EXPANSION_TOKENS));
  }
  if (count_ident_bytes(record) > MAX_IDENT_BYTES) {
    return error_stream(call, too_large(arena, record, END_TOO_MANY_IDENT_BYTES, MAX_IDENT_BYTES));
  }

  const IdentTupleList list = build_ident_tuples(call, record, macro.shape);
  // The frame of every arity, and of the trailing 1-tuple.
  TokenStream output;
  output.pieces.reserve(arena, FRAME_TREES * (record.end - record.start + 2));
  const CallAttrs call_attrs = build_attrs(call, record);
  const InvocationRange range = make_invocation_range(record);
  // Compared before the step, so that an `end` of SIZE_MAX does not wrap around.
  for (Arity n = range.start; !arena.stopped(); ++n) {
    push_invocation(call, macro, record, list, call_attrs, n, output);
    if (n == range.end) break;
  }
  if (range.trailing_one && !arena.stopped()) push_invocation(call, macro, record, list, call_attrs, 1, output);
  return output;
}

}  // namespace all_tuples
