/*
 * Checks that `Text` joins strings, characters and decimals up to the 64-bit maximum in arena
 * memory, and that `copy` duplicates a string there.
 */
#include "support/text.hpp"

#include <cstdint>

#include "host/fixture.hpp"

namespace all_tuples {
namespace {

using fixture::str;

TEST(Text, WritesTextsCharactersAndDecimals) {
  Arena arena;
  Text text(arena);
  text << "n=" << Decimal{0} << ' ' << Str("max=") << Decimal{UINT64_MAX} << ',' << Decimal{10};
  EXPECT_EQ(str(text.str()), "n=0 max=18446744073709551615,10");
  EXPECT_EQ(str(Text(arena).str()), "");

  const char source[] = "abc";
  // A different address shows that the characters were duplicated and not merely viewed.
  const Str copied = copy(arena, Str(source, 3));
  EXPECT_NE(copied.data, source);
  EXPECT_EQ(str(copied), "abc");
  EXPECT_EQ(copy(arena, Str()).size, 0u);
  EXPECT_FALSE(arena.stopped());
}

}  // namespace
}  // namespace all_tuples
