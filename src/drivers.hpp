// The three macro drivers: read the invocation, then emit one inner-macro
// invocation per arity: `name ! ( [Nusize ,] attrs... args... ) ;`.
#ifndef ALL_TUPLES_DRIVERS_HPP
#define ALL_TUPLES_DRIVERS_HPP

#include <cstdint>

#include "generation/attrs.hpp"
#include "generation/ident_tuples.hpp"
#include "support/stop.hpp"

namespace all_tuples {

enum class MacroKind : std::uint32_t {
  AllTuples = AT_ALL_TUPLES,
  AllTuplesEnumerated = AT_ALL_TUPLES_ENUMERATED,
  AllTuplesWithSize = AT_ALL_TUPLES_WITH_SIZE,
};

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
constexpr std::uint64_t MAX_EXPANSION_TOKENS = std::uint64_t{1} << 24;

// An upper bound of the token trees that the expansion and the identifier
// tuple list hold, saturating at UINT64_MAX.
std::uint64_t count_expansion_tokens(const AllTuples& record, MacroKind kind);

Result<TokenStream, Stop> all_tuples(Arena& arena, const Input& input);
Result<TokenStream, Stop> all_tuples_enumerated(Arena& arena, const Input& input);
Result<TokenStream, Stop> all_tuples_with_size(Arena& arena, const Input& input);

// The driver of `kind`.
Result<TokenStream, Stop> expand(Arena& arena, MacroKind kind, const Input& input);

}  // namespace all_tuples

#endif  // ALL_TUPLES_DRIVERS_HPP
