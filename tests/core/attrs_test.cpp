/*
 * Checks the attributes generated for one tuple arity, and the sentence they carry, by comparing
 * rendered tokens with expected text. The constants and the two doc builders spell attributes with
 * a space between tokens, as the renderer prints them. The sentence is pinned by its own table, so
 * the later tests can call documentation_sentence to build what they expect. The last test walks
 * the token trees themselves to check token kinds.
 */
#include "generation/attrs.hpp"

#include "support.hpp"

namespace all_tuples {
namespace {

const std::string HIDDEN = "# [ cfg_attr ( any ( docsrs , docsrs_dep ) , doc ( hidden ) ) ]";
const std::string CONDITIONAL_MARKER =
    "# [ cfg_attr ( any ( docsrs , docsrs_dep ) , doc ( fake_variadic ) ) ]";
const std::string GATE = "# [ cfg ( any ( docsrs , docsrs_dep ) ) ]";
const std::string MARKER = "# [ doc ( fake_variadic ) ]";

std::string conditional_doc(const std::string& sentence) {
  // The sentence goes in unescaped, so it must hold no quotes or backslashes.
  return "# [ cfg_attr ( any ( docsrs , docsrs_dep ) , doc = \"" + sentence + "\" ) ]";
}

std::string doc(const std::string& sentence) { return "# [ doc = \"" + sentence + "\" ]"; }

AllTuples record(bool fake_variadic, Arity start, Arity end) {
  AllTuples record;
  record.fake_variadic = fake_variadic;
  record.start = start;
  record.end = end;
  return record;
}

TEST(DocumentationSentence, StatesTheRange) {
  // The wording turns on three things: a start of 0 drops "down to", equal bounds give "exactly",
  // and an end of 0 or 1 takes the singular "item". The SIZE_MAX row expects a 64-bit size_t.
  struct Case {
    Arity start, end;
    const char* sentence;
  } cases[] = {
      {1, 15, "This trait is implemented for tuples down to 1 up to 15 items long."},
      {0, 15, "This trait is implemented for tuples up to 15 items long."},
      {1, 1, "This trait is implemented for tuple exactly 1 item long."},
      {2, 2, "This trait is implemented for tuple exactly 2 items long."},
      {0, 1, "This trait is implemented for tuples up to 1 item long."},
      {16, 20, "This trait is implemented for tuples down to 16 up to 20 items long."},
      {0, 0, "This trait is implemented for tuple exactly 0 item long."},
      {0, SIZE_MAX, "This trait is implemented for tuples up to 18446744073709551615 items long."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(documentation_sentence(c.start, c.end), c.sentence) << c.start << ".." << c.end;
  }
}

TEST(Attrs, ShapesForEachArity) {
  const std::string s_1_15 = documentation_sentence(1, 15);
  // An attribute is two top-level trees, the `#` and its bracket group, so one, two or three
  // attributes count 2, 4 or 6. Without the flag the rows expect nothing; with it, arity 0 gets
  // nothing and 2 or more is hidden. Arity 1 carries the sentence, and is gated when the range
  // leaves it out, as 0..0 also does.
  struct Case {
    bool fake_variadic;
    Arity start, end, n;
    std::string expected;
    std::size_t top_level;
  } cases[] = {
      {false, 1, 15, 0, "", 0},
      {false, 1, 15, 1, "", 0},
      {false, 1, 15, 2, "", 0},
      {false, 16, 20, 1, "", 0},
      {true, 0, 15, 0, "", 0},
      {true, 1, 15, 2, HIDDEN, 2},
      {true, 1, 15, 15, HIDDEN, 2},
      {true, 16, 20, 16, HIDDEN, 2},
      // Arity 1 inside the range: both attributes conditional.
      {true, 1, 15, 1, CONDITIONAL_MARKER + " " + conditional_doc(s_1_15), 4},
      {true, 0, 15, 1, CONDITIONAL_MARKER + " " + conditional_doc(documentation_sentence(0, 15)), 4},
      {true, 1, 1, 1, CONDITIONAL_MARKER + " " + conditional_doc(documentation_sentence(1, 1)), 4},
      {true, 0, 1, 1, CONDITIONAL_MARKER + " " + conditional_doc(documentation_sentence(0, 1)), 4},
      // Arity 1 after the range: the whole item is gated.
      {true, 2, 2, 1, GATE + " " + MARKER + " " + doc(documentation_sentence(2, 2)), 6},
      {true, 16, 20, 1, GATE + " " + MARKER + " " + doc(documentation_sentence(16, 20)), 6},
      {true, 0, 0, 1, GATE + " " + MARKER + " " + doc(documentation_sentence(0, 0)), 6},
  };
  for (const Case& c : cases) {
    // Names the failing row, since the checks below share one loop.
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end) + " arity " +
                 std::to_string(c.n) + (c.fake_variadic ? " fake_variadic" : ""));
    const TokenStream out = attrs(record(c.fake_variadic, c.start, c.end), c.n);
    // No `@`: every token at the call site.
    EXPECT_EQ(fixture::render_spans(out), c.expected);
    EXPECT_EQ(out.trees().size(), c.top_level);
    EXPECT_EQ(fixture::count_joint(out), 0u);
  }
}

TEST(Attrs, SentenceIsOneStringLiteralAndNoIdentIsRaw) {
  // The range leaves out arity 1, so this takes the gated form, with three attributes and one
  // sentence.
  const TokenStream out = attrs(record(true, 16, 20), 1);
  std::vector<TokenTree> pending = out.trees();
  std::size_t strings = 0;
  while (!pending.empty()) {
    // Copied, not referenced: the pop and the pushes below would invalidate a reference into the
    // vector.
    const TokenTree tree = pending.back();
    pending.pop_back();
    if (const auto* group = std::get_if<Group>(&tree)) {
      EXPECT_TRUE(group->delimiter == Delimiter::Parenthesis ||
                  group->delimiter == Delimiter::Bracket);
      // Nested trees join the same stack, so every depth is visited; the order does not matter to
      // checks made per token.
      for (const TokenTree& inner : group->stream->trees()) pending.push_back(inner);
    } else if (const auto* ident = std::get_if<Ident>(&tree)) {
      EXPECT_FALSE(ident->raw()) << ident->text;
    } else if (const auto* literal = std::get_if<Literal>(&tree)) {
      EXPECT_EQ(literal->kind, Literal::Kind::String);
      EXPECT_EQ(literal->text, documentation_sentence(16, 20));
      ++strings;
    }
  }
  // The checks in the loop would also pass if no literal were found, so the count is needed.
  EXPECT_EQ(strings, 1u);
}

}  // namespace
}  // namespace all_tuples
