/*
 * Checks how the identifier tuples passed to the user's macro are formed and selected.
 * `build_ident_tuples` forms a list of `record.end` tuples from the prefixes, and
 * `choose_ident_tuples` returns the arguments of one arity from it, replacing the formed names by
 * the bare prefixes for a fake-variadic 1-tuple. Both report failure by stopping the call's arena,
 * so the tests look at `stopped()` before they trust a result. The list must be chosen from with
 * the record it was built from, and both need their arena alive.
 */
#include "generation/ident_tuples.hpp"

#include "host/fixture.hpp"

namespace all_tuples {
namespace {

using fixture::parse_record;
using fixture::render_spans;
using fixture::str;
using fixture::trees;

constexpr TupleShape PLAIN = TupleShape::Plain;
constexpr TupleShape ENUMERATED = TupleShape::Enumerated;
constexpr TupleShape SHAPES[] = {PLAIN, ENUMERATED};

std::string name_of(TupleShape shape) { return shape == ENUMERATED ? "enumerated" : "plain"; }

// The single tree of `pieces`, which must be a group, and the trees inside it.
std::vector<Piece> group_content(View<Piece> pieces) {
  // On a mismatch the failure is recorded but the test goes on with an empty vector, so callers
  // check the size before they index the result.
  const std::vector<Piece> top = trees(pieces);
  if (top.size() != 1 || top[0].kind() != AT_OUT_GROUP) {
    ADD_FAILURE() << "not one group: " << render_spans(pieces);
    return {};
  }
  return trees(fixture::content(top[0]));
}

// The number after `@` is the token's index in the source, nested tokens included. In
// `#[doc(fake_variadic)] m, 1, 3, P, p` the attribute takes 0 to 4, `m` is 5, `3` is 9, and so `P`
// is 11 and `p` is 13. A plain tuple of one prefix has no parentheses, and one of no prefixes has
// no tokens, so three of them leave just the two separators.
TEST(IdentTuples, ArgumentListsOfEachShape) {
  struct Case {
    const char* source;
    TupleShape shape;
    Arity n;
    const char* expected;  // render_spans: `@` marks a span other than the call site
  } cases[] = {
      {"m, 0, 3, T", PLAIN, 0, ""},
      {"m, 0, 3, T", PLAIN, 1, "T0"},
      {"m, 0, 3, T", PLAIN, 2, "T0 , T1"},
      {"m, 0, 3, P, p", PLAIN, 2, "( P0 , p0 ) , ( P1 , p1 )"},
      {"m, 1, 1, A, b, C", PLAIN, 1, "( A0 , b0 , C0 )"},
      {"m, 0, 3,", PLAIN, 0, ""},
      {"m, 0, 3,", PLAIN, 1, ""},
      {"m, 0, 3,", PLAIN, 3, ", ,"},
      {"m, 12, 12, P", PLAIN, 12, "P0 , P1 , P2 , P3 , P4 , P5 , P6 , P7 , P8 , P9 , P10 , P11"},
      {"m, 0, 3, T", ENUMERATED, 0, ""},
      {"m, 0, 3, T", ENUMERATED, 1, "( 0 , T0 )"},
      {"m, 0, 3, T", ENUMERATED, 2, "( 0 , T0 ) , ( 1 , T1 )"},
      {"m, 0, 2, P, p", ENUMERATED, 2, "( 0 , P0 , p0 ) , ( 1 , P1 , p1 )"},
      {"m, 1, 2, A, b, C", ENUMERATED, 2, "( 0 , A0 , b0 , C0 ) , ( 1 , A1 , b1 , C1 )"},
      {"m, 0, 3,", ENUMERATED, 1, "( 0 , )"},
      {"m, 0, 3,", ENUMERATED, 3, "( 0 , ) , ( 1 , ) , ( 2 , )"},
      // The fake-variadic 1-tuple: the prefixes themselves, with their own spans,
      // inside the range and after it; other arities are unchanged.
      {"#[doc(fake_variadic)] m, 1, 3, P, p", PLAIN, 1, "( P@11 , p@13 )"},
      {"#[doc(fake_variadic)] m, 1, 3, P, p", ENUMERATED, 1, "( 0 , P@11 , p@13 )"},
      {"#[doc(fake_variadic)] m, 1, 3, P, p", PLAIN, 2, "( P0 , p0 ) , ( P1 , p1 )"},
      {"#[doc(fake_variadic)] m, 2, 3, P, p", PLAIN, 1, "( P@11 , p@13 )"},
      {"#[doc(fake_variadic)] m, 2, 3, P, p", ENUMERATED, 1, "( 0 , P@11 , p@13 )"},
      {"#[doc(fake_variadic)] m, 0, 3, T", PLAIN, 1, "T@11"},
      {"#[doc(fake_variadic)] m, 0, 3, T", ENUMERATED, 1, "( 0 , T@11 )"},
      {"#[doc(fake_variadic)] m, 0, 3, T", PLAIN, 0, ""},
      {"#[doc(fake_variadic)] m, 0, 3, T", ENUMERATED, 0, ""},
      {"#[doc(fake_variadic)] m, 0, 3,", PLAIN, 1, ""},
      {"#[doc(fake_variadic)] m, 0, 3,", ENUMERATED, 1, "( 0 , )"},
      {"#[doc(fake_variadic)] m, 5, 5, r#fn", PLAIN, 1, "r#fn@11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + name_of(c.shape) + " arity " + std::to_string(c.n));
    Call call;
    const AllTuples record = parse_record(call.arena, c.source);
    const IdentTupleList list = build_ident_tuples(call, record, c.shape);
    // The list is as long as the end of the range, not as the range itself: `m, 1, 3, P, p` holds
    // 3 tuples, because arity 3 needs the indices 0 to 2 whatever the start is.
    EXPECT_EQ(list.count, record.end);
    const TokenStream args = choose_ident_tuples(call, record, list, c.n);
    // A stop leaves no arguments worth comparing, so the reason is shown in place of a confusing
    // text mismatch.
    ASSERT_FALSE(call.arena.stopped()) << call.arena.stop_reason();
    EXPECT_EQ(render_spans(args), c.expected);
    Arena answer;
    EXPECT_EQ(fixture::count_joint(encode(call, answer, args)), 0u);
  }
}

// Eleven tuples are the fewest whose last index, 10, has two digits. The raw marker must survive
// the joining of prefix and index, and must not spread to `loop`, which was given without one.
TEST(IdentTuples, IndicesOfTwoDigitsKeepRawPrefixesRaw) {
  Call call;
  const AllTuples record = parse_record(call.arena, "m, 11, 11, r#fn, loop");
  const IdentTupleList plain = build_ident_tuples(call, record, PLAIN);
  const IdentTupleList enumerated = build_ident_tuples(call, record, ENUMERATED);
  const std::vector<Piece> plain_args = trees(choose_ident_tuples(call, record, plain, 11));
  const std::vector<Piece> enumerated_args = trees(choose_ident_tuples(call, record, enumerated, 11));
  ASSERT_FALSE(call.arena.stopped());
  // 11 tuples and the 10 commas between them.
  ASSERT_EQ(plain_args.size(), 21u);
  ASSERT_EQ(enumerated_args.size(), 21u);
  // The views point into the vectors above, which therefore must stay alive and unchanged while
  // they are in use.
  const View<Piece> plain_last{&plain_args.back(), 1};
  const View<Piece> enumerated_last{&enumerated_args.back(), 1};
  EXPECT_EQ(render_spans(plain_last), "( r#fn10 , loop10 )");
  EXPECT_EQ(render_spans(enumerated_last), "( 10 , r#fn10 , loop10 )");

  const std::vector<Piece> inner = group_content(plain_last);
  ASSERT_EQ(inner.size(), 3u);
  ASSERT_EQ(inner[0].kind(), AT_OUT_IDENT);
  // The `r#` is held as a flag, and the text carries the name alone.
  EXPECT_TRUE(inner[0].raw());
  EXPECT_EQ(inner[0].text(), "fn10");
  ASSERT_EQ(inner[2].kind(), AT_OUT_IDENT);
  EXPECT_FALSE(inner[2].raw());
  const std::vector<Piece> numbered = group_content(enumerated_last);
  ASSERT_FALSE(numbered.empty());
  EXPECT_EQ(numbered[0].kind(), AT_OUT_INT);
}

// Each arity is the first entries of the longest list, `tuple , tuple , ...`.
TEST(IdentTuples, EveryArityRendersAsTheFirstEntries) {
  // The sources cover two prefixes, one and none, an end of 0, and a start above 0.
  for (const char* source : {"m, 0, 12, P, p", "m, 0, 12, T", "m, 0, 12,", "m, 0, 0, T", "m, 5, 12, P, p", "m, 5, 12,"}) {
    for (const TupleShape shape : SHAPES) {
      SCOPED_TRACE(std::string(source) + " " + name_of(shape));
      const bool enumerated = shape == ENUMERATED;
      Call call;
      const AllTuples record = parse_record(call.arena, source);
      const IdentTupleList list = build_ident_tuples(call, record, shape);
      ASSERT_EQ(list.count, record.end);
      const std::vector<Piece> longest = trees(choose_ident_tuples(call, record, list, record.end));
      ASSERT_FALSE(call.arena.stopped());
      // Plain tuples without prefixes have no tree of their own, so a list of them is nothing but
      // separators.
      const bool empty_tuples = !enumerated && record.idents.empty();
      const size_t per_entry = empty_tuples ? 1 : 2;
      // An entry is a tuple and the comma after it, less the last comma: 12 entries give 2 * 12 -
      // 1 = 23 trees, or 11 when the tuples are empty. An end of 0 is handled apart because the
      // unsigned subtraction would wrap.
      ASSERT_EQ(longest.size(), record.end == 0 ? 0 : per_entry * record.end - 1);
      for (size_t i = 0; i < longest.size(); ++i) {
        // Tuples stand at even positions and commas at odd ones, except that empty tuples leave a
        // comma at every position.
        const bool comma = empty_tuples || i % 2 == 1;
        EXPECT_EQ(comma, longest[i].kind() == AT_OUT_PUNCT && longest[i].ch() == ',') << "tree " << i;
        if (!comma) {
          EXPECT_EQ(longest[i].kind(), enumerated || record.idents.size() > 1 ? AT_OUT_GROUP : AT_OUT_IDENT);
        }
      }
      // Starts at 0 even where the range starts at 5: choosing is limited by the length of the
      // list, not by the start of the range.
      for (Arity n = 0; n <= record.end; ++n) {
        // Arity 3 of two trees per entry takes the first 5 trees, so the comma after the third
        // tuple stays out.
        const View<Piece> first{longest.data(), n == 0 ? 0 : per_entry * n - 1};
        const TokenStream args = choose_ident_tuples(call, record, list, n);
        ASSERT_FALSE(call.arena.stopped());
        EXPECT_EQ(render_spans(args), render_spans(first)) << "arity " << n;
      }
    }
  }
}

// The count that bounds the expansion is exact for one tuple of either shape,
// formed or of the prefixes themselves.
TEST(CountTupleTrees, CountsTheTreesOfOneTuple) {
  // Arity 1 yields a single tuple with no separator to count. For `P, p` the plain `( P0 , p0 )`
  // has 4 trees, the group included, and the enumerated one has 6 with its index and comma. The
  // attribute switches to the bare prefixes, which must not change the count.
  for (const TupleShape shape : SHAPES) {
    for (const char* prefixes : {"", "T", "P, p", "A, b, C"}) {
      for (const char* attribute : {"", "#[doc(fake_variadic)] "}) {
        const std::string source = std::string(attribute) + "m, 1, 1, " + prefixes;
        SCOPED_TRACE(source + " " + name_of(shape));
        Call call;
        const AllTuples record = parse_record(call.arena, source);
        const IdentTupleList list = build_ident_tuples(call, record, shape);
        const TokenStream tuple = choose_ident_tuples(call, record, list, 1);
        ASSERT_FALSE(call.arena.stopped());
        EXPECT_EQ(fixture::count_trees(tuple), count_tuple_trees(record.idents.size(), shape));
      }
    }
  }
}

TEST(IdentTuples, ChoosingBeyondTheListStops) {
  // The record lives in an arena of its own so that it outlasts the calls below, which are
  // replaced after each stop.
  Arena records;
  const AllTuples record = parse_record(records, "#[doc(fake_variadic)] m, 2, 3, P");
  for (const TupleShape shape : SHAPES) {
    SCOPED_TRACE(name_of(shape));
    // 4 is the first arity past the 3 entries. `SIZE_MAX` catches a limit check that adds to the
    // arity first, since the sum would wrap to a small number.
    for (const Arity n : {Arity{4}, Arity{5}, SIZE_MAX}) {
      // A stop stays visible in its arena, so a new call per arity shows that this very arity
      // caused it.
      Call call;
      const IdentTupleList list = build_ident_tuples(call, record, shape);
      ASSERT_FALSE(call.arena.stopped());
      choose_ident_tuples(call, record, list, n);
      ASSERT_TRUE(call.arena.stopped()) << n;
      EXPECT_EQ(str(call.arena.stop_reason()),
                "arity " + std::to_string(n) + " is out of range: the identifier tuple list holds 3 entries");
    }
    Call call;
    const IdentTupleList list = build_ident_tuples(call, record, shape);
    // The length of the list itself is still a valid arity.
    choose_ident_tuples(call, record, list, 3);
    EXPECT_FALSE(call.arena.stopped());
  }
}

// Prefix and index are joined as text and lexed again, and the first token must be an identifier.
// An open quote, an open parenthesis or a stray `]` fails in the lexer. `7` and `10` lex as
// numbers and `-x0` begins with punctuation, so these get the second message.
TEST(FormIdent, LexesThePrefixAndIndex) {
  struct Case {
    const char* prefix;
    std::size_t index;
    const char* text;  // the formed identifier, or the stop
    bool stops;
  } cases[] = {
      {"P", 10, "P10", false},
      {"p", 0, "p0", false},
      {"_", 3, "_3", false},
      {"r#fn", 3, "r#fn3", false},
      {"fn", 1, "fn1", false},
      {"a b", 1, "a", false},  // only the first token counts
      {"a+b", 1, "a", false},
      {"a\"b", 0, "Failed to tokenize input string. The text was `a\"b0`", true},
      {"(x", 0, "Failed to tokenize input string. The text was `(x0`", true},
      {"x]", 0, "Failed to tokenize input string. The text was `x]0`", true},
      {"", 7, "Not a valid identifier: `7`", true},
      {"1", 0, "Not a valid identifier: `10`", true},
      {"-x", 0, "Not a valid identifier: `-x0`", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    Arena arena;
    const Piece formed = form_ident(arena, c.prefix, c.index);
    ASSERT_EQ(arena.stopped(), c.stops);
    if (c.stops) {
      EXPECT_EQ(arena.stop_reason(), c.text);
    } else {
      EXPECT_EQ(formed.kind(), AT_OUT_IDENT);
      // The flag and the text are put together again to compare with the source form, such as
      // `r#fn3`.
      EXPECT_EQ((formed.raw() ? "r#" : "") + str(formed.text()), c.text);
      EXPECT_EQ(formed.span(), Span::call_site());
    }
  }
}

TEST(FormIdent, AStopEndsTheBuild) {
  // Prefixes no lexer of this fixture makes: a host could pass them.
  flat::FlatInput prefixes;
  prefixes.leaf(AT_IDENT, "P", {}, "P");
  prefixes.leaf(AT_IDENT, "a\"b", {}, "a\"b");
  // `InputToken` refers to this `Input` by address, so it is declared outside the loop and
  // outlives the records made there.
  const Input input{prefixes.records.data(), 2, Str(prefixes.text.data(), prefixes.text.size())};
  for (const TupleShape shape : SHAPES) {
    SCOPED_TRACE(name_of(shape));
    Call call;
    AllTuples record;
    // Two tuples are asked for, yet the stop names `a"b0`: the build fails on the second prefix of
    // the first tuple and must not replace that reason with a later one.
    record.end = 2;
    ASSERT_TRUE(record.idents.push(call.arena, InputToken{&input, 0}));
    ASSERT_TRUE(record.idents.push(call.arena, InputToken{&input, 1}));
    const IdentTupleList list = build_ident_tuples(call, record, shape);
    ASSERT_TRUE(call.arena.stopped());
    EXPECT_EQ(call.arena.stop_reason(), "Failed to tokenize input string. The text was `a\"b0`");
    // After a stop the caller gets no partly built list.
    EXPECT_TRUE(list.argument_lists.empty());
  }
}

}  // namespace
}  // namespace all_tuples
