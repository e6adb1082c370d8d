/*
 * Checks the flat answer that `encode` makes from an expansion's token streams, by rebuilding a
 * stream from it and comparing the two as rendered text with spans. Outputs come from real
 * expansions and from hand-built streams that share parts, and both go through `check_encoding`,
 * which encodes, decodes and then inspects stream counts and last-use marks. Pieces live in the
 * arena of a `Call`, so that call must outlive its streams, while the answer gets an arena of its
 * own. Other tests cover the checking of input records before use, and limits on the size of the
 * answer and on the memory held with it.
 */
#include "tokens/encode.hpp"

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "drivers.hpp"
#include "host/fixture.hpp"
#include "support/text.hpp"

namespace all_tuples {
namespace {

using fixture::render_spans;
using fixture::Source;

// Rebuilds the output the way the host does, after the shared checks of its
// structure, into `call`; input identifiers come from `input`.
struct Decoded {
  TokenStream root;
  // Empty while nothing is wrong. Callers must look at it first, as `root` may be unfilled or
  // incomplete otherwise.
  std::string error;
  std::vector<std::vector<std::size_t>> references;  // item positions, per stream id
};

// Streams are rebuilt in id order. A group or splice looks its target up among those already
// built, so a stream has to come before its users. `input` may be null when the output holds no
// input identifiers.
Decoded decode(Call& call, const Encoded& encoded, const Input* input = nullptr) {
  Arena& arena = call.arena;
  Decoded out;
  // Structure is checked before any item is read below, because the loop indexes items and streams
  // without further bounds checks.
  const flat::Decoded checked =
      flat::decode(encoded.items.view().data, encoded.items.size(), encoded.text.size(), encoded.root);
  out.error = checked.error;
  out.references = checked.references;
  if (out.error.empty() && checked.streams.size() != encoded.stream_count) out.error = "the stream count differs";
  if (!out.error.empty()) return out;
  std::vector<const SharedStream*> streams;
  std::vector<TokenStream> root(1);
  for (const auto& [first, end] : checked.streams) {
    TokenStream current;
    for (std::size_t at = first; at < end; ++at) {
      const at_output_item& item = encoded.items[at];
      const Span span{item.span};
      // Copied so that the rebuilt pieces do not depend on the answer's memory.
      const Str text = copy(arena, Str(encoded.text.view().data + item.text_offset, item.text_len));
      Piece piece;
      switch (item.kind) {
        case AT_OUT_IDENT:
          // A raw identifier is stored as bare text plus a flag, so `fn` with `raw` set becomes
          // `r#fn` again. The joined string is a temporary that dies with this statement, hence
          // the copy into the arena.
          piece = make_ident(copy(arena, Str((item.raw ? "r#" + fixture::str(text) : fixture::str(text)).c_str())), span);
          break;
        case AT_OUT_INPUT_IDENT:
          // The index is compared with the count before the record is read. The span must equal
          // that record's own, which catches an item that names the wrong token.
          if (input == nullptr || item.input_record >= input->count || item.span != input->tokens[item.input_record].span) {
            out.error = "item " + std::to_string(at) + " names no input identifier at its span";
            return out;
          }
          piece = copy_ident(InputToken{input, static_cast<std::size_t>(item.input_record)});
          break;
        case AT_OUT_PUNCT:
          // Joint spacing is noted as an error here because the rendered text would not show it.
          if (item.spacing != AT_ALONE) out.error = "item " + std::to_string(at) + " is joint";
          piece = make_punct(static_cast<char>(item.ch), span);
          break;
        case AT_OUT_INT:
          piece = usize_unsuffixed(item.integer);
          break;
        case AT_OUT_INT_USIZE:
          piece = usize_suffixed(item.integer);
          break;
        case AT_OUT_STRING:
          piece = string_literal(text);
          break;
        case AT_OUT_SPLICE:
          // A splice puts its target's pieces straight into the current stream, so there is no
          // piece to push, and `continue` skips the span check and the push below.
          current.append(arena, streams[item.stream]->pieces);
          continue;
        default:  // a group; the shared checks admit no other kind here
          piece = make_group(item.delimiter, streams[item.stream], span);
          break;
      }
      // Identifiers, punctuation and groups may carry a span of their own. What is left is the two
      // integer kinds and strings, which must sit at the call site.
      if (item.kind != AT_OUT_IDENT && item.kind != AT_OUT_PUNCT && item.kind != AT_OUT_GROUP &&
          item.kind != AT_OUT_INPUT_IDENT && item.span != AT_CALL_SITE) {
        out.error = "item " + std::to_string(at) + " is a literal off the call site";
      }
      current.push(arena, piece);
    }
    // The position in `streams` is the stream's id in the answer, so one entry is added per
    // stream, even for an empty one.
    streams.push_back(share(call, current));
  }
  if (arena.stopped()) {
    out.error = "the decoder's arena is exhausted";
    return out;
  }
  out.root.append(arena, streams[encoded.root]->pieces);
  return out;
}

// An output together with the call that owns its memory. The call is held by pointer, so it keeps
// its address when the vector of outputs grows or an output is moved. A `streams` of 0 means the
// count is not known and is not checked.
struct Output {
  std::string name;
  std::unique_ptr<Call> call;
  TokenStream stream;
  std::uint64_t streams;  // the distinct streams it holds once aliases resolve
};

// Hand-built outputs with aliases and many streams, each in a call of its own.
std::vector<Output> hand_built() {
  std::vector<Output> outputs;
  {
    // shared = `a ,`; alias = one splice of it; chain = one splice of alias.
    auto call = std::make_unique<Call>();
    Arena& arena = call->arena;
    TokenStream a;
    a.push(arena, make_ident("a", Span{7}));
    a.push(arena, make_punct(','));
    const SharedStream* shared = share(*call, a);
    TokenStream one_splice;
    one_splice.push(arena, splice(shared));
    const SharedStream* alias = share(*call, one_splice);
    TokenStream chain_of_splices;
    chain_of_splices.push(arena, splice(alias));
    const SharedStream* chain = share(*call, chain_of_splices);
    TokenStream mixed;
    // The same target is reached in three ways: through one alias, through a chain of two, and
    // directly. All of them must end at one stream in the answer.
    mixed.push(arena, make_group(AT_BRACKET, alias, Span{3}));
    mixed.push(arena, splice(chain));
    mixed.push(arena, make_group(AT_BRACE, shared));
    mixed.push(arena, usize_suffixed(9));
    // Both groups and the splice stand for `shared`: it and the root.
    outputs.push_back({"aliases", std::move(call), std::move(mixed), 2});
  }
  {
    auto call = std::make_unique<Call>();
    TokenStream a;
    a.push(call->arena, make_ident("a"));
    const SharedStream* shared = share(*call, a);
    TokenStream root_alias;
    // The root holds nothing but a splice, so it is the shared stream itself and the answer has
    // one stream, not two.
    root_alias.push(call->arena, splice(shared));
    outputs.push_back({"root is an alias", std::move(call), std::move(root_alias), 1});
  }
  {
    // Many streams, each in a group, every second one also spliced into the next.
    auto call = std::make_unique<Call>();
    TokenStream many;
    const SharedStream* previous = nullptr;
    for (std::size_t i = 0; i < 3000; ++i) {
      TokenStream leaf;
      leaf.push(call->arena, usize_unsuffixed(i));
      // Leaf 2 holds `2` and a splice of leaf 1, leaf 4 a splice of leaf 3, and so on. Odd leaves
      // are thus used twice: by the next leaf and by their group in the root.
      if (previous != nullptr && i % 2 == 0) leaf.push(call->arena, splice(previous));
      const SharedStream* stream = share(*call, leaf);
      many.push(call->arena, make_group(AT_PARENTHESIS, stream, Span{static_cast<std::uint32_t>(i)}));
      previous = stream;
    }
    // The last leaf, 2999, has no successor, so its second use is here in the root, after its
    // group. The count is 3000 leaves and the root.
    many.push(call->arena, splice(previous));
    outputs.push_back({"many streams", std::move(call), std::move(many), 3001});
  }
  {
    auto call = std::make_unique<Call>();
    // An output without tokens still has a root, hence one stream.
    outputs.push_back({"empty", std::move(call), TokenStream{}, 1});
  }
  return outputs;
}

// The answer rebuilds to the output, every stream but the root is used, and
// each is moved at its last use only.
void check_encoding(Output& output, const Input* input) {
  // The answer and the rebuilt stream each get an arena apart from the output's.
  Arena answer;
  const Encoded encoded = encode(*output.call, answer, output.stream);
  ASSERT_FALSE(answer.stopped());
  Call rebuilt;
  const Decoded decoded = decode(rebuilt, encoded, input);
  ASSERT_EQ(decoded.error, "");
  // Compares tokens and span handles. How streams are shared does not show here, which is why
  // counts and references are checked separately.
  EXPECT_EQ(render_spans(decoded.root), render_spans(output.stream));
  if (output.streams != 0) {
    EXPECT_EQ(encoded.stream_count, output.streams);
  }
  for (std::uint64_t id = 0; id < encoded.stream_count; ++id) {
    const std::vector<std::size_t>& refs = decoded.references[id];
    // Nothing may refer to the root, and a stream that nothing refers to would be dead weight in
    // the answer.
    EXPECT_EQ(refs.empty(), id == encoded.root) << "stream " << id;
    for (std::size_t i = 0; i < refs.size(); ++i) {
      // With three references the marks must be 0, 0, 1. A mark set too early would give the
      // stream away while a later item still needs it.
      EXPECT_EQ(encoded.items[refs[i]].last_use, i + 1 == refs.size() ? 1 : 0)
          << "stream " << id << " reference " << i;
    }
  }
}

TEST(Encode, DefinesEachStreamBeforeItsUsersAndMarksItsLastUse) {
  for (const char* text : {"m, 0, 4, P, p", "#[doc(fake_variadic)] m, 2, 5, r#fn, T", "m, 0, 3,", "m, 5, 3, T"}) {
    for (const Macro& macro : MACROS) {
      SCOPED_TRACE(fixture::str(macro.name) + "!(" + text + ")");
      const Source source(flat::source_for(macro, text));
      // Declared before the output, so it is destroyed after it: expanded pieces can name records
      // of this input by index. The stream count is left at 0, as it depends on the macro and the
      // arguments.
      Output output{text, std::make_unique<Call>(), TokenStream{}, 0};
      output.stream = expand(*output.call, macro, source.input());
      ASSERT_FALSE(output.call->arena.stopped());
      check_encoding(output, &source.input());
    }
  }
  for (Output& output : hand_built()) {
    SCOPED_TRACE(output.name);
    check_encoding(output, nullptr);
  }
}

TEST(Encode, AStreamOfOneSpliceIsItsTarget) {
  Call call;
  TokenStream a;
  a.push(call.arena, make_ident("a"));
  const SharedStream* shared = share(call, a);
  TokenStream one;
  one.push(call.arena, splice(shared));
  TokenStream output;
  // This overload takes a plain stream and shares it first. `one` is a single splice of `a`, so
  // the group has to end up on the same stream as the next one, which names `shared` directly.
  output.push(call.arena, make_group(call, AT_PARENTHESIS, one));
  output.push(call.arena, make_group(AT_PARENTHESIS, shared));

  Arena answer;
  const Encoded encoded = encode(call, answer, output);
  ASSERT_EQ(encoded.stream_count, 2u);  // `a` and the root
  std::vector<std::uint64_t> groups;
  for (const at_output_item& item : encoded.items) {
    if (item.kind == AT_OUT_GROUP) groups.push_back(item.stream);
  }
  // Both groups name stream 0, so `a` is written once; the root follows it as stream 1.
  EXPECT_EQ(groups, (std::vector<std::uint64_t>{0, 0}));
  EXPECT_EQ(encoded.root, 1u);

  TokenStream root_alias;
  root_alias.push(call.arena, splice(shared));
  Arena other;
  const Encoded alias = encode(call, other, root_alias);
  // Here the root is `a` itself: a single stream, with id 0.
  EXPECT_EQ(alias.stream_count, 1u);
  EXPECT_EQ(alias.root, 0u);
  EXPECT_FALSE(call.arena.stopped());
}

TEST(Encode, WritesRawIdentsLiteralsAndSpans) {
  Call call;
  TokenStream output;
  output.push(call.arena, make_ident("r#fn", Span{2}));
  output.push(call.arena, usize_suffixed(3));
  output.push(call.arena, string_literal("text"));
  output.push(call.arena, make_punct(';', Span{4}));
  Arena answer;
  const Encoded encoded = encode(call, answer, output);
  // Four tokens and the item that ends the stream.
  ASSERT_EQ(encoded.items.size(), 5u);
  auto text_of = [&encoded](const at_output_item& item) {
    return std::string(encoded.text.view().data + item.text_offset, item.text_len);
  };
  EXPECT_EQ(encoded.items[0].kind, AT_OUT_IDENT);
  // The `r#` prefix is not part of the text; the flag checked next carries it.
  EXPECT_EQ(text_of(encoded.items[0]), "fn");
  EXPECT_EQ(encoded.items[0].raw, 1);
  EXPECT_EQ(encoded.items[0].span, 2u);
  EXPECT_EQ(encoded.items[1].kind, AT_OUT_INT_USIZE);
  EXPECT_EQ(encoded.items[1].integer, 3u);
  // Literals are built without a span and come out at the call site, while the identifier and the
  // semicolon keep handles 2 and 4.
  EXPECT_EQ(encoded.items[1].span, AT_CALL_SITE);
  EXPECT_EQ(encoded.items[2].kind, AT_OUT_STRING);
  EXPECT_EQ(text_of(encoded.items[2]), "text");
  EXPECT_EQ(encoded.items[3].kind, AT_OUT_PUNCT);
  EXPECT_EQ(encoded.items[3].ch, ';');
  EXPECT_EQ(encoded.items[3].spacing, AT_ALONE);
  EXPECT_EQ(encoded.items[3].span, 4u);
  EXPECT_EQ(encoded.items[4].kind, AT_OUT_END);
}

// `tree_len` counts the records inside a group, without the group itself: 3 for `(`, 1 for `[`, 0
// for a leaf. Giving `[` a length of 2 makes it reach `c`, beyond the end of its parent. An offset
// of `UINT64_MAX` with length 2 sums to 1 after wrapping, so a plain check of the sum would let it
// through.
TEST(Validate, AcceptsTheHostsRecordsAndRejectsMalformedOnes) {
  // (=0 a=1 [=2 b=3 c=4
  const std::string source = "(a [b]) c";
  using Mutation = std::function<void(Source&)>;
  struct Case {
    const char* name;
    Mutation mutate;
    bool valid;
  } cases[] = {
      {"as flattened", [](Source&) {}, true},
      {"text at the end, empty", [](Source& s) { s.record(1).text_offset = s.text().size(); s.record(1).text_len = 0; }, true},
      {"group ending with its parent", [](Source& s) { s.record(2).tree_len = 1; s.record(0).tree_len = 3; }, true},
      {"text beyond the buffer", [](Source& s) { s.record(1).text_offset = s.text().size() + 1; s.record(1).text_len = 0; }, false},
      {"text running past the buffer", [](Source& s) { s.record(1).text_offset = s.text().size(); s.record(1).text_len = 1; }, false},
      {"text offset wrapping", [](Source& s) { s.record(1).text_offset = UINT64_MAX; s.record(1).text_len = 2; }, false},
      {"unknown kind", [](Source& s) { s.record(1).kind = AT_GROUP + 1; }, false},
      {"unknown spacing", [](Source& s) { s.record(1).spacing = AT_JOINT + 1; }, false},
      {"unknown delimiter", [](Source& s) { s.record(0).delimiter = AT_NO_DELIMITER + 1; }, false},
      {"leaf with content", [](Source& s) { s.record(4).tree_len = 0; s.record(1).tree_len = 1; }, false},
      {"group past the input", [](Source& s) { s.record(0).tree_len = 5; }, false},
      {"group longer than its parent", [](Source& s) { s.record(2).tree_len = 2; }, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arena arena;
    // Built anew for each case, since the mutation edits the records in place.
    Source input(source);
    c.mutate(input);
    EXPECT_EQ(validate(arena, input.input()), c.valid);
  }
  Arena arena;
  // A null record pointer is fine with a count of 0, but not with a count of 1.
  EXPECT_TRUE(validate(arena, Input{}));
  EXPECT_FALSE(validate(arena, Input{nullptr, 1, ""}));
}

}  // namespace
}  // namespace all_tuples

namespace all_tuples {
namespace {

// One arity far from zero: the host must get its argument list flat, not as a
// chain of every shorter list, which it would copy tree by tree.
TEST(Encode, SharesNoArgumentListBelowStart) {
  // The first line asks for one arity and the second for two, 3000 and 3001, the latter with two
  // identifiers per element.
  for (const char* source : {"m, 3000, 3000, T", "m, 3000, 3001, P, p"}) {
    SCOPED_TRACE(source);
    Call call;
    const Source input(source);
    const TokenStream output = expand(call, *find_macro("all_tuples"), input.input());
    ASSERT_FALSE(call.arena.stopped());
    Arena answer;
    const Encoded encoded = encode(call, answer, output);
    Call rebuilt;
    // The bounds below mean something only for an answer that can be rebuilt, so that is checked
    // first.
    ASSERT_EQ(decode(rebuilt, encoded, &input.input()).error, "");
    // The root, the two argument lists, and the tuple groups of two prefixes.
    EXPECT_LE(encoded.stream_count, 3u + 3001u);
    // The limit is linear in the arity, 24072 items. Lists written out again for each shorter
    // prefix would run into millions.
    EXPECT_LE(encoded.items.size(), 8u * 3001u + 64u);
  }
}

// What the host holds while it rebuilds is the answer alone: the expansion's
// pieces, several times the answer, are gone by then.
TEST(Encode, TheCallKeepsOnlyTheAnswer) {
  for (const char* text : {"m, 3000, 3000, P, p", "m, 0, 300, T", "m, 1, 2,"}) {
    for (const Macro& macro : MACROS) {
      SCOPED_TRACE(fixture::str(macro.name) + "!(" + text + ")");
      // This goes through the flat input and the returned `at_output`, not through `encode`
      // directly, because the claim is about what stays allocated after the whole call.
      const flat::FlatInput input = flat::lex(flat::source_for(macro, text));
      const at_output out = input.expand(flat::name_of(macro));
      ASSERT_EQ(flat::stop_of(out), "");
      const std::size_t answer = out.item_count * sizeof(at_output_item) + out.text_len;
      // `owner` is the arena that stays alive with the answer. It may exceed the bytes of items
      // and text by 1024 at most, whatever the size of the expansion.
      EXPECT_LE(static_cast<const Arena*>(out.owner)->allocated(), answer + 1024);
      // Last in the loop, because the arena read just above is released here.
      at_free(out.owner);
    }
  }
}

}  // namespace
}  // namespace all_tuples
