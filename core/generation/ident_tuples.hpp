// The identifier tuples handed to the inner macro: `P3` or `(P3, p3)` or
// `(3, P3, p3)` for index 3, and the argument list of each arity.
#ifndef ALL_TUPLES_GENERATION_IDENT_TUPLES_HPP
#define ALL_TUPLES_GENERATION_IDENT_TUPLES_HPP

#include "support/c_library.hpp"

#include "reading/record.hpp"

namespace all_tuples {

// What one identifier tuple is: the identifiers alone (one tree, or none
// without prefixes), or a parenthesised list with the index first. Each
// macro's row says which (`MACROS`), and every operation below takes it.
enum class TupleShape { Plain, Enumerated };

// The identifier tuples of one call, built once and only read afterwards.
struct IdentTupleList {
  Arity count = 0;  // the entries: one per index below `end`
  TupleShape shape = TupleShape::Plain;
  bool empty_tuples = false;  // plain tuples without prefixes: no trees
  // argument_lists[n - start]: the argument list of arity n for the arities
  // `start..=end`, each built on the one before, so that every arity shares
  // the tokens of the shorter ones. Each tuple from `start` on is held by the
  // argument list that adds it; no tree is held twice. The first holds the
  // tuples below `start` flat: a chain of lists below `start` would make the
  // host copy trees for arities that are never emitted.
  Vec<const SharedStream*> argument_lists;
  Arity start = 0;
};

// The prefix's text followed by the decimal index, lexed as one identifier;
// a text that does not lex stops the call.
Piece form_ident(Arena& arena, Str prefix, Arity index);

// The tuple of index 0 of the prefixes themselves, with their spans.
TokenStream to_ident_tuple(Call& call, View<InputToken> prefixes, TupleShape shape);

// The trees of one tuple for `prefixes` identifiers, a group counting as one
// tree plus its content.
uint64_t count_tuple_trees(uint64_t prefixes, TupleShape shape);

// The list of `record`'s tuples in `shape`, built once for all its arities.
IdentTupleList build_ident_tuples(Call& call, const AllTuples& record, TupleShape shape);

// The argument list of arity n: the first n tuples of the list's shape,
// comma-separated; beyond the list it stops the call.
TokenStream choose_ident_tuples(Call& call, const AllTuples& record, const IdentTupleList& list, Arity n);

}  // namespace all_tuples

#endif  // ALL_TUPLES_GENERATION_IDENT_TUPLES_HPP
