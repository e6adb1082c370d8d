/*
 * Takes blocks and growing vectors from an arena and checks alignment, separation, kept contents
 * and refusal. The caller passes the arena to each push, append and reserve, and a refused growth
 * shows twice: in the false result and in the arena's failed mark. Elements are read back after
 * the growth, because a lost or shared buffer shows only in the contents.
 */
#include "support/arena.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

#include "support.hpp"

namespace all_tuples {
namespace {

using fixture::str;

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
    // Each block is filled with its own index, at most 16 and so within a byte. An overlapping
    // later block would overwrite an earlier fill, so the bytes are read back only after the last
    // allocation.
    std::memset(block, static_cast<int>(i), sizes[i]);
    blocks.push_back(static_cast<unsigned char*>(block));
    requested += sizes[i];
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    for (std::size_t b = 0; b < sizes[i]; ++b) {
      ASSERT_EQ(blocks[i][b], i) << "block " << i << " byte " << b;
    }
  }
  EXPECT_FALSE(arena.failed());
  EXPECT_GE(arena.allocated(), requested);
}

TEST(Vec, GrowthKeepsContents) {
  Arena arena;
  Vec<std::uint32_t> values;
  for (std::uint32_t i = 0; i < 100000; ++i) ASSERT_TRUE(values.push(arena, i));
  Vec<std::uint32_t> more;
  // Room for three is far below the 100000 elements appended next, so the append has to grow the
  // vector itself; the later reserve then has to carry 100010 elements over.
  ASSERT_TRUE(more.reserve(arena, 3));
  ASSERT_TRUE(more.append(arena, values));
  ASSERT_TRUE(more.append(arena, values.data(), 10));
  ASSERT_TRUE(more.reserve(arena, 1000000));
  ASSERT_EQ(more.size(), 100010u);
  for (std::uint32_t i = 0; i < 100000; ++i) ASSERT_EQ(more[i], i);
  for (std::uint32_t i = 0; i < 10; ++i) ASSERT_EQ(more[100000 + i], i);
  EXPECT_FALSE(arena.failed());
}

TEST(Vec, ACopyAndItsOriginalGrowApart) {
  Arena arena;
  Vec<std::uint32_t> original;
  // Sixteen places with three used leave room to spare, so the push to the original needs no
  // growth that would hide a shared buffer.
  ASSERT_TRUE(original.reserve(arena, 16));
  for (std::uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(original.push(arena, i));
  Vec<std::uint32_t> copy = original;
  Vec<std::uint32_t> assigned;
  assigned = original;
  // All three would write their next element to the same spare slot if they shared it.
  ASSERT_TRUE(copy.push(arena, 100));
  ASSERT_TRUE(assigned.push(arena, 200));
  ASSERT_TRUE(original.push(arena, 300));
  const Vec<std::uint32_t>* vecs[] = {&copy, &assigned, &original};
  const std::uint32_t last[] = {100, 200, 300};
  for (std::size_t v = 0; v < 3; ++v) {
    ASSERT_EQ(vecs[v]->size(), 4u);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ((*vecs[v])[i], i);
    EXPECT_EQ((*vecs[v])[3], last[v]);
  }
}

TEST(Vec, ARefusedGrowthMarksTheArenaAndLeavesTheVecUnchanged) {
  // With 64-bit words, SIZE_MAX / 8 + 1 elements are 2^61, whose size in bytes wraps to 0.
  // SIZE_MAX / 16 elements stay just under 2^63 bytes, so the refusal is left to the arena.
  // SIZE_MAX - 1 elements on top of the 5 held wrap to a size of 3. Unchecked, the first and last
  // would pass for small requests.
  struct Case {
    const char* name;
    bool (*grow)(Arena&, Vec<std::uint64_t>&);
  } cases[] = {
      {"reserve whose bytes overflow",
       [](Arena& a, Vec<std::uint64_t>& v) { return v.reserve(a, SIZE_MAX / 8 + 1); }},
      {"reserve the arena refuses",
       [](Arena& a, Vec<std::uint64_t>& v) { return v.reserve(a, SIZE_MAX / 16); }},
      {"append whose size overflows",
       [](Arena& a, Vec<std::uint64_t>& v) { return v.append(a, v.data(), SIZE_MAX - 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arena arena;
    Vec<std::uint64_t> values;
    for (std::uint64_t i = 0; i < 5; ++i) ASSERT_TRUE(values.push(arena, i * 7));
    const std::uint64_t* data = values.data();
    ASSERT_FALSE(arena.failed());
    EXPECT_FALSE(c.grow(arena, values));
    EXPECT_TRUE(arena.failed());
    EXPECT_EQ(values.data(), data);
    ASSERT_EQ(values.size(), 5u);
    for (std::uint64_t i = 0; i < 5; ++i) EXPECT_EQ(values[i], i * 7);
  }
  // A fresh arena, so that the failed mark can come from this one allocation alone.
  Arena arena;
  EXPECT_EQ(arena.allocate(SIZE_MAX), nullptr);
  EXPECT_TRUE(arena.failed());
}

}  // namespace
}  // namespace all_tuples
