/*
 * Checks the attributes put before a generated item when the fake-variadic marker is on, and the
 * documentation sentence inside them. `build_attrs` prepares the attributes of one call from its
 * range, and `attrs` then picks those of one arity, so the tests build once and ask with different
 * arities. The expected texts come from the `expected` namespace, where `sentence` looks up the
 * same table the sentence test walks. Results live in the `Call`'s arena, so the `Call` has to
 * outlive the views taken from it.
 */
#include "generation/attrs.hpp"

#include "expected_attrs.hpp"
#include "host/fixture.hpp"

namespace all_tuples {
namespace {

using namespace expected;
using fixture::str;
using fixture::trees;

// Only the flag and the range are set: the attributes under test depend on nothing else here, so
// the macro name and the identifiers keep their defaults.
AllTuples record(bool fake_variadic, Arity start, Arity end) {
  AllTuples record;
  record.fake_variadic = fake_variadic;
  record.start = start;
  record.end = end;
  return record;
}

TEST(DocumentationSentence, StatesTheRange) {
  for (const expected::Sentence& c : expected::SENTENCES) {
    Arena arena;
    EXPECT_EQ(str(documentation_sentence(arena, c.start, c.end)), c.text)
        << c.start << ".." << c.end;
  }
}

// `top_level` counts two trees per attribute, the `#` and its bracket group: 2 for the hidden
// attribute, 4 for the conditional pair, 6 for the gate, marker and sentence.
TEST(Attrs, ShapesForEachArity) {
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
      {true, 1, 15, 1, CONDITIONAL_MARKER + " " + conditional_doc(sentence(1, 15)), 4},
      {true, 0, 15, 1, CONDITIONAL_MARKER + " " + conditional_doc(sentence(0, 15)), 4},
      {true, 1, 1, 1, CONDITIONAL_MARKER + " " + conditional_doc(sentence(1, 1)), 4},
      {true, 0, 1, 1, CONDITIONAL_MARKER + " " + conditional_doc(sentence(0, 1)), 4},
      // Arity 1 after the range: the whole item is gated.
      {true, 2, 2, 1, GATE + " " + MARKER + " " + doc(sentence(2, 2)), 6},
      {true, 16, 20, 1, GATE + " " + MARKER + " " + doc(sentence(16, 20)), 6},
      {true, 0, 0, 1, GATE + " " + MARKER + " " + doc(sentence(0, 0)), 6},
  };
  // The size estimate relies on the largest shape: none is larger, one as large.
  std::uint64_t largest = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end) + " arity " +
                 std::to_string(c.n) + (c.fake_variadic ? " fake_variadic" : ""));
    Call call;
    const CallAttrs built = build_attrs(call, record(c.fake_variadic, c.start, c.end));
    const View<Piece> out = attrs(built, c.n);
    // No `@`: every token at the call site.
    EXPECT_EQ(fixture::render_spans(out), c.expected);
    EXPECT_EQ(trees(out).size(), c.top_level);
    TokenStream whole;
    whole.append(call.arena, out);
    // The answer is encoded into an arena of its own, apart from the call's. No punctuation in it
    // may be joint, since no two signs here form one operator.
    Arena answer;
    EXPECT_EQ(fixture::count_joint(encode(call, answer, whole)), 0u);
    const std::uint64_t count = fixture::count_trees(out);
    EXPECT_LE(count, MAX_ATTRS_TREES);
    if (count > largest) largest = count;
  }
  // Equality keeps the bound tight as well as sufficient. Counting a group as one tree plus its
  // content, the hidden shape has 13 trees, the gated one 19 and the conditional pair 26, so the
  // arity 1 rows inside the range are the ones that reach it.
  EXPECT_EQ(largest, MAX_ATTRS_TREES);
}

// A long range holds the hidden attribute once: every hidden arity shares its group.
TEST(Attrs, HiddenAritiesShareOneAttribute) {
  Call call;
  const CallAttrs built = build_attrs(call, record(true, 0, 40));
  const std::vector<Piece> two = trees(attrs(built, 2));
  const std::vector<Piece> forty = trees(attrs(built, 40));
  ASSERT_EQ(two.size(), 2u);
  ASSERT_EQ(forty.size(), 2u);
  EXPECT_EQ(two[1].kind(), AT_OUT_GROUP);
  EXPECT_EQ(two[1].stream(), forty[1].stream());
}

TEST(Attrs, SentenceIsOneStringLiteralAndNoIdentIsRaw) {
  Call call;
  const CallAttrs built = build_attrs(call, record(true, 16, 20));
  std::vector<Piece> pending = trees(attrs(built, 1));
  std::size_t strings = 0;
  while (!pending.empty()) {
    // A copy, not a reference: the element is popped at once, and the pushes below may reallocate
    // `pending`.
    const Piece tree = pending.back();
    pending.pop_back();
    if (tree.kind() == AT_OUT_GROUP) {
      EXPECT_TRUE(tree.delimiter() == AT_PARENTHESIS || tree.delimiter() == AT_BRACKET);
      for (const Piece inner : trees(fixture::content(tree))) pending.push_back(inner);
    } else if (tree.kind() == AT_OUT_IDENT) {
      EXPECT_FALSE(tree.raw()) << tree.text();
    } else if (tree.kind() != AT_OUT_PUNCT) {
      // Whatever is not a group, identifier or punctuation must be the sentence, so a second
      // literal of another kind fails here.
      EXPECT_EQ(tree.kind(), AT_OUT_STRING);
      EXPECT_EQ(str(tree.text()), sentence(16, 20));
      ++strings;
    }
  }
  EXPECT_EQ(strings, 1u);
}

}  // namespace
}  // namespace all_tuples
