#include "host/tokens.hpp"

#include <string>

#include "reading/record.hpp"
#include "support.hpp"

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
    EXPECT_FALSE(source.input().host_failed);
  }
}

std::uint8_t refuse_start(void*, std::uint64_t, std::uint64_t*, std::uint64_t*) noexcept { return 0; }
std::uint8_t refuse_debug(void*, std::uint64_t, const char**, std::uint64_t*) noexcept { return 0; }

// A host that cannot answer ends the call with a stop, whatever message it was for.
TEST(InputToken, AHostThatCannotAnswerStopsTheCall) {
  const at_v3_host refusing{refuse_start, refuse_debug, nullptr};
  for (const char* text : {"m, 1x, 2, T", "#[doc(fake)] m, 0, 2, T"}) {
    SCOPED_TRACE(text);
    const flat::FlatInput input = flat::lex(text);
    const at_v3_output out = at_v3_expand(AT_ALL_TUPLES, input.records.data(), input.records.size(),
                                          input.text.data(), input.text.size(), &refusing);
    EXPECT_EQ(flat::stop_of(out), "all-tuples: the host could not describe a token");
    at_v3_free(out.owner);
  }
  const flat::FlatInput input = flat::lex("m, 0, 2, T");
  const at_v3_output fine = at_v3_expand(AT_ALL_TUPLES, input.records.data(), input.records.size(),
                                         input.text.data(), input.text.size(), &refusing);
  EXPECT_EQ(flat::stop_of(fine), "");
  at_v3_free(fine.owner);
  const at_v3_output none = at_v3_expand(AT_ALL_TUPLES, input.records.data(), input.records.size(),
                                         input.text.data(), input.text.size(), nullptr);
  EXPECT_EQ(flat::stop_of(none), "all-tuples: the host passed no callbacks");
  at_v3_free(none.owner);
}

// A stream packs each tree into two words: every kind comes back whole, its
// span included.
TEST(TokenStream, KeepsEveryKindOfTreeWhole) {
  Arena arena;
  const Source source("r#in");
  TokenStream inner;
  ASSERT_TRUE(inner.push(arena, make_punct('~', Span{7}, Spacing::Joint)));
  TokenTree huge = usize_suffixed(0);
  huge.value = UINT64_MAX;
  huge.span = Span{8};
  TokenTree text = string_literal("a \"b\"");
  text.span = Span{9};
  const TokenTree trees_in[] = {
      make_ident("r#fn", Span{1}),
      to_ident(arena, InputToken{&source.input(), 0}),
      make_punct('\'', Span{2}, Spacing::Joint),
      make_punct(',', Span{3}),
      usize_unsuffixed(0),
      huge,
      text,
      make_group(arena, Delimiter::Brace, inner, Span{4}),
      make_group(arena, Delimiter::Bracket, TokenStream{}, Span{5}),
      make_group(arena, Delimiter::None, inner, Span{6}),
  };
  TokenStream stream;
  for (const TokenTree& tree : trees_in) ASSERT_TRUE(stream.push(arena, tree));
  EXPECT_EQ(fixture::render_spans(stream),
            R"(r#fn@1 r#in@0 '@2 ,@3 0 18446744073709551615usize@8 "a "b""@9 {@4 ~@7 } [@5] «@6 ~@7 »)");
  EXPECT_EQ(fixture::count_joint(stream), 3u);
  const std::vector<TokenTree> out = trees(stream);
  ASSERT_EQ(out.size(), 10u);
  ASSERT_NE(out[1].source, nullptr);
  EXPECT_EQ(out[1].source->record, 0u);
  EXPECT_EQ(out[0].source, nullptr);
  EXPECT_FALSE(arena.failed());
}

// A text too long to pack is refused as memory is: the call runs out.
TEST(TokenStream, RefusesATextTooLongToPack) {
  Arena arena;
  TokenStream stream;
  const char* text = "x";
  EXPECT_TRUE(stream.push(arena, make_ident(Str(text, 1))));
  if (sizeof(std::size_t) > 4) {
    EXPECT_FALSE(stream.push(arena, string_literal(Str(text, Piece::MAX_TEXT + 1))));
    EXPECT_TRUE(arena.failed());
    EXPECT_EQ(stream.pieces.size(), 1u);
  }
}

// The driver appends one small invocation at a time to its output.
TEST(TokenStream, AppendingSmallStreamsKeepsOrderAndGrowsGeometrically) {
  constexpr std::size_t APPENDS = 1000;
  Arena arena;
  std::vector<TokenStream> parts(APPENDS);
  for (TokenStream& part : parts) {
    ASSERT_TRUE(part.pieces.reserve(arena, 4));
    for (const char ch : {'a', 'b', 'c', 'd'}) ASSERT_TRUE(part.push(arena, make_punct(ch)));
  }
  TokenStream output;
  const std::size_t before = arena.allocated();
  for (const TokenStream& part : parts) ASSERT_TRUE(output.append(arena, part));
  const std::size_t bytes = arena.allocated() - before;
  const std::vector<TokenTree> all = trees(output);
  ASSERT_EQ(all.size(), 4 * APPENDS);
  EXPECT_EQ(render(all[4]), "a");
  EXPECT_EQ(render(all.back()), "d");
  // An exact reserve per append reallocates every time: about APPENDS / 2
  // times the final size, instead of about twice it.
  EXPECT_LT(bytes, 8 * all.size() * sizeof(Piece));
  EXPECT_FALSE(arena.failed());
}

}  // namespace
}  // namespace all_tuples
