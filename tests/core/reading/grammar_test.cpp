/*
 * Reads small macro invocations, written as plain text, through the token grammar and checks the
 * parsed record, the failure, and the place where the cursor stops. A typical case lexes its text
 * into a `Source`, puts a `TokenCursor` on its input, reads one element and compares the result by
 * token index. The source is declared first because the cursor and the result refer to its tokens.
 * The last two tests check keyword matching on its own.
 */
#include "reading/grammar.hpp"

#include <limits>
#include <utility>

#include "host/fixture.hpp"

namespace all_tuples {
namespace {

using fixture::Source;
using fixture::str;

// Stands for the end of the input or of a group. The largest `size_t` cannot be mistaken for the
// index of a token in these short sources.
constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
// 2^128 - 1, the largest value the two 64-bit words of a `U128` can hold. The next constant is one
// more, so the pair marks the exact edge between a number that reads and one that fails.
constexpr const char* U128_MAX = "340282366920938463463374607431768211455";
constexpr const char* U128_OVER = "340282366920938463463374607431768211456";
constexpr const char* INVALID_DIGIT = "invalid digit found in string";
constexpr const char* TOO_LARGE = "number too large to fit in target type";

// An empty token converts to false, and its index is then left unread, so a table can write `NONE`
// where no token was found.
std::size_t index_of(InputToken token) { return token ? token.index : NONE; }

// (high, low): 32-bit targets have no 128-bit integer type.
using Words = std::pair<std::uint64_t, std::uint64_t>;
Words words(U128 value) { return {value.high, value.low}; }

// One entry of the identifier list, with its text copied out so that it compares by content.
// `comma` records whether a comma followed, which is what tells `P, p` from `P, p,`.
struct Item {
  std::string text;
  bool comma;
  bool operator==(const Item& other) const { return text == other.text && comma == other.comma; }
};

std::ostream& operator<<(std::ostream& out, const Item& item) {
  return out << item.text << (item.comma ? "," : "");
}

TEST(Grammar, ReadsTheRecordAndStopsAfterTheList) {
  struct Case {
    const char* source;
    bool fake_variadic;
    const char* macro_ident;
    std::uint64_t start, end;
    std::vector<Item> idents;
    // Tokens count from 0, commas included: in `m, 1, 2, P p` the `m` is 0, `1` is 2, `2` is 4,
    // `P` is 6 and `p` is 7. The list ends at `P` because no comma follows it, so the cursor stays
    // on 7.
    std::size_t next;  // where the cursor stands afterwards
  } cases[] = {
      {"impl_append, 1, 15, P, p", false, "impl_append", 1, 15, {{"P", true}, {"p", false}}, NONE},
      {"#[doc(fake_variadic)] impl_variadic, 1, 15, P, p", true, "impl_variadic", 1, 15,
       {{"P", true}, {"p", false}}, NONE},
      {"m, 1, 2,", false, "m", 1, 2, {}, NONE},
      {"m, 1, 2, P, p,", false, "m", 1, 2, {{"P", true}, {"p", true}}, NONE},
      {"m, 1, 2, P p", false, "m", 1, 2, {{"P", false}}, 7},
      {"m, 1, 2, P, 5", false, "m", 1, 2, {{"P", true}}, 8},
      {"m, 1, 2, P; Q", false, "m", 1, 2, {{"P", false}}, 7},
      {"m, 1, 2, P, p q", false, "m", 1, 2, {{"P", true}, {"p", false}}, 9},
      {"m, 01, 0015,", false, "m", 1, 15, {}, NONE},
      {"fn, 1, 2, r#type, loop", false, "fn", 1, 2, {{"r#type", true}, {"loop", false}}, NONE},
      {"r#m, 0, 0, T", false, "r#m", 0, 0, {{"T", false}}, NONE},
      // Joint commas: `,;` and `,,`.
      {"m, 1, 2,; P", false, "m", 1, 2, {}, 6},
      {"m, 1, 2, P,, Q", false, "m", 1, 2, {{"P", true}}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Arena arena;
    const Source source(c.source);
    TokenCursor cursor(source.input());
    Result<AllTuplesParsed, Failure> read = AllTuplesParsed::read(arena, cursor);
    ASSERT_TRUE(read.ok()) << read.error().display(arena);
    const AllTuplesParsed& parsed = read.value();
    EXPECT_EQ(parsed.has_fake_variadic, c.fake_variadic);
    EXPECT_EQ(parsed.macro_ident.token.text(), c.macro_ident);
    EXPECT_EQ(words(parsed.start.value), Words(0, c.start));
    EXPECT_EQ(words(parsed.end.value), Words(0, c.end));
    std::vector<Item> idents;
    for (const IdentItem& item : parsed.idents) {
      idents.push_back({str(item.ident.text()), item.comma});
    }
    EXPECT_EQ(idents, c.idents);
    // Tokens left over after the list are no failure for the grammar: it stops and leaves them to
    // the caller, with the cursor on the first one it did not take.
    EXPECT_EQ(index_of(cursor.peek()), c.next);
  }
}

// A group takes one index for its opening delimiter and none for its closing one. After `#` 0, `[`
// 1, `doc` 2, `(` 3 and `fake_variadic` 4, the name `m` is therefore 5, and the numbers fall on 7
// and 9.
TEST(Grammar, KeepsTheLiteralTokensAndSpans) {
  Arena arena;
  const Source source("#[doc(fake_variadic)] m, 1, 15, P");
  TokenCursor cursor(source.input());
  Result<AllTuplesParsed, Failure> read = AllTuplesParsed::read(arena, cursor);
  ASSERT_TRUE(read.ok());
  ASSERT_TRUE(read.value().has_fake_variadic);
  EXPECT_EQ(read.value().macro_ident.token.index, 5u);
  EXPECT_EQ(read.value().start.literal.index, 7u);
  EXPECT_EQ(read.value().end.literal.index, 9u);
  EXPECT_EQ(read.value().end.first_span(), Span{9});
  const DocBracket& bracket = read.value().fake_variadic.bracket;
  EXPECT_EQ(bracket.doc_keyword.text, "doc");
  EXPECT_EQ(bracket.doc_keyword.ident.index, 2u);
  EXPECT_EQ(bracket.paren.marker_keyword.text, "fake_variadic");
  EXPECT_EQ(bracket.paren.marker_keyword.ident.index, 4u);
}

// Reads `Element` in a transaction; false, and `failure` set, when it fails.
using Reader = bool (*)(Arena&, TokenCursor&, Failure&);
// Gives the reading of different element types one signature, so that a table row can hold it as a
// plain function pointer. The failure is copied out because the `Result` ends with the call.
template <class Element>
bool fails(Arena& arena, TokenCursor& cursor, Failure& failure) {
  Result<Element, Failure> read = read_element<Element>(arena, cursor);
  if (read.ok()) return false;
  failure = read.error();
  return true;
}
constexpr Reader INVOCATION = fails<AllTuplesParsed>;
// Inside an invocation a malformed attribute counts as absent, and its own failure is lost.
// Starting at the attribute, or at a single keyword, is how the table gets to see those inner
// failures.
constexpr Reader ATTRIBUTE = fails<FakeVariadicAttr>;
constexpr Reader DOC = fails<KDoc>;
constexpr Reader MARKER = fails<KFakeVariadic>;

TEST(Grammar, FailsWithKindNameTokenAndDetail) {
  using K = Failure::Kind;
  struct Case {
    Reader read;
    const char* source;
    // `UnexpectedToken` means that a token of the wrong sort, or none, stood there. `Underlying`
    // means that a literal was found but its text did not parse as a number. `Reason` means that
    // an identifier was found but is not the keyword.
    K kind;
    Str expected;
    // `NONE` also stands for the end of a group, not just of the whole text: in `#[doc()]` the
    // parentheses are empty, so the marker is looked for and no token is found.
    std::size_t found;
    const char* detail;
  } cases[] = {
      {INVOCATION, "", K::UnexpectedToken, Identifier::EXPECTED, NONE, ""},
      {INVOCATION, "1, 2, 3", K::UnexpectedToken, Identifier::EXPECTED, 0, ""},
      {INVOCATION, "m", K::UnexpectedToken, Comma::EXPECTED, NONE, ""},
      {INVOCATION, "m 1, 2, T", K::UnexpectedToken, Comma::EXPECTED, 1, ""},
      {INVOCATION, "m #[doc(fake_variadic)], 1, 2, T", K::UnexpectedToken, Comma::EXPECTED, 1, ""},
      {INVOCATION, "m,", K::UnexpectedToken, IntLiteral::EXPECTED, NONE, ""},
      {INVOCATION, "m, x, 15", K::UnexpectedToken, IntLiteral::EXPECTED, 2, ""},
      {INVOCATION, "m, -1, 15", K::UnexpectedToken, IntLiteral::EXPECTED, 2, ""},
      {INVOCATION, "m, «1», 15", K::UnexpectedToken, IntLiteral::EXPECTED, 2, ""},
      {INVOCATION, "m, (1), 15", K::UnexpectedToken, IntLiteral::EXPECTED, 2, ""},
      {INVOCATION, "m, 1 2, P", K::UnexpectedToken, Comma::EXPECTED, 3, ""},
      {INVOCATION, "m, 1,", K::UnexpectedToken, IntLiteral::EXPECTED, NONE, ""},
      {INVOCATION, "m, 1, «2», T", K::UnexpectedToken, IntLiteral::EXPECTED, 4, ""},
      {INVOCATION, "m, 1, 2", K::UnexpectedToken, Comma::EXPECTED, NONE, ""},
      {INVOCATION, "m, 1, 2 P", K::UnexpectedToken, Comma::EXPECTED, 5, ""},
      {INVOCATION, "m, 1usize, 15", K::Underlying, IntLiteral::EXPECTED, 2, INVALID_DIGIT},
      {INVOCATION, "m, 15u8, 15", K::Underlying, IntLiteral::EXPECTED, 2, INVALID_DIGIT},
      {INVOCATION, "m, 1_000, 15", K::Underlying, IntLiteral::EXPECTED, 2, INVALID_DIGIT},
      {INVOCATION, "m, 0x10, 15", K::Underlying, IntLiteral::EXPECTED, 2, INVALID_DIGIT},
      {INVOCATION, "m, 1.0, 15", K::Underlying, IntLiteral::EXPECTED, 2, INVALID_DIGIT},
      {INVOCATION, "m, 1e3, 15", K::Underlying, IntLiteral::EXPECTED, 2, INVALID_DIGIT},
      {INVOCATION, "m, \"1\", 15", K::Underlying, IntLiteral::EXPECTED, 2, INVALID_DIGIT},
      {INVOCATION, "m, 1, 2usize, T", K::Underlying, IntLiteral::EXPECTED, 4, INVALID_DIGIT},
      // The attribute alone: each of its elements fails where its token is.
      {ATTRIBUTE, "", K::UnexpectedToken, Pound::EXPECTED, NONE, ""},
      {ATTRIBUTE, "x", K::UnexpectedToken, Pound::EXPECTED, 0, ""},
      {ATTRIBUTE, "#", K::UnexpectedToken, DocBracket::EXPECTED, NONE, ""},
      {ATTRIBUTE, "#(doc(fake_variadic))", K::UnexpectedToken, DocBracket::EXPECTED, 1, ""},
      {ATTRIBUTE, "#[]", K::UnexpectedToken, KDoc::EXPECTED, NONE, ""},
      {ATTRIBUTE, "#[5(fake_variadic)]", K::UnexpectedToken, KDoc::EXPECTED, 2, ""},
      {ATTRIBUTE, "#[Doc(fake_variadic)]", K::Reason, KDoc::EXPECTED, 2,
       "keyword for \"KDoc\" expected, got \"Doc\" at LineColumn { line: 1, column: 2 }"},
      {ATTRIBUTE, "#[doc]", K::UnexpectedToken, MarkerParen::EXPECTED, NONE, ""},
      {ATTRIBUTE, "#[doc[fake_variadic]]", K::UnexpectedToken, MarkerParen::EXPECTED, 3, ""},
      {ATTRIBUTE, "#[doc()]", K::UnexpectedToken, KFakeVariadic::EXPECTED, NONE, ""},
      {ATTRIBUTE, "#[doc(fake_variadics)]", K::Reason, KFakeVariadic::EXPECTED, 4,
       "keyword for \"KFakeVariadic\" expected, got \"fake_variadics\" at "
       "LineColumn { line: 1, column: 6 }"},
      {ATTRIBUTE, "#[doc(fake_variadic x)]", K::UnexpectedToken, EndOfInput::EXPECTED, 5, ""},
      {ATTRIBUTE, "#[doc(fake_variadic) x]", K::UnexpectedToken, EndOfInput::EXPECTED, 5, ""},
      // A keyword mismatch names the keyword and where the text stands.
      {DOC, "  Doc", K::Reason, KDoc::EXPECTED, 0,
       "keyword for \"KDoc\" expected, got \"Doc\" at LineColumn { line: 1, column: 2 }"},
      {DOC, "r#doc", K::Reason, KDoc::EXPECTED, 0,
       "keyword for \"KDoc\" expected, got \"r#doc\" at LineColumn { line: 1, column: 0 }"},
      {MARKER, "\n   fake_variadics", K::Reason, KFakeVariadic::EXPECTED, 0,
       "keyword for \"KFakeVariadic\" expected, got \"fake_variadics\" at "
       "LineColumn { line: 2, column: 3 }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Arena arena;
    const Source source(c.source);
    TokenCursor cursor(source.input());
    Failure failure;
    ASSERT_TRUE(c.read(arena, cursor, failure));
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(failure.expected, c.expected);
    EXPECT_EQ(index_of(failure.found), c.found);
    EXPECT_EQ(failure.detail, c.detail);
    // A failed reading leaves the cursor where it was.
    EXPECT_EQ(index_of(cursor.peek()), source.size() == 0 ? NONE : 0u);
  }
}

// The number goes in as `start`, token 2 of the invocation. Leading zeros add digits without
// adding value, so the limit is on the value and not on the count of digits: 42 digits read when
// three are zeros in front.
TEST(Grammar, ReadsUpTo128BitsAndNoMore) {
  struct Case {
    std::string number;
    Words value;  // unused when `error` is set
    const char* error;
  } cases[] = {
      {U128_MAX, {UINT64_MAX, UINT64_MAX}, nullptr},
      {std::string("000") + U128_MAX, {UINT64_MAX, UINT64_MAX}, nullptr},
      {"18446744073709551616", {1, 0}, nullptr},
      {"18446744073709551615", {0, UINT64_MAX}, nullptr},
      // 10^38
      {"100000000000000000000000000000000000000", {0x4b3b4ca85a86c47a, 0x098a224000000000}, nullptr},
      {U128_OVER, {}, TOO_LARGE},
      {std::string(U128_MAX) + "0", {}, TOO_LARGE},
      {"999999999999999999999999999999999999999999", {}, TOO_LARGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    Arena arena;
    // `end` is 1 even when `start` is far larger, since the grammar does not compare the two. The
    // comma after `1` is required, whereas the list behind it may be empty.
    const Source source("m, " + c.number + ", 1,");
    TokenCursor cursor(source.input());
    Result<AllTuplesParsed, Failure> read = AllTuplesParsed::read(arena, cursor);
    if (c.error == nullptr) {
      ASSERT_TRUE(read.ok()) << read.error().display(arena);
      EXPECT_EQ(words(read.value().start.value), c.value);
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error().kind, Failure::Kind::Underlying);
      EXPECT_EQ(read.error().detail, c.error);
      EXPECT_EQ(index_of(read.error().found), 2u);
    }
  }
}

TEST(Grammar, AcceptsTheAttributeOnlyInItsExactShape) {
  // Each is absent, so the reading fails at `macro_ident` on the first `#`.
  const char* const attributes[] = {
      "#[doc(fake_variadics)]",
      "#[Doc(fake_variadic)]",
      "#[r#doc(fake_variadic)]",
      "#[doc(r#fake_variadic)]",
      "#[doc = \"fake_variadic\"]",
      "#[doc(fake_variadic extra)]",
      "#[doc(fake_variadic,)]",
      "#[doc(fake_variadic) extra]",
      "#![doc(fake_variadic)]",
      "#{doc(fake_variadic)}",
      "#(doc(fake_variadic))",
      "#[doc[fake_variadic]]",
      "#[doc{fake_variadic}]",
      "#«[doc(fake_variadic)]»",
      "#[«doc»(fake_variadic)]",
      "#[doc(hidden)]",
      "#[doc()]",
      "#[doc]",
      "#[]",
      "#",
  };
  for (const char* attribute : attributes) {
    SCOPED_TRACE(attribute);
    Arena arena;
    // The text after the attribute is a complete invocation, so the failure can come from the
    // attribute alone.
    const Source source(std::string(attribute) + " m, 1, 2, T");
    TokenCursor cursor(source.input());
    Result<AllTuplesParsed, Failure> read = AllTuplesParsed::read(arena, cursor);
    ASSERT_FALSE(read.ok());
    // The failure names an identifier, not the part of the attribute that was wrong: the attempt
    // at the attribute is undone, and the name is then looked for where the attribute started.
    EXPECT_EQ(read.error().kind, Failure::Kind::UnexpectedToken);
    EXPECT_EQ(read.error().expected, Identifier::EXPECTED);
    EXPECT_EQ(index_of(read.error().found), 0u);
  }

  // #=0 [=1 doc=2 (=3 fake_variadic=4 #=5: the first is read, the second is not.
  Arena arena;
  const Source twice("#[doc(fake_variadic)] #[doc(fake_variadic)] m, 1, 2, T");
  TokenCursor cursor(twice.input());
  Result<AllTuplesParsed, Failure> read = AllTuplesParsed::read(arena, cursor);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().expected, Identifier::EXPECTED);
  EXPECT_EQ(index_of(read.error().found), 5u);
}

// Matching compares the full text with case, so neither a prefix such as `do` nor a longer word
// such as `docs` passes. `r#doc` fails too, because the raw prefix is part of an identifier's
// text.
TEST(Grammar, KeywordsMatchTheirWholeTextOnly) {
  EXPECT_TRUE(KDoc::matches("doc"));
  EXPECT_TRUE(KFakeVariadic::matches("fake_variadic"));
  for (const char* text : {"Doc", "r#doc", "docs", "do", "", "fake_variadic"}) {
    EXPECT_FALSE(KDoc::matches(text)) << text;
  }
  for (const char* text : {"fake_variadics", "r#fake_variadic", "Fake_variadic", "doc"}) {
    EXPECT_FALSE(KFakeVariadic::matches(text)) << text;
  }

  // The same match through the reader: the keyword keeps its text and its identifier token, and
  // the cursor has moved past the single token to the end.
  Arena arena;
  const Source matching("fake_variadic");
  TokenCursor cursor(matching.input());
  Result<KFakeVariadic, Failure> read = read_element<KFakeVariadic>(arena, cursor);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value().text, "fake_variadic");
  EXPECT_EQ(read.value().ident.index, 0u);
  EXPECT_FALSE(cursor.peek());
}

TEST(KeywordMatcher, MatchesAnyOfItsWordsWhole) {
  const Str words[] = {"ab", "c"};
  struct Case {
    // Limits how many entries of `words` the matcher sees. With 1 it sees `ab` alone and refuses
    // `c`; with 0 it refuses even `ab`.
    std::size_t count;  // of `words`
    const char* text;
    bool matches;
  } cases[] = {
      {2, "ab", true}, {2, "c", true},  {2, "a", false}, {2, "abc", false},
      {2, "cc", false}, {2, "", false}, {1, "c", false}, {0, "ab", false},
  };
  for (const Case& c : cases) {
    const KeywordMatcher matcher{words, c.count};
    EXPECT_EQ(matcher(c.text), c.matches) << c.text << " among " << c.count;
  }
}

}  // namespace
}  // namespace all_tuples
