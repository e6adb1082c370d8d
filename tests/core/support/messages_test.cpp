/*
 * Checks how message templates are filled: each `$name` is replaced by the next hole, which is
 * either text or an unsigned number written in decimal. The table covers the syntax, and the later
 * tests fill real templates and try a stopped arena. Results are built in the arena passed in, so
 * running out of memory shows there and not in the returned text.
 */
#include "support/messages.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "host/fixture.hpp"
#include "support/arena.hpp"

namespace all_tuples {
namespace {

using fixture::str;

// Holes are matched by position, not by name: `$first, $second }` with "1" and "2" gives `1, 2 }`.
// In `$some_name9` the digit ends the name, so the 9 stays as text after the filled hole.
TEST(Fill, FillsEachHoleInOrderAndKeepsTheRest) {
  struct Case {
    const char* message;
    std::vector<Hole> holes;
    std::string expected;
  } cases[] = {
      {"no holes", {}, "no holes"},
      {"", {}, ""},
      {"$only", {Str("x")}, "x"},
      {"at the end: $text", {Str("x")}, "at the end: x"},
      {"`$text`", {Str("a b")}, "`a b`"},
      {"$a$b", {Str("1"), Str("2")}, "12"},
      {"$first, $second }", {Str("1"), Str("2")}, "1, 2 }"},
      {"$n items", {std::uint64_t{0}}, "0 items"},
      {"more than $limit", {UINT64_MAX}, "more than 18446744073709551615"},
      {"arity $arity of $count", {std::uint64_t{7}, std::uint64_t{10}}, "arity 7 of 10"},
      // A hole's name is lowercase letters and underscores; what fills it is not read again.
      {"$some_name9", {Str("x")}, "x9"},
      {"got \"$text\"", {Str("$text")}, "got \"$text\""},
      {"$text", {Str("")}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Arena arena;
    // The holes go in as pointer and count, which also covers the empty list; the tests below use
    // the braced form.
    EXPECT_EQ(str(fill(arena, c.message, c.holes.data(), c.holes.size())), c.expected);
    EXPECT_FALSE(arena.stopped());
  }
}

// The texts with holes come out whole once filled.
TEST(Fill, FillsTheTablesTexts) {
  Arena arena;
  EXPECT_EQ(fill(arena, LINE_COLUMN, {std::uint64_t{3}, std::uint64_t{14}}),
            "LineColumn { line: 3, column: 14 }");
  EXPECT_EQ(fill(arena, STOP_NOT_AN_IDENT, {Str("1x")}), "Not a valid identifier: `1x`");
  // Holes can be message texts themselves: the expectation and its cause are put into the outer
  // sentence as they stand.
  EXPECT_EQ(fill(arena, PARSER_FAILED_AT_END, {EXPECTED_INT_LITERAL, INTEGER_EMPTY}),
            "Parser failed: expected integer literal, because cannot parse integer from empty string, "
            "found None at None");
  EXPECT_FALSE(arena.stopped());
}

TEST(Fill, AStoppedArenaGivesAShortTextAndKeepsItsReason) {
  Arena arena;
  arena.stop("first");
  // Both numbers are supplied, yet the result is empty and not half filled, and the first reason
  // survives.
  EXPECT_EQ(fill(arena, STOP_ARITY_OUT_OF_RANGE, {std::uint64_t{4}, std::uint64_t{3}}), "");
  EXPECT_EQ(arena.stop_reason(), "first");
}

}  // namespace
}  // namespace all_tuples
