// The documentation attributes of a `#[doc(fake_variadic)]` invocation: the
// 1-tuple impl stands for all arities, the longer ones are hidden.
#ifndef ALL_TUPLES_GENERATION_ATTRS_HPP
#define ALL_TUPLES_GENERATION_ATTRS_HPP

#include "support/c_library.hpp"

#include "reading/record.hpp"

namespace all_tuples {

// The sentence of `start..=end`, `start <= end`: "This trait is implemented
// for tuples down to 1 up to 15 items long."
Str documentation_sentence(Arena& arena, Arity start, Arity end);

// The attributes of every arity of one call, built once: the hidden arities
// share theirs, so that a long range holds and hands over one copy.
struct CallAttrs {
  TokenStream one;     // arity 1
  TokenStream hidden;  // every other arity but 0
};

// Empty attributes without the marker.
CallAttrs build_attrs(Call& call, const AllTuples& record);

// The attributes that the invocation of arity n carries.
View<Piece> attrs(const CallAttrs& call_attrs, Arity n);

// The most trees that `attrs` gives one invocation, a group counting as one
// tree plus its content: arity 1 within the range carries two attributes of
// `# [ cfg_attr ( any ( docsrs , docsrs_dep ) , doc ... ) ]`, 13 trees each.
constexpr uint64_t MAX_ATTRS_TREES = uint64_t{2} * 13;

}  // namespace all_tuples

#endif  // ALL_TUPLES_GENERATION_ATTRS_HPP
