#include "reading/u128.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "host/fixture.hpp"

namespace all_tuples {
namespace {

// (high, low): 32-bit targets have no 128-bit integer type.
using Words = std::pair<std::uint64_t, std::uint64_t>;

// The texts the grammar never hands over whole, and the limbs' carries; the
// largest value and the one past it are read through the grammar's tests.
TEST(ParseDecimal, ReadsDigitsOnlyAndTheFirstFaultWins) {
  const std::string max = "340282366920938463463374607431768211455";
  struct Case {
    std::string text;
    Words value;        // unused when `error` is set
    const char* error;  // the standard parser's text
  } cases[] = {
      {"0", {0, 0}, nullptr},
      {"000", {0, 0}, nullptr},
      {"007", {0, 7}, nullptr},
      {"4294967295", {0, 0xffffffff}, nullptr},
      {"4294967296", {0, 0x100000000}, nullptr},
      // (2^64 - 1) * 10: the carry of both low limbs reaches the high word.
      {"184467440737095516150", {9, 0xfffffffffffffff6}, nullptr},
      {"", {}, "cannot parse integer from empty string"},
      {"+1", {}, "invalid digit found in string"},
      {"-0", {}, "invalid digit found in string"},
      {"1_000", {}, "invalid digit found in string"},
      {" 1", {}, "invalid digit found in string"},
      {"1 ", {}, "invalid digit found in string"},
      {max + "x", {}, "invalid digit found in string"},
      {max + "0x", {}, "number too large to fit in target type"},
      {"x" + max + "0", {}, "invalid digit found in string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    const Result<U128, Str> parsed = parse_decimal(Str(c.text.data(), c.text.size()));
    if (c.error == nullptr) {
      ASSERT_TRUE(parsed.ok()) << parsed.error();
      EXPECT_EQ(Words(parsed.value().high, parsed.value().low), c.value);
    } else {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
}

TEST(U128, FitsAnArityUpToTheMachineWord) {
  const std::uint64_t word = SIZE_MAX;
  struct Case {
    U128 value;
    bool fits;
  } cases[] = {
      {U128{0, 0}, true},
      {U128{0, word}, true},
      {U128{1, 0}, false},
      {U128{UINT64_MAX, word}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value.high) + ":" + std::to_string(c.value.low));
    Arity arity = 1;
    EXPECT_EQ(c.value.to_arity(arity), c.fits);
    if (c.fits) {
      EXPECT_EQ(arity, c.value.low);
    }
  }
  // Only a 32-bit word leaves values of the low word out.
  if (word < UINT64_MAX) {
    Arity arity = 0;
    EXPECT_FALSE((U128{0, word + 1}).to_arity(arity));
  }
}

}  // namespace
}  // namespace all_tuples
