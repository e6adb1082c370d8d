// The validated invocation record, its checks, and the error streams that
// report the first failure as one `compile_error!`.
#ifndef ALL_TUPLES_READING_RECORD_HPP
#define ALL_TUPLES_READING_RECORD_HPP

#include "reading/grammar.hpp"

namespace all_tuples {

// A checked invocation: `start <= end`, both machine words.
struct AllTuples {
  TokenTree macro_ident;
  Arity start = 0;
  Arity end = 0;
  Vec<TokenTree> idents;
  bool fake_variadic = false;
  Span end_span;  // where errors about the size of the expansion point
};

// Reads and checks one invocation; a malformed one gives its error stream.
Result<AllTuples, TokenStream> parse_all_tuples(Arena& arena, const Input& input);

// `compile_error!("message");` at `span`, its string literal at the call site.
TokenStream error_stream(Arena& arena, Span span, Str message);

// The error stream for `message` at the first token of `element`.
TokenStream span_error(Arena& arena, const IntLiteral& element, Str message);

// The error stream that reports a grammar failure.
TokenStream pretty_print_error(Arena& arena, const Failure& failure);

// An input identifier as an output token, with its text and span; the host
// emits the compiler's own token for it.
TokenTree to_ident(Arena& arena, InputToken token);

}  // namespace all_tuples

#endif  // ALL_TUPLES_READING_RECORD_HPP
