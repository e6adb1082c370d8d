// The answer of one call: its streams in the boundary's layout (abi.h).
#ifndef ALL_TUPLES_TOKENS_ENCODE_HPP
#define ALL_TUPLES_TOKENS_ENCODE_HPP

#include "support/c_library.hpp"
#include "tokens/tokens.hpp"

namespace all_tuples {

// The items and text of an answer, and the id of its output stream.
struct Encoded {
  Vec<at_output_item> items;
  Vec<char> text;
  uint64_t stream_count = 0;
  uint64_t root = 0;
};

// The call's shared streams in the order they were shared, then `output`
// (unless it is one splice, which stands for the stream it splices), in one
// pass. The items and text come from `answer`, sized before they are
// written, so that the call's own memory can go before the host rebuilds the
// answer. Incomplete when `answer` is stopped.
Encoded encode(Call& call, Arena& answer, const TokenStream& output);

}  // namespace all_tuples

#endif  // ALL_TUPLES_TOKENS_ENCODE_HPP
