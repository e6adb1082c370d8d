/*
 * Checks the encoder by a round trip: token streams, expanded from sources or built by hand, are
 * encoded to a flat item list, rebuilt from it and compared with the originals. The rebuild relies
 * on the shared structural checks of flat::decode and on each stream being defined before its
 * users. Outputs supplies the streams, some sharing or aliasing others, and owns the memory their
 * tokens view. Further tests pin single items, bound the size of an answer, and feed malformed
 * input records to validate.
 */
#include "host/encode.hpp"

#include <functional>
#include <memory>

#include "drivers.hpp"
#include "support.hpp"

namespace all_tuples {
namespace {

using fixture::render_spans;
using fixture::Source;

// Rebuilds the output the way the host does, after the shared checks of its
// structure; input identifiers come from `input`.
struct Decoded {
  TokenStream root;
  // Empty on success. On failure root stays an empty stream, so a caller must look here before it
  // compares anything.
  std::string error;
  std::vector<std::vector<std::size_t>> references;  // item positions, per stream id
};

// Input may be null for streams built by hand. An item that names an input identifier then gives
// an error instead of a null access.
Decoded decode(Arena& arena, const Encoded& encoded, const Input* input = nullptr) {
  Decoded out;
  // The structure is checked before any item is read, because the loop below indexes streams by
  // the ids in the items without checking them again.
  const flat::Decoded checked =
      flat::decode(encoded.items.data(), encoded.items.size(), encoded.text.size(), encoded.root);
  out.error = checked.error;
  out.references = checked.references;
  if (out.error.empty() && checked.streams.size() != encoded.stream_count) {
    out.error = "the stream count differs";
  }
  if (!out.error.empty()) return out;
  std::vector<const TokenStream*> streams;
  // Streams are rebuilt in id order. A group or splice may therefore take streams[item.stream]
  // directly: the stream it names has a smaller id and is already in the vector.
  for (const auto& [first, end] : checked.streams) {
    TokenStream current;
    for (std::size_t at = first; at < end; ++at) {
      const at_v3_output_item& item = encoded.items[at];
      const Span span{item.span};
      const std::string text(encoded.text.data() + item.text_offset, item.text_len);
      TokenTree tree;
      switch (item.kind) {
        case AT_OUT_IDENT: {
          // The encoder strips the raw marker from the text and sets a flag, so `r#fn` arrives as
          // `fn` with raw 1 and gets its marker back here.
          const std::string rendered = (item.raw ? "r#" : "") + text;
          tree = make_ident(copy(arena, Str(rendered.data(), rendered.size())), span);
          break;
        }
        case AT_OUT_INPUT_IDENT:
          if (input == nullptr || item.input_record >= input->count) {
            out.error = "item " + std::to_string(at) + " names no input identifier";
            return out;
          }
          tree = to_ident(arena, InputToken{input, static_cast<std::size_t>(item.input_record)});
          // The item's span replaces the one that came with the identifier, so that the comparison
          // sees the span that was encoded.
          tree.span = span;
          break;
        case AT_OUT_PUNCT:
          tree = make_punct(static_cast<char>(item.ch), span, static_cast<Spacing>(item.spacing));
          break;
        case AT_OUT_INT:
        case AT_OUT_INT_USIZE:
        case AT_OUT_STRING:
          tree = item.kind == AT_OUT_STRING ? string_literal(copy(arena, Str(text.data(), text.size())))
                 : item.kind == AT_OUT_INT  ? usize_unsuffixed(item.integer)
                                            : usize_suffixed(item.integer);
          tree.span = span;
          break;
        case AT_OUT_SPLICE:
          current.append(arena, *streams[item.stream]);
          // A splice adds the trees of its target to the current stream and makes no tree of its
          // own, so it must skip the push after the switch.
          continue;
        default:  // a group; the shared checks admit no other kind here
          tree = make_group(static_cast<Delimiter>(item.delimiter), streams[item.stream], span);
          break;
      }
      current.push(arena, tree);
    }
    streams.push_back(share(arena, current));
  }
  // Checked once after the loop rather than at each allocation. A rebuild that ran out of memory
  // is reported as an error and never compared.
  if (arena.failed()) {
    out.error = "the decoder's arena is exhausted";
    return out;
  }
  out.root = *streams[encoded.root];
  return out;
}

// Some outputs with much sharing, and hand-built ones with aliases; their
// tokens view the arena and the sources, which live as long as the table.
class Outputs {
 public:
  Outputs() {
    // The last source has its start above its end. Its drivers are still expected to return a
    // stream, so the error output goes through the encoder as well.
    for (const char* source : {"m, 0, 4, P, p", "#[doc(fake_variadic)] m, 2, 5, r#fn, T",
                               "m, 0, 3,", "m, 5, 3, T"}) {
      for (std::size_t row = 0; row < MACRO_COUNT; ++row) {
        // Each Source has its own heap allocation, so the Input address stored in streams_ stays
        // valid while this vector grows.
        sources_.push_back(std::make_unique<Source>(source));
        Result<TokenStream, Stop> out = MACROS[row].driver(arena_, sources_.back()->input());
        EXPECT_TRUE(out.ok()) << out.error().message;
        if (out.ok()) streams_.push_back({source, out.value(), &sources_.back()->input(), 0});
      }
    }
    streams_.push_back({"empty", TokenStream{}, nullptr, 1});

    // shared = `a ,` (`,` Joint); alias = one splice of it; chain = one splice of alias.
    TokenStream a;
    a.push(arena_, make_ident("a", Span{7}));
    a.push(arena_, make_punct(',', Span::call_site(), Spacing::Joint));
    const TokenStream* shared = share(arena_, a);
    TokenStream one_splice;
    one_splice.splice(arena_, shared);
    // Sharing a stream that is one splice gives back the target, as AStreamOfOneSpliceIsItsTarget
    // checks. Here alias, and chain below, are thus the same pointer as shared.
    const TokenStream* alias = share(arena_, one_splice);
    TokenStream chain_of_splices;
    chain_of_splices.splice(arena_, alias);
    const TokenStream* chain = share(arena_, chain_of_splices);

    TokenStream mixed;
    mixed.push(arena_, make_group(Delimiter::Bracket, alias, Span{3}));
    mixed.splice(arena_, chain);
    mixed.push(arena_, make_group(Delimiter::Brace, shared));
    mixed.push(arena_, usize_suffixed(9));
    // Both groups and the splice stand for `shared`: it and the root.
    streams_.push_back({"aliases", mixed, nullptr, 2});
    // The whole output stands for `shared`, so the root itself resolves to it and only one stream
    // is left to encode.
    TokenStream root_alias;
    root_alias.splice(arena_, chain);
    streams_.push_back({"root is an alias", root_alias, nullptr, 1});

    // Many more streams than the encoder's first id table holds, each in a
    // group, every second one also spliced into the next.
    TokenStream many;
    const TokenStream* previous = nullptr;
    for (std::size_t i = 0; i < 3000; ++i) {
      TokenStream leaf;
      leaf.push(arena_, usize_unsuffixed(i));
      // With i = 2 the leaf holds `2` and a splice of stream 1. Odd streams thus have two users
      // and even ones only their group, which gives the last-use check both cases. The number in
      // each leaf keeps it from being a mere alias, so 3000 leaves and the root make 3001 streams.
      if (previous != nullptr && i % 2 == 0) leaf.splice(arena_, previous);
      const TokenStream* stream = share(arena_, leaf);
      many.push(arena_, make_group(Delimiter::Parenthesis, stream, Span{static_cast<std::uint32_t>(i)}));
      previous = stream;
    }
    many.splice(arena_, previous);
    streams_.push_back({"many streams", many, nullptr, 3001});
    EXPECT_FALSE(arena_.failed());
  }

  struct Output {
    std::string name;
    TokenStream stream;
    // Null for the hand-built streams, whose identifiers come from literals.
    const Input* input;  // where its identifiers come from
    std::uint64_t streams;  // the distinct streams it holds once aliases resolve; 0: not counted
  };

  const std::vector<Output>& streams() const { return streams_; }

 private:
  // Declared first and so destroyed last, after the streams whose tokens view it.
  Arena arena_;
  std::vector<std::unique_ptr<Source>> sources_;
  std::vector<Output> streams_;
};

TEST(Encode, DefinesEachStreamBeforeItsUsersAndMarksItsLastUse) {
  const Outputs outputs;
  for (const auto& [name, output, input, streams] : outputs.streams()) {
    SCOPED_TRACE(name);
    Arena arena;
    const Encoded encoded = encode(arena, arena, output);
    ASSERT_FALSE(arena.failed());
    const Decoded decoded = decode(arena, encoded, input);
    ASSERT_EQ(decoded.error, "");
    // The rendered text is compared, not the pieces, because the rebuild appends spliced trees and
    // need not share streams as the original did.
    EXPECT_EQ(render_spans(decoded.root), render_spans(output));
    EXPECT_EQ(fixture::count_joint(decoded.root), fixture::count_joint(output));
    if (streams != 0) {
      EXPECT_EQ(encoded.stream_count, streams);
    }

    // Every stream but the root is used, and moved at its last use only.
    for (std::uint64_t id = 0; id < encoded.stream_count; ++id) {
      const std::vector<std::size_t>& refs = decoded.references[id];
      EXPECT_EQ(refs.empty(), id == encoded.root) << "stream " << id;
      for (std::size_t i = 0; i < refs.size(); ++i) {
        // The references are in item order, so a stream used three times must carry the flags 0,
        // 0, 1. A flag set too early would let the host move a stream that a later item still
        // needs.
        EXPECT_EQ(encoded.items[refs[i]].last_use, i + 1 == refs.size() ? 1 : 0)
            << "stream " << id << " reference " << i;
      }
    }
  }
}

TEST(Encode, AStreamOfOneSpliceIsItsTarget) {
  Arena arena;
  TokenStream a;
  a.push(arena, make_ident("a"));
  const TokenStream* shared = share(arena, a);
  TokenStream one;
  one.splice(arena, shared);
  const TokenStream* alias = &one;  // not shared: sharing it gives `shared` itself
  EXPECT_EQ(share(arena, one), shared);
  TokenStream output;
  // The three groups reach `a` in different ways: through a stream passed by reference, through
  // the shared pointer, and through a pointer to an unshared stream that holds one splice.
  output.push(arena, make_group(arena, Delimiter::Parenthesis, one));
  output.push(arena, make_group(Delimiter::Parenthesis, shared));
  output.push(arena, make_group(Delimiter::Parenthesis, alias));

  const Encoded encoded = encode(arena, arena, output);
  ASSERT_EQ(encoded.stream_count, 2u);  // `a` and the root
  std::vector<std::uint64_t> groups;
  for (const at_v3_output_item& item : encoded.items) {
    if (item.kind == AT_OUT_GROUP) groups.push_back(item.stream);
  }
  // All three groups name id 0, which is `a`. The root uses it and is therefore defined after it,
  // as id 1.
  EXPECT_EQ(groups, (std::vector<std::uint64_t>{0, 0, 0}));
  EXPECT_EQ(encoded.root, 1u);

  // Two hops lead from this root to `a`, through alias and then shared. Both must be followed for
  // the count to be 1.
  TokenStream root_alias;
  root_alias.splice(arena, alias);
  EXPECT_EQ(encode(arena, arena, root_alias).stream_count, 1u);
  EXPECT_FALSE(arena.failed());
}

TEST(Encode, WritesRawIdentsLiteralsAndSpans) {
  Arena arena;
  TokenStream output;
  output.push(arena, make_ident("r#fn", Span{2}));
  output.push(arena, usize_suffixed(3));
  output.push(arena, string_literal("text"));
  const Encoded encoded = encode(arena, arena, output);
  // Three tokens and the end item that closes the root stream.
  ASSERT_EQ(encoded.items.size(), 4u);
  auto text_of = [&encoded](const at_v3_output_item& item) {
    return std::string(encoded.text.data() + item.text_offset, item.text_len);
  };
  EXPECT_EQ(encoded.items[0].kind, AT_OUT_IDENT);
  EXPECT_EQ(text_of(encoded.items[0]), "fn");
  EXPECT_EQ(encoded.items[0].raw, 1);
  EXPECT_EQ(encoded.items[0].span, 2u);
  EXPECT_EQ(encoded.items[1].kind, AT_OUT_INT_USIZE);
  EXPECT_EQ(encoded.items[1].integer, 3u);
  EXPECT_EQ(encoded.items[1].span, AT_CALL_SITE);
  EXPECT_EQ(encoded.items[2].kind, AT_OUT_STRING);
  EXPECT_EQ(text_of(encoded.items[2]), "text");
  EXPECT_EQ(encoded.items[3].kind, AT_OUT_END);
}

// A group's tree_len counts the records inside it, without the group itself: 3 for record 0 and 1
// for record 2. A length of 5 on record 0 thus runs past the five records, and 2 on record 2 takes
// in `c`, outside its parent. In the wrapping case offset plus length comes to 1 in 64 bits, so a
// check of the bare sum would accept it.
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
    // Each case changes a fresh copy, so no mutation carries over to the next one.
    Source input(source);
    c.mutate(input);
    EXPECT_EQ(validate(arena, input.input()), c.valid);
  }
  Arena arena;
  EXPECT_TRUE(validate(arena, Input{}));
  // A null record pointer is accepted only together with a count of zero, as in the line above.
  EXPECT_FALSE(validate(arena, Input{nullptr, 1, ""}));
}

}  // namespace
}  // namespace all_tuples

namespace all_tuples {
namespace {

// One arity far from zero: the host must get its argument list flat, not as a
// chain of every shorter list, which it would copy tree by tree.
TEST(Encode, SharesNoArgumentListBelowStart) {
  for (const char* source : {"m, 3000, 3000, T", "m, 3000, 3001, P, p"}) {
    SCOPED_TRACE(source);
    Arena arena;
    const Source input(source);
    Result<TokenStream, Stop> output = MACROS[AT_ALL_TUPLES].driver(arena, input.input());
    ASSERT_TRUE(output.ok());
    const Encoded encoded = encode(arena, arena, output.value());
    ASSERT_EQ(decode(arena, encoded, &input.input()).error, "");
    // The root, the two argument lists, and the tuple groups of two prefixes.
    EXPECT_LE(encoded.stream_count, 3u + 3001u);
    // Room for both lists written out in full with two prefixes: four items for each tuple's own
    // stream, `P0 , p0` and its end, and two in each list for the group and its comma. That is 4 *
    // 3001 + 2 * (3000 + 3001) = 24006 items, against a limit of 24072.
    EXPECT_LE(encoded.items.size(), 8u * 3001u + 64u);
  }
}

// What the host holds while it rebuilds is the answer alone: the expansion's
// pieces, several times the answer, are gone by then.
TEST(Encode, TheCallKeepsOnlyTheAnswer) {
  // The last call has a tiny answer, for which the limit is almost wholly the fixed allowance of
  // 1024 bytes.
  for (const char* text : {"m, 3000, 3000, P, p", "m, 0, 300, T", "m, 1, 2,"}) {
    SCOPED_TRACE(text);
    const flat::FlatInput input = flat::lex(text);
    for (const std::uint32_t kind : {AT_ALL_TUPLES, AT_ALL_TUPLES_ENUMERATED, AT_ALL_TUPLES_WITH_SIZE}) {
      const at_v3_output out = input.expand(kind);
      ASSERT_EQ(flat::stop_of(out), "");
      const std::size_t answer = out.item_count * sizeof(at_v3_output_item) + out.text_len;
      // The owner is the arena that holds the answer, so its size must be read before at_v3_free
      // releases it.
      EXPECT_LE(static_cast<const Arena*>(out.owner)->allocated(), answer + 1024);
      at_v3_free(out.owner);
    }
  }
}

}  // namespace
}  // namespace all_tuples
