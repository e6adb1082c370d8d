// The macro drivers: read the invocation, then emit one inner-macro
// invocation per arity: `name ! ( [StemN ,] [Nusize ,] attrs... args... ) ;`. The table
// of the macros is the one place that says what sets them apart.
#ifndef ALL_TUPLES_DRIVERS_HPP
#define ALL_TUPLES_DRIVERS_HPP

#include "support/c_library.hpp"

#include "generation/attrs.hpp"
#include "generation/ident_tuples.hpp"

namespace all_tuples {

// The arities of one call: `start..=end` ascending, then 1 when
// `trailing_one` (a fake-variadic invocation whose range leaves it out).
struct InvocationRange {
  Arity start;
  Arity end;
  bool trailing_one;
};

// The arity sequence of `record`.
InvocationRange make_invocation_range(const AllTuples& record);

// The largest expansion, in token trees, that a call may produce.
constexpr uint64_t MAX_EXPANSION_TOKENS = uint64_t{1} << 24;

// The most bytes of formed identifiers (`P0`, `p1`, ...) that a call may hold.
constexpr uint64_t MAX_IDENT_BYTES = uint64_t{1} << 27;

// One macro: the name it is registered under, the shape of its identifier
// tuples, whether each invocation starts with its arity as `Nusize ,`, and
// whether it reads a stem and starts each invocation with the item's name,
// the stem followed by the arity's digits, as `StemN ,`.
struct Macro {
  Str name;
  TupleShape shape;
  bool passes_arity;
  bool named;
};

// The macros, in the order of their registration.
inline constexpr Macro MACROS[] = {
    {"all_tuples", TupleShape::Plain, false, false},
    {"all_tuples_enumerated", TupleShape::Enumerated, false, false},
    {"all_tuples_with_size", TupleShape::Plain, true, false},
    {"all_tuples_enumerated_with_size", TupleShape::Enumerated, true, false},
    {"all_tuples_named", TupleShape::Enumerated, true, true},
};

// The row named `name`, or null.
const Macro* find_macro(Str name);

// An upper bound of the token trees that the expansion and the identifier
// tuple list hold, saturating at UINT64_MAX.
uint64_t count_expansion_tokens(const AllTuples& record, const Macro& macro);

// The bytes of the identifiers that the call forms: each prefix once per
// index below `end`, with the index's digits, and the stem once per arity
// with the arity's digits; saturating.
uint64_t count_ident_bytes(const AllTuples& record);

// `compile_error ! ( "message" ) ;` at the error's span, its string literal at the call site.
TokenStream error_stream(Call& call, const UserError& error);

// The output of one invocation of `macro`: its expansion, or the error stream
// of its first user error. A stop leaves it incomplete.
TokenStream expand(Call& call, const Macro& macro, const Input& input);

}  // namespace all_tuples

#endif  // ALL_TUPLES_DRIVERS_HPP
