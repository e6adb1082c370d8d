// The documentation attributes of a `#[doc(fake_variadic)]` invocation: the
// 1-tuple impl stands for all arities, the longer ones are hidden.
#ifndef ALL_TUPLES_GENERATION_ATTRS_HPP
#define ALL_TUPLES_GENERATION_ATTRS_HPP

#include "reading/record.hpp"

namespace all_tuples {

// "This trait is implemented for tuples down to 1 up to 15 items long."
Str documentation_sentence(Arena& arena, Arity start, Arity end);

// The attributes that the invocation of arity n carries; empty without the marker.
TokenStream attrs(Arena& arena, const AllTuples& record, Arity n);

}  // namespace all_tuples

#endif  // ALL_TUPLES_GENERATION_ATTRS_HPP
