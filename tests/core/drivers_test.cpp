#include "drivers.hpp"

#include <set>
#include <string_view>

#include "generation/expected_attrs.hpp"
#include "host/fixture.hpp"

namespace all_tuples {
namespace {

using namespace expected;
using fixture::parse_record;
using fixture::render;
using fixture::render_spans;
using fixture::Source;
using flat::source_for;
using fixture::trees;

std::string name_of(const Macro& macro) { return fixture::str(macro.name); }

// Lists the arities of the range that `make_invocation_range` gives, with the added 1 at the end,
// so that the cases can compare plain vectors.
std::vector<Arity> arities(Arity start, Arity end, bool fake_variadic) {
  AllTuples record;
  record.start = start;
  record.end = end;
  record.fake_variadic = fake_variadic;
  const InvocationRange range = make_invocation_range(record);
  std::vector<Arity> out;
  // The loop below pushes before it tests, so an empty range has to leave here or it would yield
  // its start.
  if (range.start > range.end) return out;
  // The end is tested after the push and by equality, because `n <= range.end` holds for every `n`
  // when the end is SIZE_MAX, and the increment would wrap to 0.
  for (Arity n = range.start;; ++n) {
    out.push_back(n);
    if (n == range.end || out.size() > 100) break;  // a range that would wrap around
  }
  if (range.trailing_one) out.push_back(1);
  return out;
}

// Needs `last` below SIZE_MAX, since its loop tests with `<=`.
std::vector<Arity> ascending(Arity first, Arity last) {
  std::vector<Arity> out;
  for (Arity n = first; n <= last; ++n) out.push_back(n);
  return out;
}

TEST(MakeInvocationRange, WalksTheRangeThenTheAddedOne) {
  const Arity max = SIZE_MAX;
  // The added 1 comes with `fake_variadic` when the start is above 1: 2..4 gives 2, 3, 4, 1. A
  // range from 1 has it already, and one from 0 gets none even if it ends at 0. The ranges at
  // SIZE_MAX check that the walk stops at the last value.
  struct Case {
    Arity start, end;
    bool fake_variadic;
    std::vector<Arity> expected;
  } cases[] = {
      {1, 15, false, ascending(1, 15)},
      {0, 15, false, ascending(0, 15)},
      {16, 20, false, ascending(16, 20)},
      {5, 5, false, {5}},
      {1, 15, true, ascending(1, 15)},
      {0, 3, true, {0, 1, 2, 3}},
      {2, 4, true, {2, 3, 4, 1}},
      {5, 5, true, {5, 1}},
      {1, 1, true, {1}},
      {0, 0, true, {0}},
      {max - 2, max, false, {max - 2, max - 1, max}},
      {max - 2, max, true, {max - 2, max - 1, max, 1}},
      {max, max, true, {max, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(arities(c.start, c.end, c.fake_variadic), c.expected)
        << c.start << ".." << c.end << (c.fake_variadic ? " fake_variadic" : "");
  }
}

TEST(Macros, EachRowIsFoundByItsNameAlone) {
  // The address is compared, so a lookup that returned another row, or a copy, fails.
  for (const Macro& macro : MACROS) EXPECT_EQ(find_macro(macro.name), &macro) << name_of(macro);
  // Near misses: empty, one letter short, one character long, another case, and the start of a
  // longer name. The one of 11 bytes ends in a NUL that belongs to the name, so a comparison that
  // stopped at the NUL would wrongly match it.
  for (const Str name : {Str(""), Str("all_tuple"), Str("all_tuples_"), Str("All_tuples"), Str("all_tuples\0", 11),
                         Str("all_tuples_with", 15)}) {
    EXPECT_EQ(find_macro(name), nullptr) << name;
  }
}

// Each case runs through the row that the entry finds for its name: a row
// with another macro's shape or arity fails.
TEST(Macros, EachRowExpandsItsMacro) {
  struct Case {
    const char* macro;
    const char* source;
    std::string expected;  // render_spans: `@` marks a span other than the call site
  } cases[] = {
      {"all_tuples", "m, 1, 3, P, p",
       "m@0 ! ( ( P0 , p0 ) ) ; m@0 ! ( ( P0 , p0 ) , ( P1 , p1 ) ) ; "
       "m@0 ! ( ( P0 , p0 ) , ( P1 , p1 ) , ( P2 , p2 ) ) ;"},
      {"all_tuples_with_size", "m, 1, 3, P, p",
       "m@0 ! ( 1usize , ( P0 , p0 ) ) ; m@0 ! ( 2usize , ( P0 , p0 ) , ( P1 , p1 ) ) ; "
       "m@0 ! ( 3usize , ( P0 , p0 ) , ( P1 , p1 ) , ( P2 , p2 ) ) ;"},
      {"all_tuples_enumerated", "m, 1, 2, T", "m@0 ! ( ( 0 , T0 ) ) ; m@0 ! ( ( 0 , T0 ) , ( 1 , T1 ) ) ;"},
      {"all_tuples", "m, 0, 1, T", "m@0 ! () ; m@0 ! ( T0 ) ;"},
      {"all_tuples_with_size", "m, 0, 0, T", "m@0 ! ( 0usize , ) ;"},
      {"all_tuples_enumerated", "m, 0, 0, T", "m@0 ! () ;"},
      {"all_tuples", "m, 4, 4, T", "m@0 ! ( T0 , T1 , T2 , T3 ) ;"},
      {"all_tuples", "r#loop, 1, 1, T q", "r#loop@0 ! ( T0 ) ;"},
      {"all_tuples_enumerated", "m, 3, 3,", "m@0 ! ( ( 0 , ) , ( 1 , ) , ( 2 , ) ) ;"},
      {"all_tuples", "#[doc(fake_variadic)] m, 2, 3, P, p",
       "m@5 ! ( " + HIDDEN + " ( P0 , p0 ) , ( P1 , p1 ) ) ; m@5 ! ( " + HIDDEN +
           " ( P0 , p0 ) , ( P1 , p1 ) , ( P2 , p2 ) ) ; m@5 ! ( " + GATE + " " + MARKER + " " +
           doc(sentence(2, 3)) + " ( P@11 , p@13 ) ) ;"},
      {"all_tuples_with_size", "#[doc(fake_variadic)] m, 1, 2, T",
       "m@5 ! ( 1usize , " + CONDITIONAL_MARKER + " " + conditional_doc(sentence(1, 2)) +
           " T@11 ) ; m@5 ! ( 2usize , " + HIDDEN + " T0 , T1 ) ;"},
      {"all_tuples_enumerated", "#[doc(fake_variadic)] m, 0, 1, T",
       "m@5 ! () ; m@5 ! ( " + CONDITIONAL_MARKER + " " + conditional_doc(sentence(0, 1)) +
           " ( 0 , T@11 ) ) ;"},
      {"all_tuples_with_size", "#[doc(fake_variadic)] m, 5, 5,",
       "m@5 ! ( 5usize , " + HIDDEN + " , , , , ) ; m@5 ! ( 1usize , " + GATE + " " + MARKER +
           " " + doc(sentence(5, 5)) + " ) ;"},
      {"all_tuples_enumerated_with_size", "m, 0, 2, T",
       "m@0 ! ( 0usize , ) ; m@0 ! ( 1usize , ( 0 , T0 ) ) ; m@0 ! ( 2usize , ( 0 , T0 ) , ( 1 , T1 ) ) ;"},
      {"all_tuples_enumerated_with_size", "m, 1, 2, P, p",
       "m@0 ! ( 1usize , ( 0 , P0 , p0 ) ) ; m@0 ! ( 2usize , ( 0 , P0 , p0 ) , ( 1 , P1 , p1 ) ) ;"},
      {"all_tuples_enumerated_with_size", "m, 2, 2,", "m@0 ! ( 2usize , ( 0 , ) , ( 1 , ) ) ;"},
      {"all_tuples_enumerated_with_size", "#[doc(fake_variadic)] m, 2, 3, T",
       "m@5 ! ( 2usize , " + HIDDEN + " ( 0 , T0 ) , ( 1 , T1 ) ) ; m@5 ! ( 3usize , " + HIDDEN +
           " ( 0 , T0 ) , ( 1 , T1 ) , ( 2 , T2 ) ) ; m@5 ! ( 1usize , " + GATE + " " + MARKER + " " +
           doc(sentence(2, 3)) + " ( 0 , T@11 ) ) ;"},
      {"all_tuples_enumerated_with_size", "#[doc(fake_variadic)] m, 0, 1, P, p",
       "m@5 ! ( 0usize , ) ; m@5 ! ( 1usize , " + CONDITIONAL_MARKER + " " + conditional_doc(sentence(0, 1)) +
           " ( 0 , P@11 , p@13 ) ) ;"},
      // The name is formed at the call site, as the indexed prefixes are: no `@`.
      {"all_tuples_named", "m, 0, 2, Join, T",
       "m@0 ! ( Join0 , 0usize , ) ; m@0 ! ( Join1 , 1usize , ( 0 , T0 ) ) ; "
       "m@0 ! ( Join2 , 2usize , ( 0 , T0 ) , ( 1 , T1 ) ) ;"},
      {"all_tuples_named", "m, 1, 2, Join, P, p",
       "m@0 ! ( Join1 , 1usize , ( 0 , P0 , p0 ) ) ; m@0 ! ( Join2 , 2usize , ( 0 , P0 , p0 ) , ( 1 , P1 , p1 ) ) ;"},
      {"all_tuples_named", "m, 2, 2, Join,", "m@0 ! ( Join2 , 2usize , ( 0 , ) , ( 1 , ) ) ;"},
      // Without its comma the stem ends the list: `T` is never read.
      {"all_tuples_named", "m, 1, 1, Join T", "m@0 ! ( Join1 , 1usize , ( 0 , ) ) ;"},
      {"all_tuples_named", "m, 10, 10, fn", "m@0 ! ( fn10 , 10usize , ( 0 , ) , ( 1 , ) , ( 2 , ) , ( 3 , ) , "
       "( 4 , ) , ( 5 , ) , ( 6 , ) , ( 7 , ) , ( 8 , ) , ( 9 , ) ) ;"},
      {"all_tuples_named", "m, 1, 1, r#fn, r#type", "m@0 ! ( r#fn1 , 1usize , ( 0 , r#type0 ) ) ;"},
      {"all_tuples_named", "m, 1, 1, \xce\xa9mega, T", "m@0 ! ( \xce\xa9mega1 , 1usize , ( 0 , T0 ) ) ;"},
      {"all_tuples_named", "#[doc(fake_variadic)] m, 0, 1, Join, T",
       "m@5 ! ( Join0 , 0usize , ) ; m@5 ! ( Join1 , 1usize , " + CONDITIONAL_MARKER + " " +
           conditional_doc(sentence(0, 1)) + " ( 0 , T@13 ) ) ;"},
      {"all_tuples_named", "#[doc(fake_variadic)] m, 2, 3, Join, P, p",
       "m@5 ! ( Join2 , 2usize , " + HIDDEN + " ( 0 , P0 , p0 ) , ( 1 , P1 , p1 ) ) ; m@5 ! ( Join3 , 3usize , " +
           HIDDEN + " ( 0 , P0 , p0 ) , ( 1 , P1 , p1 ) , ( 2 , P2 , p2 ) ) ; m@5 ! ( Join1 , 1usize , " + GATE +
           " " + MARKER + " " + doc(sentence(2, 3)) + " ( 0 , P@13 , p@15 ) ) ;"},
  };
  std::set<const Macro*> covered;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.macro) + "!(" + c.source + ")");
    const Macro* macro = find_macro(c.macro);
    ASSERT_NE(macro, nullptr);
    covered.insert(macro);
    Call call;
    const Source source(c.source);
    const TokenStream out = expand(call, *macro, source.input());
    ASSERT_FALSE(call.arena.stopped()) << call.arena.stop_reason();
    EXPECT_EQ(render_spans(out), c.expected);
    Arena answer;
    EXPECT_EQ(fixture::count_joint(encode(call, answer, out)), 0u);

    // Saturated means the count did not fit 64 bits.
    const std::uint64_t bound = count_expansion_tokens(parse_record(call.arena, c.source, macro->named), *macro);
    ASSERT_LT(bound, UINT64_MAX);
    EXPECT_LE(fixture::count_trees(out), bound);
  }
  for (const Macro& macro : MACROS) EXPECT_EQ(covered.count(&macro), 1u) << name_of(macro);
}

TEST(Drivers, ReturnTheErrorStreamAlone) {
  for (const Macro& macro : MACROS) {
    SCOPED_TRACE(name_of(macro));
    Call call;
    const Source source(source_for(macro, "m, 5, 3, T"));
    const TokenStream out = expand(call, macro, source.input());
    ASSERT_FALSE(call.arena.stopped());
    EXPECT_TRUE(fixture::is_error_stream(out, Span{4}, "`start` should <= `end`"));
    Arena answer;
    EXPECT_EQ(fixture::count_joint(encode(call, answer, out)), 0u);
  }
}

// A message too long for a piece, which only a giant input literal gives,
// ends the call as exhausted memory does.
TEST(ErrorStream, AMessageTooLongForAPieceStopsTheCall) {
  Call call;
  const char* text = "x";
  EXPECT_TRUE(fixture::is_error_stream(error_stream(call, UserError{Span{3}, "x"}), Span{3}, "x"));
  if (sizeof(std::size_t) > 4) {
    const TokenStream out = error_stream(call, UserError{Span{3}, Str(text, Piece::MAX_TEXT + 1)});
    EXPECT_TRUE(out.pieces.empty());
    EXPECT_TRUE(call.arena.stopped());
    EXPECT_EQ(call.arena.stop_reason(), "all-tuples: out of memory while expanding");
  }
}

TEST(CountExpansionTokens, AdmitsEnd1024WithFourPrefixes) {
  for (const Macro& macro : MACROS) {
    for (const char* call_text : {"m, 0, 1024, A, B, C, D", "#[doc(fake_variadic)] m, 2, 1024, A, B, C, D"}) {
      const std::string text = source_for(macro, call_text);
      SCOPED_TRACE(name_of(macro) + "!(" + text + ")");
      Call call;
      EXPECT_LE(count_expansion_tokens(parse_record(call.arena, text, macro.named), macro), MAX_EXPANSION_TOKENS);

      const Source source(text);
      const TokenStream out = expand(call, macro, source.input());
      ASSERT_FALSE(call.arena.stopped());
      // One invocation per arity, none of them an error: 0..=1024, or 2..=1024 and 1.
      const std::vector<Piece> top = trees(out);
      ASSERT_EQ(top.size(), 4u * (text[0] == '#' ? 1024 : 1025));
      for (std::size_t i = 0; i < top.size(); i += 4) ASSERT_EQ(render(top[i]), "m") << i;
    }
  }
}

// The largest `end` from `start` 0 that the crate docs give, per macro and prefix list.
TEST(CountExpansionTokens, StopsAtTheDocumentedEndsFromStartZero) {
  struct Case {
    const char* macro;
    std::string prefixes;
    std::uint64_t last;  // the last `end` admitted; the next one is refused
  } cases[] = {
      {"all_tuples", "T", 4092},
      // A long prefix meets the token limit first from `start` 0.
      {"all_tuples", std::string(10000, 'T'), 4092},
      {"all_tuples", "P, p", 2588},
      {"all_tuples_with_size", "T", 4091},
      {"all_tuples_with_size", "P, p", 2587},
      {"all_tuples_enumerated", "T", 2588},
      {"all_tuples_enumerated", "P, p", 2187},
      {"all_tuples_enumerated_with_size", "T", 2587},
      {"all_tuples_enumerated_with_size", "P, p", 2187},
      {"all_tuples_named", "T", 2587},
      {"all_tuples_named", "P, p", 2186},
  };
  for (const Case& c : cases) {
    const Macro& macro = *find_macro(c.macro);
    for (const std::uint64_t end : {c.last, c.last + 1}) {
      const std::string text = source_for(macro, "m, 0, " + std::to_string(end) + ", " + c.prefixes);
      SCOPED_TRACE(name_of(macro) + "!(" + text.substr(0, 40) + ")");
      Arena arena;
      const AllTuples record = parse_record(arena, text, macro.named);
      EXPECT_EQ(count_expansion_tokens(record, macro) <= MAX_EXPANSION_TOKENS, end == c.last);
      EXPECT_LE(count_ident_bytes(record), MAX_IDENT_BYTES);

      // The expansion agrees: every arity 0..=end, or the one error.
      Call call;
      const Source source(text);
      const TokenStream out = expand(call, macro, source.input());
      ASSERT_FALSE(call.arena.stopped()) << call.arena.stop_reason();
      if (end == c.last) {
        EXPECT_EQ(trees(out).size(), 4 * (end + 1));
      } else {
        EXPECT_TRUE(fixture::is_error_stream(
            out, record.end_span, "`end` is too large: the expansion would hold more than 16777216 tokens"));
      }
    }
  }
}

TEST(CountExpansionTokens, RejectsAHugeEndBeforeBuildingAnything) {
  const std::string word_max = fixture::word_max();
  const std::string below_max = std::to_string(SIZE_MAX - 1);
  struct Case {
    std::string source;
    bool overflows;  // with 64-bit words the count does not even fit: it saturates
  } cases[] = {
      {"m, 1, " + word_max + ", T", true},
      {"m, 0, " + word_max + ",", true},
      {"m, " + word_max + ", " + word_max + ", T", true},
      {"#[doc(fake_variadic)] m, " + below_max + ", " + word_max + ", T", true},
      {"m, 0, 1048576, T", false},
      {"m, 4294967295, 4294967295,", false},
      // One arity within the limit, whose identifier tuple list is not.
      {"m, 16000000, 16000000,", false},
  };
  for (const Macro& macro : MACROS) {
    for (const Case& c : cases) {
      const std::string text = source_for(macro, c.source);
      SCOPED_TRACE(name_of(macro) + "!(" + text + ")");
      Arena records;
      const AllTuples record = parse_record(records, text, macro.named);
      const std::uint64_t bound = count_expansion_tokens(record, macro);
      if (SIZE_MAX == UINT64_MAX) {
        EXPECT_EQ(bound == UINT64_MAX, c.overflows);
      }
      EXPECT_GT(bound, MAX_EXPANSION_TOKENS);

      // The call's own arena: all it hands out is the reading and the error.
      Call call;
      const Source source(text);
      const TokenStream out = expand(call, macro, source.input());
      ASSERT_FALSE(call.arena.stopped()) << call.arena.stop_reason();
      EXPECT_TRUE(fixture::is_error_stream(
          out, record.end_span, "`end` is too large: the expansion would hold more than 16777216 tokens"));
      EXPECT_LT(call.arena.allocated(), 4096u);
    }
  }
}

TEST(CountIdentBytes, CountsEachPrefixOncePerIndexWithItsDigits) {
  const std::string long_prefix(1000, 'P');
  struct Case {
    std::string source;
    std::uint64_t bytes;
    bool with_stem = false;
  };
  std::vector<Case> cases = {
      {"m, 0, 0, T", 0},
      {"m, 0, 1000,", 0},
      {"m, 0, 10, T", 10 + 10},
      // Indices 0..=10: eleven of each prefix, one of them with two digits.
      {"m, 0, 11, Ab, c", 3 * 11 + 2 * 12},
      // The raw marker is part of the text: `r#fn100`.
      {"m, 0, 101, r#fn", 4 * 101 + 10 + 90 * 2 + 3},
      // One arity far from zero forms every index below it.
      {"m, 100, 100, T", 100 + 10 + 90 * 2},
      // The last `end` below the limit, and the first above it.
      {"m, 133527, 133527, " + long_prefix, 134217052},
      {"m, 133528, 133528, " + long_prefix, 134218058},
      // The stem once per arity start..=end, with the arity's digits: `Join0`.
      {"m, 0, 0, Join,", 4 + 1, true},
      {"m, 0, 10, Join, T", 10 + 10 + 4 * 11 + 10 + 2, true},
      // One arity far from zero names one item.
      {"m, 100, 100, Join,", 4 + 3, true},
      {"m, 9, 10, r#fn,", 4 * 2 + 1 + 2, true},
      {"m, 0, 1, \xce\xa9mega,", 6 * 2 + 2, true},
      // The added arity 1 is named too, `Join1`; within the range it is counted once.
      {"#[doc(fake_variadic)] m, 2, 3, Join, T", 3 + 3 + 4 * 2 + 2 + 5, true},
      {"#[doc(fake_variadic)] m, 0, 3, Join,", 4 * 4 + 4, true},
  };
  // Only a 64-bit word holds an `end` whose count overflows 64 bits.
  if (SIZE_MAX == UINT64_MAX) {
    cases.push_back({"m, 0, " + fixture::word_max() + ", T", UINT64_MAX});
    cases.push_back({"m, 0, " + fixture::word_max() + ", Join,", UINT64_MAX, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.substr(0, 40));
    Arena arena;
    EXPECT_EQ(count_ident_bytes(parse_record(arena, c.source, c.with_stem)), c.bytes);
  }
  EXPECT_LE(134217052u, MAX_IDENT_BYTES);
  EXPECT_GT(134218058u, MAX_IDENT_BYTES);
}

TEST(CountIdentBytes, RejectsLongPrefixesAtEndBeforeFormingAny) {
  const std::string prefix(10000, 'T');
  const std::string sources[] = {
      "m, 100000, 100000, " + prefix,
      "m, 133528, 133528, " + std::string(1000, 'P'),
      "#[doc(fake_variadic)] m, 14000, 14000, " + prefix + ", p",
  };
  for (const Macro& macro : MACROS) {
    for (const std::string& call_text : sources) {
      const std::string text = source_for(macro, call_text);
      SCOPED_TRACE(name_of(macro) + "!(" + text.substr(0, 40) + ")");
      Arena records;
      const AllTuples record = parse_record(records, text, macro.named);
      EXPECT_LE(count_expansion_tokens(record, macro), MAX_EXPANSION_TOKENS);
      EXPECT_GT(count_ident_bytes(record), MAX_IDENT_BYTES);

      Call call;
      const Source source(text);
      const TokenStream out = expand(call, macro, source.input());
      ASSERT_FALSE(call.arena.stopped()) << call.arena.stop_reason();
      EXPECT_TRUE(fixture::is_error_stream(
          out, record.end_span,
          "`end` is too large: the expansion would hold more than 134217728 bytes of identifiers"));
      // The reading and the error, nothing of the identifiers.
      EXPECT_LT(call.arena.allocated(), 4096u + 2 * text.size());
    }
  }
}

// The crate docs' long stem: from `start` 0 with one prefix, the names'
// bytes, not the tokens, set the largest `end`.
TEST(CountIdentBytes, StopsALongStemAtTheDocumentedEnd) {
  const Macro& macro = *find_macro("all_tuples_named");
  const std::string stem(100000, 'S');
  for (const std::uint64_t end : {1341, 1342}) {
    Arena arena;
    const AllTuples record = parse_record(arena, "m, 0, " + std::to_string(end) + ", " + stem + ", T", true);
    EXPECT_LE(count_expansion_tokens(record, macro), MAX_EXPANSION_TOKENS) << end;
    EXPECT_EQ(count_ident_bytes(record) <= MAX_IDENT_BYTES, end == 1341) << end;
  }
}

// Both limits are inclusive: a call whose count is exactly the limit expands,
// and the same call one arity longer is refused.
TEST(Limits, AdmitExactlyTheLimitAndRefuseOneArityMore) {
  const std::string prefix(15427, 'P');
  const std::string stem(113070, 'S');
  struct Case {
    const char* macro;
    std::string admitted, refused;
    std::uint64_t (*count)(const AllTuples& record, const Macro& macro);
    std::uint64_t limit;
    const char* message;
  } cases[] = {
      {"all_tuples_enumerated", "#[doc(fake_variadic)] m, 2097144, 2097144,",
       "#[doc(fake_variadic)] m, 2097145, 2097145,", count_expansion_tokens, MAX_EXPANSION_TOKENS,
       "`end` is too large: the expansion would hold more than 16777216 tokens"},
      {"all_tuples", "m, 8698, 8698, " + prefix, "m, 8699, 8699, " + prefix,
       [](const AllTuples& record, const Macro&) { return count_ident_bytes(record); },
       MAX_IDENT_BYTES,
       "`end` is too large: the expansion would hold more than 134217728 bytes of identifiers"},
      // A long stem, named once per arity, meets it from `start` 0.
      {"all_tuples_named", "m, 0, 1186, " + stem, "m, 0, 1187, " + stem,
       [](const AllTuples& record, const Macro&) { return count_ident_bytes(record); },
       MAX_IDENT_BYTES,
       "`end` is too large: the expansion would hold more than 134217728 bytes of identifiers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.macro) + "!(" + c.admitted.substr(0, 40) + ")");
    const Macro& macro = *find_macro(c.macro);
    {
      Arena records;
      ASSERT_EQ(c.count(parse_record(records, c.admitted, macro.named), macro), c.limit);
      Call call;
      const Source source(c.admitted);
      const TokenStream out = expand(call, macro, source.input());
      ASSERT_FALSE(call.arena.stopped()) << call.arena.stop_reason();
      const std::vector<Piece> top = trees(out);
      ASSERT_GE(top.size(), 4u);
      EXPECT_EQ(render(top[0]), "m");
      EXPECT_EQ(render(top[1]), "!");
    }
    Arena records;
    const AllTuples record = parse_record(records, c.refused, macro.named);
    ASSERT_GT(c.count(record, macro), c.limit);
    Call call;
    const Source source(c.refused);
    const TokenStream out = expand(call, macro, source.input());
    ASSERT_FALSE(call.arena.stopped()) << call.arena.stop_reason();
    EXPECT_TRUE(fixture::is_error_stream(out, record.end_span, c.message));
  }
}

// The heaviest shapes the limits admit, scaled down: one long arity without
// prefixes or with one, and a full range. The expansion takes less memory
// than its answer, and the answer is sized before it is written.
TEST(Expand, TakesLessThanItsAnswerAndWritesTheAnswerOnce) {
  for (const Macro& macro : MACROS) {
    for (const char* call_text : {"m, 20000, 20000,", "m, 20000, 20000, T", "m, 0, 200, T", "m, 3000, 3000, P, p"}) {
      const std::string text = source_for(macro, call_text);
      SCOPED_TRACE(name_of(macro) + "!(" + text + ")");
      Call call;
      const Source source(text);
      const TokenStream out = expand(call, macro, source.input());
      ASSERT_FALSE(call.arena.stopped());
      const std::size_t expanded = call.arena.allocated();

      Arena kept;
      const Encoded encoded = encode(call, kept, out);
      ASSERT_FALSE(kept.stopped());
      const std::size_t answer = encoded.items.size() * sizeof(at_output_item) + encoded.text.size();
      // Below twice the answer with the answer beside it, which the encoder
      // writes once, with no bookkeeping beyond the streams themselves.
      EXPECT_LT(expanded, answer);
      EXPECT_EQ(call.arena.allocated(), expanded);
      EXPECT_LE(kept.allocated(), answer + 1024);
    }
  }
}

}  // namespace
}  // namespace all_tuples
