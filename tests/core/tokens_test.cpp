#include "host/tokens.hpp"

#include "support.hpp"

namespace all_tuples {
namespace {

using fixture::render;
using fixture::trees;

// The driver appends one small invocation at a time to its output.
TEST(TokenStream, AppendingSmallStreamsKeepsOrderAndGrowsGeometrically) {
  constexpr std::size_t APPENDS = 1000;
  Arena arena;
  std::vector<TokenStream> parts(APPENDS);
  for (TokenStream& part : parts) {
    ASSERT_TRUE(part.pieces.reserve(arena, 4));
    for (const char ch : {'a', 'b', 'c', 'd'}) ASSERT_TRUE(part.push(arena, make_punct(ch)));
  }
  TokenStream output;
  const std::size_t before = arena.allocated();
  for (const TokenStream& part : parts) ASSERT_TRUE(output.append(arena, part));
  const std::size_t bytes = arena.allocated() - before;
  const std::vector<TokenTree> all = trees(output);
  ASSERT_EQ(all.size(), 4 * APPENDS);
  EXPECT_EQ(render(all[4]), "a");
  EXPECT_EQ(render(all.back()), "d");
  // An exact reserve per append reallocates every time: about APPENDS / 2
  // times the final size, instead of about twice it.
  EXPECT_LT(bytes, 8 * all.size() * sizeof(Piece));
  EXPECT_FALSE(arena.failed());
}

}  // namespace
}  // namespace all_tuples
