// The macro drivers: read the invocation, then emit one inner-macro
// invocation per arity: `name ! ( [Nusize ,] attrs... args... ) ;`. The table
// of the macros is the one place that says what sets them apart.
#ifndef ALL_TUPLES_DRIVERS_HPP
#define ALL_TUPLES_DRIVERS_HPP

#include "support/c_library.hpp"

#include "generation/attrs.hpp"
#include "generation/ident_tuples.hpp"
#include "support/stop.hpp"

namespace all_tuples {

// The arities of one call: `start..=end` ascending, then 1 for a fake-variadic
// invocation whose range leaves it out. Walked lazily, without wrap-around.
class InvocationRange {
 public:
  class Iterator {
   public:
    Arity operator*() const { return current_; }
    Iterator& operator++();
    bool operator!=(const Iterator& other) const { return phase_ != other.phase_ || current_ != other.current_; }

   private:
    friend class InvocationRange;
    enum class Phase { Range, TrailingOne, Done };
    Iterator(const InvocationRange* range, Phase phase, Arity current)
        : range_(range), phase_(phase), current_(current) {}
    const InvocationRange* range_;
    Phase phase_;
    Arity current_;
  };

  InvocationRange(Arity start, Arity end, bool trailing_one)
      : start_(start), end_(end), trailing_one_(trailing_one) {}
  Iterator begin() const { return Iterator(this, Iterator::Phase::Range, start_); }
  Iterator end() const { return Iterator(this, Iterator::Phase::Done, 0); }

 private:
  Arity start_;
  Arity end_;
  bool trailing_one_;
};

InvocationRange make_invocation_range(const AllTuples& record);

// The largest expansion, in token trees, that a call may produce.
constexpr uint64_t MAX_EXPANSION_TOKENS = uint64_t{1} << 24;

// One macro: the driver of its name, and what sets its expansion apart.
struct Macro {
  uint32_t kind;  // its ABI constant, AT_ALL_TUPLES ...
  Result<TokenStream, Stop> (*driver)(Arena& arena, const Input& input);
  Result<IdentTupleList, Stop> (*build)(Arena& arena, const AllTuples& record);
  Result<TokenStream, Stop> (*choose)(Arena& arena, const AllTuples& record,
                                      const IdentTupleList& list, Arity n);
  bool passes_arity;  // each invocation starts with `Nusize ,`
  // The trees of one identifier tuple of `prefixes` identifiers.
  uint64_t (*tuple_trees)(uint64_t prefixes);
};

// The macros, row i for ABI constant i.
extern const Macro MACROS[];
extern const size_t MACRO_COUNT;

// The row of ABI constant `kind`, or null for an unknown one.
const Macro* find_macro(uint32_t kind);

// An upper bound of the token trees that the expansion and the identifier
// tuple list hold, saturating at UINT64_MAX.
uint64_t count_expansion_tokens(const AllTuples& record, const Macro& macro);

// The most bytes of formed identifiers (`P0`, `p1`, ...) that a call may hold.
constexpr uint64_t MAX_IDENT_BYTES = uint64_t{1} << 27;

// The bytes of the identifiers that the identifier tuple list forms: each
// prefix once per index below `end`, with the index's digits; saturating.
uint64_t count_ident_bytes(const AllTuples& record);

// What every driver runs, with its own row.
Result<TokenStream, Stop> expand(Arena& arena, const Macro& macro, const Input& input);

}  // namespace all_tuples

#endif  // ALL_TUPLES_DRIVERS_HPP
