/*
 * Runs `parse_all_tuples` over invocation texts and checks the finished record or the one
 * `UserError` that comes back. This stage sits above the grammar: it narrows numbers to `Arity`,
 * checks the range, splits off a leading stem when asked, and turns a grammar failure into a
 * message with a span. Expected spans are token indexes, because the fixture's span handles equal
 * them. The last tests call the error functions directly on values made by hand.
 */
#include "reading/record.hpp"

#include "host/fixture.hpp"

namespace all_tuples {
namespace {

using fixture::Source;
using fixture::str;

// The span of errors that have no token to point at, as when the input ends too soon.
const Span CALL_SITE = Span::call_site();

// Writes identifiers as `text@span`, so `P, p` at tokens 6 and 8 gives `P@6 p@8`, and an empty
// list gives an empty string. A token that is not an identifier is reported but still written.
std::string spans_of(View<InputToken> idents) {
  std::string out;
  for (const InputToken ident : idents) {
    EXPECT_EQ(ident.kind(), AT_IDENT);
    out += (out.empty() ? "" : " ") + str(ident.text()) + "@" + std::to_string(ident.span().handle);
  }
  return out;
}

// Whether `error` is `message` at `span`.
::testing::AssertionResult is_error(const UserError& error, Span span, std::string_view message) {
  if (error.span == span && str(error.message) == message) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << error.message << " at " << error.span.handle;
}

TEST(ParseAllTuples, BuildsTheRecord) {
  const std::string word_max = fixture::word_max();
  struct Case {
    std::string source;
    const char* macro_ident;  // text@span
    Arity start, end;
    const char* idents;
    bool fake_variadic;
    std::uint32_t end_span;
    // Null selects the reading without a stem, in which the first identifier stays in `idents`.
    // With a stem, `Join, P, p` puts `Join@6` in `stem` and `P@8 p@10` in the list.
    const char* stem = nullptr;  // text@span, read as a named row reads
  } cases[] = {
      {"impl_append, 1, 15, P, p", "impl_append@0", 1, 15, "P@6 p@8", false, 4},
      {"#[doc(fake_variadic)] impl_variadic, 1, 15, P, p", "impl_variadic@5", 1, 15, "P@11 p@13",
       true, 9},
      {"m, 3, 3, T", "m@0", 3, 3, "T@6", false, 4},
      {"m, 0, 0, T", "m@0", 0, 0, "T@6", false, 4},
      {"m, 1, 3,", "m@0", 1, 3, "", false, 4},
      {"m, 1, 3, P q", "m@0", 1, 3, "P@6", false, 4},
      {"r#fn, 1, 2, r#type, loop", "r#fn@0", 1, 2, "r#type@6 loop@8", false, 4},
      {"m, " + word_max + ", " + word_max + ", T", "m@0", SIZE_MAX, SIZE_MAX, "T@6", false, 4},
      // The stem is the list's first identifier, the prefixes the rest.
      {"m, 1, 3, Join, P, p", "m@0", 1, 3, "P@8 p@10", false, 4, "Join@6"},
      {"m, 1, 3, Join,", "m@0", 1, 3, "", false, 4, "Join@6"},
      {"m, 1, 3, Join", "m@0", 1, 3, "", false, 4, "Join@6"},
      {"m, 1, 3, Join T", "m@0", 1, 3, "", false, 4, "Join@6"},
      {"m, 1, 3, r#fn, fn", "m@0", 1, 3, "fn@8", false, 4, "r#fn@6"},
      {"#[doc(fake_variadic)] m, 0, 0, Join, T", "m@5", 0, 0, "T@13", true, 9, "Join@11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Arena arena;
    const Source source(c.source);
    Result<AllTuples, UserError> parsed = parse_all_tuples(arena, source.input(), c.stem != nullptr);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    const AllTuples& record = parsed.value();
    EXPECT_EQ(spans_of(View<InputToken>{&record.macro_ident, 1}), c.macro_ident);
    if (c.stem != nullptr) {
      EXPECT_EQ(spans_of(View<InputToken>{&record.stem, 1}), c.stem);
    } else {
      EXPECT_FALSE(record.stem);
    }
    EXPECT_EQ(record.start, c.start);
    EXPECT_EQ(record.end, c.end);
    EXPECT_EQ(spans_of(record.idents.view()), c.idents);
    EXPECT_EQ(record.fake_variadic, c.fake_variadic);
    EXPECT_EQ(record.end_span, Span{c.end_span});
  }
  Arena arena;
  // Raw identifiers keep their `r#`, and a keyword such as `loop` is an ordinary identifier here.
  // The texts can be read after `parse_record` returns because it copies them into `arena`.
  const AllTuples raw = fixture::parse_record(arena, "r#fn, 1, 2, r#type, loop");
  EXPECT_EQ(raw.macro_ident.text(), "r#fn");
  EXPECT_EQ(raw.idents[0].text(), "r#type");
  EXPECT_EQ(raw.idents[1].text(), "loop");
}

TEST(ParseAllTuples, ReportsTheFirstFailureAsOneUserError) {
  const std::string start_range = "`start` should be in the range of 0..usize::MAX";
  const std::string end_range = "`end` should be in the range of 0..usize::MAX";
  const std::string order = "`start` should <= `end`";
  const std::string word_max = fixture::word_max();
  // One more than the machine word holds, yet small enough for `U128`, so the grammar reads it and
  // the range check refuses it. 2^128 does not get that far: the grammar itself fails, with the
  // longer `Parser failed` message.
  const std::string word_over = fixture::word_over();
  struct Case {
    std::string source;
    // A range error points at its own literal, and the order error at `end`: in `m, 5, 3, T` that
    // is token 4. `start` is checked before `end` and their order comes last, so 30 with an
    // oversized `end` reports the range.
    Span span;
    std::string message;
    bool with_stem = false;
  } cases[] = {
      {"m, 5, 3, T", Span{4}, order},
      {"m, " + word_max + ", " + std::to_string(SIZE_MAX - 1) + ", T", Span{4}, order},
      {"m, " + word_over + ", 20, T", Span{2}, start_range},
      {"m, " + word_over + ", 3, T", Span{2}, start_range},
      {"m, 1, " + word_over + ", T", Span{4}, end_range},
      {"m, 30, " + word_over + ", T", Span{4}, end_range},
      {"m, " + word_over + ", " + word_over + ", T", Span{2}, start_range},
      {"m, 340282366920938463463374607431768211455, 1, T", Span{2}, start_range},
      {"", CALL_SITE, "expected identifier"},
      {"m, 1, 3", CALL_SITE, "expected `,`"},
      {"m, x, 3, T", Span{2}, "expected integer literal"},
      {"m, -1, 3, T", Span{2}, "expected integer literal"},
      {"m, «1», 3, T", Span{2}, "expected integer literal"},
      {"#[doc(hidden)] m, 1, 3, T", Span{0}, "expected identifier"},
      {"m, 1usize, 3, T", Span{2},
       "Parser failed: expected integer literal, because invalid digit found in string, found "
       "Literal { symbol: \"1usize\" } at LineColumn { line: 1, column: 3 }"},
      {"m,\n  1,\n   0x10, T", Span{4},
       "Parser failed: expected integer literal, because invalid digit found in string, found "
       "Literal { symbol: \"0x10\" } at LineColumn { line: 3, column: 3 }"},
      {"m, \"s\", 3, T", Span{2},
       "Parser failed: expected integer literal, because invalid digit found in string, found "
       "Literal { symbol: \"\\\"s\\\"\" } at LineColumn { line: 1, column: 3 }"},
      {"m, 340282366920938463463374607431768211456, 3, T", Span{2},
       "Parser failed: expected integer literal, because number too large to fit in target type, "
       "found Literal { symbol: \"340282366920938463463374607431768211456\" } at "
       "LineColumn { line: 1, column: 3 }"},
      // A missing stem is a failure of the grammar, at the token that ended
      // the list, so it comes before the checks of the range.
      {"m, 1, 3,", CALL_SITE, "expected identifier", true},
      {"m, 1, 3, 5", Span{6}, "expected identifier", true},
      {"m, 1, 3, ;", Span{6}, "expected identifier", true},
      {"m, 1, 3, (Join)", Span{6}, "expected identifier", true},
      {"m, 5, 3,", CALL_SITE, "expected identifier", true},
      {"m, " + word_over + ", 3, \"Join\"", Span{6}, "expected identifier", true},
      {"m, 1, 3", CALL_SITE, "expected `,`", true},
      {"m, 5, 3, Join", Span{4}, order, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Arena arena;
    const Source source(c.source);
    Result<AllTuples, UserError> parsed = parse_all_tuples(arena, source.input(), c.with_stem);
    ASSERT_FALSE(parsed.ok());
    EXPECT_TRUE(is_error(parsed.error(), c.span, c.message));
    // Refusing an input is an ordinary result and must not stop the arena.
    EXPECT_FALSE(arena.stopped());
  }
}

TEST(PrettyPrintError, ShowsAReasonUnchangedAndNoneWithoutAToken) {
  Arena arena;
  const Source source("x");
  // Built by hand because a keyword mismatch does not come out of a full parse, where a malformed
  // attribute counts as absent. Its detail is already a whole sentence, so it becomes the message
  // as it is, without the `expected` text.
  Failure reason = Failure::unexpected("expected `doc`", source.token(0));
  reason.kind = Failure::Kind::Reason;
  reason.detail = "keyword for \"KDoc\" expected, got \"x\" at LineColumn { line: 1, column: 0 }";
  EXPECT_TRUE(is_error(pretty_print_error(arena, reason), Span{0}, str(reason.detail)));

  // With no token, both the found token and its place print as `None`, and the span falls back to
  // the call site.
  Failure underlying = Failure::unexpected("expected integer literal", InputToken{});
  underlying.kind = Failure::Kind::Underlying;
  underlying.detail = "invalid digit found in string";
  EXPECT_TRUE(is_error(pretty_print_error(arena, underlying), CALL_SITE,
                              "Parser failed: expected integer literal, because invalid digit "
                              "found in string, found None at None"));
}

TEST(SpanError, PointsAtTheLiteral) {
  const Source source("a 7");
  // Token 1 rather than 0, so that a span left at zero would not pass.
  const IntLiteral literal{source.token(1), U128{0, 7}};
  EXPECT_TRUE(is_error(span_error(literal, "no"), Span{1}, "no"));
}

}  // namespace
}  // namespace all_tuples
