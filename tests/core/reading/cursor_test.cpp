/*
 * Checks how token trees are read from the flat input and how a failed read is described. A
 * `TokenCursor` walks one level, stepping over a group's content, which `content` opens as a level
 * of its own. `read_element` tries one grammar element at the cursor, and `Failure` turns a
 * message and the token found into text.
 */
#include "reading/cursor.hpp"

#include "reading/grammar.hpp"
#include "host/fixture.hpp"

namespace all_tuples {
namespace {

using fixture::Source;

// Takes the cursor by value, so the caller's stays where it was. The end must hold on a further
// look, too.
std::vector<std::size_t> walk(TokenCursor cursor) {
  std::vector<std::size_t> seen;
  while (const InputToken token = cursor.next()) seen.push_back(token.index);
  EXPECT_FALSE(cursor.peek());
  return seen;
}

// Indices count nested tokens as well, so after the group at 1 the next tree is 5.
TEST(TokenCursor, TakesTopLevelTreesWholeInSourceOrder) {
  // a=0 (=1 b=2 [=3 c=4 ,=5 «=6 1=7 "s"=8
  const Source source("a (b [c]) , «1» \"s\"");
  EXPECT_EQ(walk(TokenCursor(source.input())), (std::vector<std::size_t>{0, 1, 5, 6, 8}));
  EXPECT_EQ(walk(TokenCursor::content(source.token(1))), (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(walk(TokenCursor::content(source.token(3))), (std::vector<std::size_t>{4}));
  EXPECT_EQ(walk(TokenCursor::content(source.token(6))), (std::vector<std::size_t>{7}));
  EXPECT_EQ(walk(TokenCursor(Source("").input())), std::vector<std::size_t>{});
}

TEST(TokenCursor, CopiesReadOnIndependently) {
  const Source source("a b c");
  TokenCursor cursor(source.input());
  cursor.next();
  TokenCursor copy = cursor;
  copy.next();
  // The copy is now past `c`, while the original still stands at `b`.
  copy.next();
  EXPECT_FALSE(copy.peek());
  EXPECT_EQ(cursor.next().index, 1u);
}

// A failed read leaves the token for another attempt: `x` is refused as a comma, then read as an
// identifier.
TEST(ReadElement, MovesTheCursorOnlyOnSuccess) {
  Arena arena;
  const Source source("x , 5");
  TokenCursor cursor(source.input());
  EXPECT_FALSE(read_element<Comma>(arena, cursor).ok());
  EXPECT_EQ(cursor.peek().index, 0u);
  EXPECT_TRUE(read_element<Identifier>(arena, cursor).ok());
  EXPECT_EQ(cursor.peek().index, 1u);
  EXPECT_TRUE(read_element<Comma>(arena, cursor).ok());
  EXPECT_FALSE(read_element<Identifier>(arena, cursor).ok());
  EXPECT_EQ(cursor.peek().index, 2u);
}

TEST(Failure, DisplaysTheFacilityTexts) {
  Arena arena;
  const Source source("a\n    x");
  Failure found = Failure::unexpected("expected `,`", source.token(1));
  EXPECT_EQ(found.display(arena),
            "Unexpected token: expected `,`, found Ident { ident: \"x\" } at "
            "LineColumn { line: 2, column: 4 }");
  EXPECT_EQ(Failure::unexpected("expected identifier", InputToken{}).display(arena),
            "Unexpected token: expected identifier, found None at None");
  // The same failure with a reason keeps its message and token; only the wording around them
  // changes.
  found.kind = Failure::Kind::Reason;
  found.detail = "why";
  EXPECT_EQ(found.display(arena),
            "Parser failed: expected `,`, because why, found Ident { ident: \"x\" } at "
            "LineColumn { line: 2, column: 4 }");
  EXPECT_EQ(format_line_column(arena, {3, 14}), "LineColumn { line: 3, column: 14 }");
  EXPECT_FALSE(arena.stopped());
}

}  // namespace
}  // namespace all_tuples
