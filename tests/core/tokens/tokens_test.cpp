#include "tokens/tokens.hpp"

#include <string>

#include "drivers.hpp"
#include "reading/record.hpp"
#include "host/fixture.hpp"

namespace all_tuples {
namespace {

using fixture::render;
using fixture::Source;
using fixture::trees;

// Positions and debug texts cost the compiler time that grows with the line;
// the core asks for them only for what the message it makes shows.
TEST(InputToken, AsksTheHostOnlyForWhatAMessageShows) {
  std::string tail;
  for (int i = 0; i < 200; ++i) tail += " (x, [1, \"s\"]) ;";
  const struct {
    std::string source;
    std::size_t starts;
    std::size_t debugs;
  } cases[] = {
      {"m, 0, 2, T, U;" + tail, 0, 0},
      {"#[doc(fake_variadic)] m, 0, 2, T" + tail, 0, 0},
      {"m, x, 2, T" + tail, 0, 0},              // expected a literal: no position in it
      {"m, 1x, 2, T" + tail, 1, 1},             // the found literal, shown with its position
      {"#[doc(fake)] m, 0, 2, T" + tail, 1, 0},  // the keyword's position, in a discarded reason
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.substr(0, 24));
    Arena arena;
    Source source(c.source);
    const flat::Asked& asked = source.asked();
    parse_all_tuples(arena, source.input());
    EXPECT_EQ(asked.starts, c.starts);
    EXPECT_EQ(asked.debugs, c.debugs);
    EXPECT_FALSE(arena.stopped());
  }
}

std::uint8_t refuse_start(void*, std::uint64_t, std::uint64_t*, std::uint64_t*) noexcept { return 0; }
std::uint8_t refuse_debug(void*, std::uint64_t, const char**, std::uint64_t*) noexcept { return 0; }

// A host that cannot answer ends the call with a stop, whatever message it was for.
TEST(InputToken, AHostThatCannotAnswerStopsTheCall) {
  const at_host refusing{refuse_start, refuse_debug, nullptr};
  const auto expand = [](const flat::FlatInput& input, const at_host* host) {
    return at_expand(AT_ABI_VERSION, "all_tuples", 10, input.records.data(), input.records.size(),
                     input.text.data(), input.text.size(), host);
  };
  for (const char* text : {"m, 1x, 2, T", "#[doc(fake)] m, 0, 2, T"}) {
    SCOPED_TRACE(text);
    const flat::FlatInput input = flat::lex(text);
    const at_output out = expand(input, &refusing);
    EXPECT_EQ(flat::stop_of(out), "all-tuples: the host could not describe a token");
    at_free(out.owner);
  }
  const flat::FlatInput input = flat::lex("m, 0, 2, T");
  const at_output fine = expand(input, &refusing);
  EXPECT_EQ(flat::stop_of(fine), "");
  at_free(fine.owner);
  const at_output none = expand(input, nullptr);
  EXPECT_EQ(flat::stop_of(none), "all-tuples: the host passed no callbacks");
  at_free(none.owner);
}

// A stream packs each tree into two words: every kind comes back whole, its
// span included.
TEST(TokenStream, KeepsEveryKindOfTreeWhole) {
  Call call;
  const Source source("r#in");
  TokenStream inner;
  inner.push(call.arena, make_punct('~', Span{7}));
  const SharedStream* shared = share(call, inner);
  TokenStream empty;
  const Piece pieces[] = {
      make_ident("r#fn", Span{1}),
      copy_ident(source.token(0)),
      make_punct('\'', Span{2}),
      make_punct(',', Span{3}),
      usize_unsuffixed(0),
      usize_suffixed(SIZE_MAX),
      string_literal("a \"b\""),
      make_group(AT_BRACE, shared, Span{4}),
      make_group(call, AT_BRACKET, empty, Span{5}),
      make_group(AT_NO_DELIMITER, shared, Span{6}),
  };
  TokenStream stream;
  for (const Piece piece : pieces) stream.push(call.arena, piece);
  EXPECT_EQ(fixture::render_spans(stream), R"(r#fn@1 r#in@0 '@2 ,@3 0 )" + fixture::word_max() +
                                               R"(usize "a "b"" {@4 ~@7 } [@5] «@6 ~@7 »)");
  const std::vector<Piece> out = trees(stream);
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(out[0].kind(), AT_OUT_IDENT);
  EXPECT_TRUE(out[0].raw());
  EXPECT_EQ(out[0].text(), "fn");
  EXPECT_EQ(out[1].kind(), AT_OUT_INPUT_IDENT);
  EXPECT_EQ(out[1].input_record(), 0u);
  EXPECT_EQ(out[2].kind(), AT_OUT_PUNCT);
  EXPECT_EQ(out[5].value(), SIZE_MAX);
  EXPECT_EQ(out[9].stream(), shared);
  EXPECT_EQ(out[0].stream(), nullptr);
  EXPECT_FALSE(call.arena.stopped());
}

// A shared stream takes the pieces of the one it was built in, gets the next
// id, and counts what the answer will hold of it; one splice alone is its target.
TEST(Share, MovesThePiecesInOrderAndAStreamOfOneSpliceIsItsTarget) {
  Call call;
  TokenStream a;
  a.push(call.arena, make_ident("a"));
  a.push(call.arena, string_literal("text"));
  const SharedStream* first = share(call, a);
  EXPECT_TRUE(a.pieces.empty());
  ASSERT_EQ(first->pieces.size, 2u);
  EXPECT_EQ(first->id, 0u);
  TokenStream one;
  one.push(call.arena, splice(first));
  EXPECT_EQ(share(call, one), first);
  TokenStream empty;
  const SharedStream* second = share(call, empty);
  EXPECT_EQ(second->id, 1u);
  EXPECT_TRUE(second->pieces.empty());
  ASSERT_EQ(call.shared.size(), 2u);
  EXPECT_EQ(call.shared[0], first);
  EXPECT_EQ(call.shared[1], second);
  EXPECT_EQ(call.shared_items, 2u + 1u + 1u);
  EXPECT_EQ(call.shared_text, 5u);
}

// The driver appends one small invocation at a time to its output.
TEST(TokenStream, AppendingSmallStreamsKeepsOrderAndGrowsGeometrically) {
  constexpr std::size_t APPENDS = 1000;
  Arena arena;
  std::vector<TokenStream> parts(APPENDS);
  for (TokenStream& part : parts) {
    ASSERT_TRUE(part.pieces.reserve(arena, 4));
    for (const char ch : {'a', 'b', 'c', 'd'}) part.push(arena, make_punct(ch));
  }
  TokenStream output;
  const std::size_t before = arena.allocated();
  for (const TokenStream& part : parts) output.append(arena, part.pieces.view());
  const std::size_t bytes = arena.allocated() - before;
  const std::vector<Piece> all = trees(output);
  ASSERT_EQ(all.size(), 4 * APPENDS);
  EXPECT_EQ(render(all[4]), "a");
  EXPECT_EQ(render(all.back()), "d");
  // An exact reserve per append reallocates every time: about APPENDS / 2
  // times the final size, instead of about twice it.
  EXPECT_LT(bytes, 8 * all.size() * sizeof(Piece));
  EXPECT_FALSE(arena.stopped());
}

}  // namespace
}  // namespace all_tuples
