// The documentation attributes of a `#[doc(fake_variadic)]` invocation: the
// 1-tuple impl stands for all arities, the longer ones are hidden.
#ifndef ALL_TUPLES_GENERATION_ATTRS_HPP
#define ALL_TUPLES_GENERATION_ATTRS_HPP

#include <string>

#include "reading/record.hpp"

namespace all_tuples {

// "This trait is implemented for tuples down to 1 up to 15 items long."
std::string documentation_sentence(Arity start, Arity end);

// The attributes that the invocation of arity n carries; empty without the marker.
TokenStream attrs(const AllTuples& record, Arity n);

}  // namespace all_tuples

#endif  // ALL_TUPLES_GENERATION_ATTRS_HPP
