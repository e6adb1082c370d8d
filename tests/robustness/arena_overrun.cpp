// The arena poisons what it has not handed out and what its arrays outgrew,
// so that AddressSanitizer sees overruns inside its chunks.
#include <gtest/gtest.h>

#include "support/arena.hpp"

namespace {

using all_tuples::Arena;
using all_tuples::Vec;
using all_tuples::View;

TEST(ArenaOverrun, AWriteOnePastAnAllocationIsReported) {
  EXPECT_DEATH(
      {
        Arena arena;
        volatile char* block = static_cast<char*>(arena.allocate(10));
        // More from the same chunk: the byte past the block lies inside it.
        arena.allocate(64);
        block[10] = 1;
      },
      "ERROR: AddressSanitizer: [a-z-]+ on address");
}

TEST(ArenaOverrun, AReadThroughAViewOfAnOutgrownArrayIsReported) {
  EXPECT_DEATH(
      {
        Arena arena;
        Vec<int> values;
        values.push(arena, 1);
        const View<int> stale = values.view();
        for (int i = 0; i < 100; ++i) values.push(arena, i);
        volatile int first = stale.data[0];
        (void)first;
      },
      "use-after-poison");
}

TEST(ArenaOverrun, WhatWasHandedOutStaysUsable) {
  Arena arena;
  for (std::size_t bytes : {1, 7, 16, 100, 5000, 70000}) {
    char* block = static_cast<char*>(arena.allocate(bytes));
    ASSERT_NE(block, nullptr);
    for (std::size_t i = 0; i < bytes; ++i) block[i] = static_cast<char>(i);
  }
}

}  // namespace
