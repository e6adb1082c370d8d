// The identifier tuples handed to the inner macro: `P3` or `(P3, p3)` or
// `(3, P3, p3)` for index 3, and the argument list of each arity.
#ifndef ALL_TUPLES_GENERATION_IDENT_TUPLES_HPP
#define ALL_TUPLES_GENERATION_IDENT_TUPLES_HPP

#include "support/c_library.hpp"

#include "reading/record.hpp"
#include "support/stop.hpp"

namespace all_tuples {

// The identifier tuples of one call, built once and only read afterwards.
struct IdentTupleList {
  // The identifier tuples below `first_shared` joined by commas, flat; each
  // tuple is one tree, or none for a plain call without prefixes. Their
  // entries and the argument lists up to `first_shared` are views of it; each
  // later tuple is held by the argument list that adds it. No tree is held twice.
  TokenStream joined;
  size_t count = 0;
  bool empty_tuples = false;
  // argument_lists[n - first_shared]: the argument list of arity n for the arities
  // `start..=end`, each built on the one before, so that every arity shares
  // the tokens of the shorter ones. The first is a view of `joined`: a chain
  // below `start` would make the host copy trees for arities that are never emitted.
  Vec<const TokenStream*> argument_lists;
  size_t first_shared = 0;

  // The identifier tuple of index i < count.
  TokenStream entry(size_t i) const;
  // Entries 0..n joined by commas, for n <= count.
  TokenStream head(Arity n) const;
};

// The prefix's text followed by the decimal index, lexed as one identifier.
Result<TokenTree, Stop> form_ident(Arena& arena, const TokenTree& prefix, size_t index);

// One plain tuple: nothing, the identifier alone, or a parenthesised list.
TokenStream to_ident_tuple(Arena& arena, const Vec<TokenTree>& identifiers, size_t count);

// One enumerated tuple: `(index, identifiers...)`.
TokenStream to_ident_tuple_enumerated(Arena& arena, const Vec<TokenTree>& identifiers, Arity index);

// The trees of one tuple of `to_ident_tuple` or `to_ident_tuple_enumerated`
// for `prefixes` identifiers, a group counting as one tree plus its content.
uint64_t count_tuple_trees(uint64_t prefixes);
uint64_t count_tuple_trees_enumerated(uint64_t prefixes);

Result<IdentTupleList, Stop> build_ident_tuples(Arena& arena, const AllTuples& record);
Result<IdentTupleList, Stop> build_ident_tuples_enumerated(Arena& arena, const AllTuples& record);

// The argument list of arity n: the first n tuples, comma-separated.
Result<TokenStream, Stop> choose_ident_tuples(Arena& arena, const AllTuples& record,
                                              const IdentTupleList& list, Arity n);
Result<TokenStream, Stop> choose_ident_tuples_enumerated(Arena& arena, const AllTuples& record,
                                                         const IdentTupleList& list, Arity n);

}  // namespace all_tuples

#endif  // ALL_TUPLES_GENERATION_IDENT_TUPLES_HPP
