// The validated invocation record, its checks, and the user errors that
// report the first failure.
#ifndef ALL_TUPLES_READING_RECORD_HPP
#define ALL_TUPLES_READING_RECORD_HPP

#include "reading/grammar.hpp"

namespace all_tuples {

// A checked invocation: `start <= end`, both machine words. Its tokens are
// those of the input, which outlives the call.
struct AllTuples {
  InputToken macro_ident;
  Arity start = 0;
  Arity end = 0;
  InputToken stem;  // the name of each arity's item, before its digits; none for most macros
  Vec<InputToken> idents;
  bool fake_variadic = false;
  Span end_span;  // where errors about the size of the expansion point
};

// A malformed invocation: the one message the user sees, at the offending token.
struct UserError {
  Span span;
  Str message;
};

// Reads and checks one invocation; `with_stem` for a macro that names an item per arity.
Result<AllTuples, UserError> parse_all_tuples(Arena& arena, const Input& input, bool with_stem = false);

// The error for `message` at the first token of `element`.
UserError span_error(const IntLiteral& element, Str message);

// The grammar failure as the user sees it.
UserError pretty_print_error(Arena& arena, const Failure& failure);

}  // namespace all_tuples

#endif  // ALL_TUPLES_READING_RECORD_HPP
