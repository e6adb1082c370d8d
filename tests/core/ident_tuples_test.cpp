/*
 * Checks the identifier tuples through an interface that returns a `Result` from each step. One
 * pair of functions builds and chooses plain tuples, another pair enumerated ones that begin with
 * their index; `build` and `choose` select the pair from a flag so that a test can run both. A
 * list is built for `record.end` tuples, then read by `entry` or turned into the arguments of one
 * arity. Failures come back as a `Stop` in the `Result`, so each one is tested with `ok()` before
 * its value or error is read.
 */
#include "generation/ident_tuples.hpp"

#include "support.hpp"

namespace all_tuples {
namespace {

using fixture::parse_record;
using fixture::render_spans;
using fixture::str;
using fixture::trees;

// The flag given here has to be given to `choose` as well, since the list does not come with a
// shape that `choose` would check.
Result<IdentTupleList, Stop> build(Arena& arena, const AllTuples& record, bool enumerated) {
  return enumerated ? build_ident_tuples_enumerated(arena, record)
                    : build_ident_tuples(arena, record);
}

// Needs the record the list was built from: with the fake-variadic attribute, arity 1 is answered
// with the record's own prefixes, not with the formed names in the list.
Result<TokenStream, Stop> choose(Arena& arena, const AllTuples& record, const IdentTupleList& list,
                                 Arity n, bool enumerated) {
  return enumerated ? choose_ident_tuples_enumerated(arena, record, list, n)
                    : choose_ident_tuples(arena, record, list, n);
}

// The single tree of `stream`, which must be a group, and the trees inside it.
std::vector<TokenTree> group_content(const TokenStream& stream) {
  // The result is empty when the stream is not a single group, so callers assert on the size
  // before they index it.
  const std::vector<TokenTree> top = trees(stream);
  if (top.size() != 1 || top[0].kind != TreeKind::Group) {
    ADD_FAILURE() << "not one group: " << render_spans(stream);
    return {};
  }
  return trees(*top[0].stream);
}

// The rows for arity 1 under the attribute show where the spans come from: `P@11` keeps the span
// of the twelfth token of the source, counted from 0 with the nested ones, while `P0` is new and
// belongs to the call site. In the enumerated form the index is new too, so only the prefixes are
// marked. `( 0 , )` keeps its comma and so remains a 1-tuple.
TEST(IdentTuples, ArgumentListsOfEachShape) {
  struct Case {
    const char* source;
    bool enumerated;
    Arity n;
    const char* expected;  // render_spans: `@` marks a span other than the call site
  } cases[] = {
      {"m, 0, 3, T", false, 0, ""},
      {"m, 0, 3, T", false, 1, "T0"},
      {"m, 0, 3, T", false, 2, "T0 , T1"},
      {"m, 0, 3, P, p", false, 2, "( P0 , p0 ) , ( P1 , p1 )"},
      {"m, 1, 1, A, b, C", false, 1, "( A0 , b0 , C0 )"},
      {"m, 0, 3,", false, 0, ""},
      {"m, 0, 3,", false, 1, ""},
      {"m, 0, 3,", false, 3, ", ,"},
      {"m, 12, 12, P", false, 12, "P0 , P1 , P2 , P3 , P4 , P5 , P6 , P7 , P8 , P9 , P10 , P11"},
      {"m, 0, 3, T", true, 0, ""},
      {"m, 0, 3, T", true, 1, "( 0 , T0 )"},
      {"m, 0, 3, T", true, 2, "( 0 , T0 ) , ( 1 , T1 )"},
      {"m, 0, 2, P, p", true, 2, "( 0 , P0 , p0 ) , ( 1 , P1 , p1 )"},
      {"m, 1, 2, A, b, C", true, 2, "( 0 , A0 , b0 , C0 ) , ( 1 , A1 , b1 , C1 )"},
      {"m, 0, 3,", true, 1, "( 0 , )"},
      {"m, 0, 3,", true, 3, "( 0 , ) , ( 1 , ) , ( 2 , )"},
      // The fake-variadic 1-tuple: the prefixes themselves, with their own spans,
      // inside the range and after it; other arities are unchanged.
      {"#[doc(fake_variadic)] m, 1, 3, P, p", false, 1, "( P@11 , p@13 )"},
      {"#[doc(fake_variadic)] m, 1, 3, P, p", true, 1, "( 0 , P@11 , p@13 )"},
      {"#[doc(fake_variadic)] m, 1, 3, P, p", false, 2, "( P0 , p0 ) , ( P1 , p1 )"},
      {"#[doc(fake_variadic)] m, 2, 3, P, p", false, 1, "( P@11 , p@13 )"},
      {"#[doc(fake_variadic)] m, 2, 3, P, p", true, 1, "( 0 , P@11 , p@13 )"},
      {"#[doc(fake_variadic)] m, 0, 3, T", false, 1, "T@11"},
      {"#[doc(fake_variadic)] m, 0, 3, T", true, 1, "( 0 , T@11 )"},
      {"#[doc(fake_variadic)] m, 0, 3, T", false, 0, ""},
      {"#[doc(fake_variadic)] m, 0, 3, T", true, 0, ""},
      {"#[doc(fake_variadic)] m, 0, 3,", false, 1, ""},
      {"#[doc(fake_variadic)] m, 0, 3,", true, 1, "( 0 , )"},
      {"#[doc(fake_variadic)] m, 5, 5, r#fn", false, 1, "r#fn@11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + (c.enumerated ? " enumerated" : " plain") + " arity " +
                 std::to_string(c.n));
    Arena arena;
    const AllTuples record = parse_record(arena, c.source);
    Result<IdentTupleList, Stop> list = build(arena, record, c.enumerated);
    // Ends the test here on a stop, because the lines below read the value.
    ASSERT_TRUE(list.ok()) << list.error().message;
    // Tuples are formed from index 0 up to the end of the range, even for a range such as `12,
    // 12`, which expands just one arity.
    EXPECT_EQ(list.value().count, record.end);
    Result<TokenStream, Stop> args = choose(arena, record, list.value(), c.n, c.enumerated);
    ASSERT_TRUE(args.ok()) << args.error().message;
    // Every comma stands alone; none is joined to the token after it.
    EXPECT_EQ(fixture::count_joint(args.value()), 0u);
    EXPECT_EQ(render_spans(args.value()), c.expected);
  }
}

// Entry 10 is the last of the eleven and the first with a two-digit index. Entries are read
// straight from the list here, so they come without separators and without the fake-variadic
// replacement.
TEST(IdentTuples, IndicesOfTwoDigitsKeepRawPrefixesRaw) {
  Arena arena;
  const AllTuples record = parse_record(arena, "m, 11, 11, r#fn, loop");
  Result<IdentTupleList, Stop> plain = build_ident_tuples(arena, record);
  Result<IdentTupleList, Stop> enumerated = build_ident_tuples_enumerated(arena, record);
  ASSERT_TRUE(plain.ok() && enumerated.ok());
  EXPECT_EQ(render_spans(plain.value().entry(10)), "( r#fn10 , loop10 )");
  EXPECT_EQ(render_spans(enumerated.value().entry(10)), "( 10 , r#fn10 , loop10 )");

  const std::vector<TokenTree> inner = group_content(plain.value().entry(10));
  // Two identifiers and the comma between them, which puts `loop10` at position 2.
  ASSERT_EQ(inner.size(), 3u);
  ASSERT_EQ(inner[0].kind, TreeKind::Ident);
  EXPECT_TRUE(inner[0].raw());
  // `name()` leaves out the `r#` that `text` keeps for a raw identifier.
  EXPECT_EQ(inner[0].name(), "fn10");
  ASSERT_EQ(inner[2].kind, TreeKind::Ident);
  EXPECT_FALSE(inner[2].raw());
  const std::vector<TokenTree> numbered = group_content(enumerated.value().entry(10));
  ASSERT_FALSE(numbered.empty());
  // The index must be an integer literal, not an identifier or a string that merely renders as
  // `10`.
  ASSERT_EQ(numbered[0].kind, TreeKind::Literal);
  EXPECT_EQ(numbered[0].literal, LiteralKind::Integer);
}

TEST(IdentTuples, EveryArityRendersAsTheFirstEntries) {
  for (const char* source : {"m, 0, 12, P, p", "m, 0, 12, T", "m, 0, 12,", "m, 0, 0, T", "m, 5, 12, P, p", "m, 5, 12,"}) {
    for (const bool enumerated : {false, true}) {
      SCOPED_TRACE(std::string(source) + (enumerated ? " enumerated" : " plain"));
      Arena arena;
      const AllTuples record = parse_record(arena, source);
      Result<IdentTupleList, Stop> list = build(arena, record, enumerated);
      ASSERT_TRUE(list.ok());
      ASSERT_EQ(list.value().count, record.end);
      // Grows by one entry per arity and is never reset. For `T` it reads empty, `T0`, then `T0 ,
      // T1`, so each arity is compared with the previous one plus a comma and a tuple.
      TokenStream expected;
      for (Arity n = 0; n <= record.end; ++n) {
        if (n > 0) {
          // The separator goes before an entry from the second on, so no arity ends in a comma.
          // Plain tuples without prefixes add no tree, and their expected text is the commas
          // alone.
          if (n > 1) expected.push(arena, make_punct(','));
          for (const TokenTree& tree : trees(list.value().entry(n - 1))) {
            expected.push(arena, tree);
          }
        }
        Result<TokenStream, Stop> args = choose(arena, record, list.value(), n, enumerated);
        ASSERT_TRUE(args.ok());
        EXPECT_EQ(render_spans(args.value()), render_spans(expected)) << "arity " << n;
      }
    }
  }
}

// The range ends at 3, so arity 4 is the first one refused. The loop shares one arena and one list
// between the refused choices and the accepted one after them: a refusal is only returned and must
// leave both usable.
TEST(IdentTuples, ChoosingBeyondTheListStops) {
  Arena arena;
  const AllTuples record = parse_record(arena, "#[doc(fake_variadic)] m, 2, 3, P");
  for (const bool enumerated : {false, true}) {
    Result<IdentTupleList, Stop> list = build(arena, record, enumerated);
    ASSERT_TRUE(list.ok());
    for (const Arity n : {Arity{4}, Arity{5}, SIZE_MAX}) {
      Result<TokenStream, Stop> args = choose(arena, record, list.value(), n, enumerated);
      ASSERT_FALSE(args.ok()) << n;
      EXPECT_NE(str(args.error().message).find("out of range"), std::string::npos)
          << args.error().message;
    }
    // Arity 3 equals the number of entries and is still inside the limit.
    EXPECT_TRUE(choose(arena, record, list.value(), 3, enumerated).ok());
  }
}

// The joined text is lexed and its first token taken, so `a b` with index 1 gives `a` and loses
// the index. Text the lexer rejects and text that starts with something other than an identifier
// stop with different messages.
TEST(FormIdent, LexesThePrefixAndIndex) {
  struct Case {
    const char* prefix;
    std::size_t index;
    const char* text;  // the formed identifier, or the beginning of the stop
    bool stops;
  } cases[] = {
      {"P", 10, "P10", false},
      {"p", 0, "p0", false},
      {"_", 3, "_3", false},
      {"r#fn", 3, "r#fn3", false},
      {"fn", 1, "fn1", false},
      {"a b", 1, "a", false},  // only the first token counts
      {"a+b", 1, "a", false},
      {"a\"b", 0, "Failed to tokenize input string.", true},
      {"(x", 0, "Failed to tokenize input string.", true},
      {"x]", 0, "Failed to tokenize input string.", true},
      {"", 7, "Not a valid identifier", true},
      {"1", 0, "Not a valid identifier", true},
      {"-x", 0, "Not a valid identifier", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    Arena arena;
    // The prefix is given a span of its own, while the formed identifier is expected at the call
    // site: it takes the text of the prefix but not its span.
    Result<TokenTree, Stop> formed = form_ident(arena, make_ident(c.prefix, Span{3}), c.index);
    ASSERT_EQ(!formed.ok(), c.stops);
    if (c.stops) {
      // Just the beginning is compared, since the message goes on after it.
      EXPECT_TRUE(formed.error().message.starts_with(c.text)) << formed.error().message;
    } else {
      EXPECT_EQ(formed.value().kind, TreeKind::Ident);
      // `text` includes the `r#`, so `r#fn` and 3 are expected as `r#fn3` in one piece.
      EXPECT_EQ(formed.value().text, c.text);
      EXPECT_EQ(formed.value().span, Span::call_site());
    }
  }
}

// `make_ident` takes the text as it is, which lets a prefix with a quote in it reach the build.
// `P` comes first and forms well, so the stop has to come from the second prefix.
TEST(FormIdent, AStopEndsTheBuild) {
  Arena arena;
  AllTuples record;
  record.end = 2;
  ASSERT_TRUE(record.idents.push(arena, make_ident("P")));
  ASSERT_TRUE(record.idents.push(arena, make_ident("a\"b")));
  // Both shapes use the same arena and record: the first failure is reported in its `Result` and
  // does not prevent the second build.
  for (const bool enumerated : {false, true}) {
    Result<IdentTupleList, Stop> list = build(arena, record, enumerated);
    ASSERT_FALSE(list.ok());
    EXPECT_TRUE(list.error().message.starts_with("Failed to tokenize input string."))
        << list.error().message;
  }
}

}  // namespace
}  // namespace all_tuples
