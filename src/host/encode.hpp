// Turns an output token stream into the stream definitions of the boundary.
#ifndef ALL_TUPLES_HOST_ENCODE_HPP
#define ALL_TUPLES_HOST_ENCODE_HPP

#include "support/c_library.hpp"

#include "host/tokens.hpp"

namespace all_tuples {

// The output of one call in the boundary's layout.
struct Encoded {
  Vec<at_v3_output_item> items;
  Vec<char> text;
  uint64_t stream_count = 0;
  uint64_t root = 0;
};

// Every stream reachable from `output` is defined once, after the streams it
// refers to; a stream that is one splice and nothing else is its target. The
// answer's items and text come from `answer`, so that the expansion's memory
// can go before the host rebuilds the answer; the bookkeeping is the
// encoder's own and gone when it returns. Incomplete when either arena is
// exhausted; `work` is marked when the bookkeeping is.
Encoded encode(Arena& work, Arena& answer, const TokenStream& output);

}  // namespace all_tuples

#endif  // ALL_TUPLES_HOST_ENCODE_HPP
