// The abnormal end of a call, which the host turns into a panic.
#ifndef ALL_TUPLES_SUPPORT_STOP_HPP
#define ALL_TUPLES_SUPPORT_STOP_HPP

#include "support/str.hpp"

namespace all_tuples {

// A call that ends abnormally: the host turns the message into a panic.
struct Stop {
  Str message;
};

// The stop of a call whose arena ran out.
inline Stop out_of_memory() { return Stop{"all-tuples: out of memory while expanding"}; }

}  // namespace all_tuples

#endif  // ALL_TUPLES_SUPPORT_STOP_HPP
