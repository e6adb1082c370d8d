// The core's assertion on its own invariants: on in the test, fuzz and
// sanitizer builds (ALL_TUPLES_CHECKS), off in the crate's build.
#ifndef ALL_TUPLES_SUPPORT_CHECK_HPP
#define ALL_TUPLES_SUPPORT_CHECK_HPP

#ifdef ALL_TUPLES_CHECKS
#include <stdio.h>
#include <stdlib.h>

namespace all_tuples {

// A broken invariant is a fault in the core: it is reported and the process ends.
[[noreturn]] inline void assertion_failed(const char* condition, const char* file, int line) {
  (void)fprintf(stderr, "all-tuples: assertion failed: %s (%s:%d)\n", condition, file, line);
  abort();
}

}  // namespace all_tuples

#define AT_ASSERT(condition) \
  ((condition) ? (void)0 : ::all_tuples::assertion_failed(#condition, __FILE__, __LINE__))
#else
// Not evaluated, but its names count as used.
#define AT_ASSERT(condition) ((void)sizeof(condition))
#endif

#endif  // ALL_TUPLES_SUPPORT_CHECK_HPP
