#include "host/tokens.hpp"

#include "support.hpp"

namespace all_tuples {
namespace {

// The driver appends one small invocation at a time to its output.
TEST(TokenStream, AppendingSmallStreamsKeepsOrderAndGrowsGeometrically) {
  constexpr std::size_t APPENDS = 1000;
  std::vector<TokenStream> parts(APPENDS);
  for (TokenStream& part : parts) {
    part.reserve(4);
    for (const char ch : {'a', 'b', 'c', 'd'}) part.push(make_punct(ch));
  }
  TokenStream output;
  std::size_t bytes = 0;
  {
    const fixture::AllocationCounter counter;
    for (TokenStream& part : parts) output.append(std::move(part));
    bytes = counter.bytes();
  }
  const std::vector<TokenTree> trees = output.trees();
  ASSERT_EQ(trees.size(), 4 * APPENDS);
  EXPECT_EQ(render(trees[4]), "a");
  EXPECT_EQ(render(trees.back()), "d");
  // An exact reserve per append reallocates every time: about APPENDS / 2
  // times the final size, instead of about twice it.
  EXPECT_LT(bytes, 8 * trees.size() * sizeof(TokenStream::Piece));
}

}  // namespace
}  // namespace all_tuples
