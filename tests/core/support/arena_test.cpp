/*
 * Exercises arena memory and the growable array built on it: blocks are written full and read
 * back, arrays are grown, moved and made to fail. The calls that grow a `Vec` take the arena as an
 * argument, and a refusal shows in two places, the returned false and the arena's stop. A stop
 * outlasts the call that caused it, so each refusal case starts from a fresh arena. Tests that
 * expect success check `stopped()` besides the returned values.
 */
#include "support/arena.hpp"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "host/fixture.hpp"

namespace all_tuples {
namespace {

using fixture::str;

// Size 0 must give a non-null, aligned block too, as the loop asks the same of each size.
TEST(Arena, HandsOutAlignedBlocksThatDoNotOverlap) {
  // Around the first chunk, past the largest chunk, and small ones between
  // large ones, which get chunks of their own.
  const std::size_t sizes[] = {0,    1,    3,         16,   17,      4095, 4096, 4097, 40,
                               65536, 8,   1u << 20,  24,   5000000, 1,    100000, 2};
  Arena arena;
  std::vector<unsigned char*> blocks;
  std::size_t requested = 0;
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    void* block = arena.allocate(sizes[i]);
    ASSERT_NE(block, nullptr) << sizes[i];
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u) << sizes[i];
    // Each block is filled with its own index, and the 17 indices (0 to 16) fit a byte. The bytes
    // are compared after the last block is written, so an overlap shows as a later index inside an
    // earlier block.
    std::memset(block, static_cast<int>(i), sizes[i]);
    blocks.push_back(static_cast<unsigned char*>(block));
    requested += sizes[i];
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    for (std::size_t b = 0; b < sizes[i]; ++b) {
      ASSERT_EQ(blocks[i][b], i) << "block " << i << " byte " << b;
    }
  }
  EXPECT_FALSE(arena.stopped());
  // At least the sum of the sizes: rounding and chunk overhead may add to it.
  EXPECT_GE(arena.allocated(), requested);
}

TEST(Vec, GrowthKeepsContents) {
  Arena arena;
  Vec<std::uint32_t> values;
  for (std::uint32_t i = 0; i < 100000; ++i) ASSERT_TRUE(values.push(arena, i));
  Vec<std::uint32_t> more;
  ASSERT_TRUE(more.reserve(arena, 3));
  // Three elements are reserved and 100000 appended, so the append itself has to grow the array.
  // The larger reserve further down must then keep all 100010 elements.
  ASSERT_TRUE(more.append(arena, values.view()));
  ASSERT_TRUE(more.append(arena, values.view().first(10)));
  ASSERT_TRUE(more.reserve(arena, 1000000));
  ASSERT_EQ(more.size(), 100010u);
  for (std::uint32_t i = 0; i < 100000; ++i) ASSERT_EQ(more[i], i);
  for (std::uint32_t i = 0; i < 10; ++i) ASSERT_EQ(more[100000 + i], i);
  EXPECT_FALSE(arena.stopped());
}

// A copy would share the elements, and writing through it would change the
// original: only moves and explicit views exist.
TEST(Vec, MovesAndLendsViewsButNeverCopies) {
  static_assert(!std::is_copy_constructible_v<Vec<std::uint32_t>>);
  static_assert(!std::is_copy_assignable_v<Vec<std::uint32_t>>);
  Arena arena;
  Vec<std::uint32_t> original;
  // Room for 16 lets the fourth element, pushed after both moves, fit without a reallocation. The
  // pointer comparison at the end relies on that.
  ASSERT_TRUE(original.reserve(arena, 16));
  for (std::uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(original.push(arena, i));
  const View<std::uint32_t> lent = original.view();
  // The cast does what `std::move` does: it makes an rvalue, which selects the move constructor.
  Vec<std::uint32_t> moved = static_cast<Vec<std::uint32_t>&&>(original);
  EXPECT_TRUE(original.empty());
  Vec<std::uint32_t> assigned;
  assigned = static_cast<Vec<std::uint32_t>&&>(moved);
  EXPECT_TRUE(moved.empty());
  // The emptied ones grow apart from the one that holds the elements.
  ASSERT_TRUE(original.push(arena, 100));
  ASSERT_TRUE(moved.push(arena, 200));
  ASSERT_TRUE(assigned.push(arena, 300));
  ASSERT_EQ(assigned.size(), 4u);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(assigned[i], i);
  EXPECT_EQ(assigned[3], 300u);
  ASSERT_EQ(original.size(), 1u);
  EXPECT_EQ(original[0], 100u);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0], 200u);
  ASSERT_EQ(lent.size, 3u);
  // Moving hands the storage on without copying it, so the view taken before both moves still
  // points at the elements. Its size stays 3, since a view does not follow later pushes.
  EXPECT_EQ(lent.data, assigned.view().data);
}

// With 8-byte elements, `SIZE_MAX / 8 + 1` of them take 2^64 bytes on a 64-bit target, which wraps
// to 0. `SIZE_MAX / 16` of them take just under half the address space: no wrap, but more than can
// be had. Appending `SIZE_MAX - 1` to 5 elements wraps the new size to 3, which would pass for a
// small one.
TEST(Vec, ARefusedGrowthStopsTheCallAndLeavesTheVecUnchanged) {
  struct Case {
    const char* name;
    bool (*grow)(Arena&, Vec<std::uint64_t>&);
  } cases[] = {
      {"reserve whose bytes overflow",
       [](Arena& a, Vec<std::uint64_t>& v) { return v.reserve(a, SIZE_MAX / 8 + 1); }},
      {"reserve the arena refuses",
       [](Arena& a, Vec<std::uint64_t>& v) { return v.reserve(a, SIZE_MAX / 16); }},
      {"append whose size overflows",
       [](Arena& a, Vec<std::uint64_t>& v) { return v.append(a, View<std::uint64_t>{v.view().data, SIZE_MAX - 1}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arena arena;
    Vec<std::uint64_t> values;
    for (std::uint64_t i = 0; i < 5; ++i) ASSERT_TRUE(values.push(arena, i * 7));
    const std::uint64_t* data = values.view().data;
    ASSERT_FALSE(arena.stopped());
    EXPECT_FALSE(c.grow(arena, values));
    EXPECT_TRUE(arena.stopped());
    EXPECT_EQ(arena.stop_reason(), "all-tuples: out of memory while expanding");
    // The same pointer, size and values: the old storage stays in use when the growth is refused.
    EXPECT_EQ(values.view().data, data);
    ASSERT_EQ(values.size(), 5u);
    for (std::uint64_t i = 0; i < 5; ++i) EXPECT_EQ(values[i], i * 7);
  }
  Arena arena;
  // Rounding this size up to the alignment would wrap to 0, so it has to be refused and not served
  // as a tiny block.
  EXPECT_EQ(arena.allocate(SIZE_MAX), nullptr);
  EXPECT_TRUE(arena.stopped());
}

// The first reason of a stop is the one the call reports, and a stopped call
// gets no more memory.
TEST(Arena, KeepsTheFirstStopAndRefusesMemoryOnceStopped) {
  Arena arena;
  ASSERT_NE(arena.allocate(8), nullptr);
  arena.stop("first");
  arena.stop("second");
  EXPECT_TRUE(arena.stopped());
  EXPECT_EQ(arena.stop_reason(), "first");
  EXPECT_EQ(arena.allocate(8), nullptr);
  EXPECT_EQ(arena.stop_reason(), "first");
}

}  // namespace
}  // namespace all_tuples
