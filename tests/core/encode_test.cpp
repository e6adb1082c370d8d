#include "host/encode.hpp"

#include <functional>
#include <set>

#include "drivers.hpp"
#include "support.hpp"

namespace all_tuples {
namespace {

using fixture::render_spans;
using fixture::Source;

// Rebuilds the output the way the host does, moving a stream on `take` and
// failing on any reference to a stream not yet defined or already moved.
struct Decoded {
  TokenStream root;
  std::string error;
  std::vector<std::vector<std::size_t>> references;  // item positions, per stream id
};

Decoded decode(const Encoded& encoded) {
  Decoded out;
  std::vector<std::optional<TokenStream>> streams;
  TokenStream current;
  auto fetch = [&](const at_v1_output_item& item, std::size_t at) -> std::optional<TokenStream> {
    if (item.value >= streams.size() || !streams[item.value]) return std::nullopt;
    out.references[item.value].push_back(at);
    if (item.take == 0) return streams[item.value];
    std::optional<TokenStream> taken = std::move(streams[item.value]);
    streams[item.value].reset();
    return taken;
  };
  out.references.resize(encoded.stream_count);
  for (std::size_t at = 0; at < encoded.items.size(); ++at) {
    const at_v1_output_item& item = encoded.items[at];
    const Span span{item.span};
    const std::string text = encoded.text.substr(item.text_offset, item.text_len);
    switch (item.kind) {
      case AT_OUT_IDENT:
        current.push(Ident{(item.flag ? "r#" : "") + text, span});
        break;
      case AT_OUT_PUNCT:
        current.push(Punct{static_cast<char>(item.ch), static_cast<Spacing>(item.flag), span});
        break;
      case AT_OUT_INT:
      case AT_OUT_INT_USIZE:
      case AT_OUT_STRING: {
        Literal literal = item.kind == AT_OUT_STRING  ? Literal::string(text)
                          : item.kind == AT_OUT_INT ? Literal::usize_unsuffixed(item.value)
                                                    : Literal::usize_suffixed(item.value);
        literal.span = span;
        current.push(literal);
        break;
      }
      case AT_OUT_GROUP:
      case AT_OUT_SPLICE: {
        std::optional<TokenStream> stream = fetch(item, at);
        if (!stream) {
          out.error = "item " + std::to_string(at) + " refers to stream " +
                      std::to_string(item.value) + ", undefined or moved";
          return out;
        }
        if (item.kind == AT_OUT_SPLICE) {
          current.append(std::move(*stream));
        } else {
          current.push(Group{static_cast<Delimiter>(item.flag), share(std::move(*stream)), span});
        }
        break;
      }
      case AT_OUT_END:
        streams.emplace_back(std::move(current));
        current = TokenStream{};
        break;
      default:
        out.error = "bad kind";
        return out;
    }
  }
  if (streams.size() != encoded.stream_count || encoded.root >= streams.size() ||
      !streams[encoded.root]) {
    out.error = "the root is missing";
    return out;
  }
  out.root = std::move(*streams[encoded.root]);
  return out;
}

// A stream that is one splice stands for its target.
const TokenStream* resolve(const TokenStream* stream) {
  while (stream->pieces().size() == 1 &&
         std::holds_alternative<TokenStream::Splice>(stream->pieces()[0])) {
    stream = std::get<TokenStream::Splice>(stream->pieces()[0]).stream.get();
  }
  return stream;
}

void collect(const TokenStream* stream, std::set<const TokenStream*>& seen) {
  stream = resolve(stream);
  if (!seen.insert(stream).second) return;
  for (const TokenStream::Piece& piece : stream->pieces()) {
    if (const auto* splice = std::get_if<TokenStream::Splice>(&piece)) {
      collect(splice->stream.get(), seen);
    } else if (const auto* group = std::get_if<Group>(&std::get<TokenTree>(piece))) {
      collect(group->stream.get(), seen);
    }
  }
}

// Some outputs with much sharing, and hand-built ones with aliases.
std::vector<std::pair<std::string, TokenStream>> outputs() {
  std::vector<std::pair<std::string, TokenStream>> out;
  for (const char* source : {"m, 0, 4, P, p", "#[doc(fake_variadic)] m, 2, 5, r#fn, T",
                             "m, 0, 3,", "m, 5, 3, T"}) {
    for (const MacroKind kind : {MacroKind::AllTuples, MacroKind::AllTuplesEnumerated,
                                 MacroKind::AllTuplesWithSize}) {
      const Source input(source);
      out.emplace_back(source, std::move(expand(kind, input.input()).value()));
    }
  }
  out.emplace_back("empty", TokenStream{});

  // shared = `a ,` (`,` Joint); alias = one splice of it; chain = one splice of alias.
  TokenStream a;
  a.push(make_ident("a", Span{7}));
  a.push(Punct{',', Spacing::Joint, Span::call_site()});
  const SharedStream shared = share(std::move(a));
  TokenStream one_splice;
  one_splice.splice(shared);
  const SharedStream alias = share(std::move(one_splice));
  TokenStream chain_of_splices;
  chain_of_splices.splice(alias);
  const SharedStream chain = share(std::move(chain_of_splices));

  TokenStream mixed;
  mixed.push(Group{Delimiter::Bracket, alias, Span{3}});
  mixed.splice(chain);
  mixed.push(Group{Delimiter::Brace, shared, Span::call_site()});
  mixed.push(Literal::usize_suffixed(9));
  out.emplace_back("aliases", std::move(mixed));
  TokenStream root_alias;
  root_alias.splice(chain);
  out.emplace_back("root is an alias", std::move(root_alias));
  return out;
}

TEST(Encode, DefinesEveryStreamOnceBeforeItsUsers) {
  for (const auto& [name, output] : outputs()) {
    SCOPED_TRACE(name);
    const Encoded encoded = encode(output);
    const Decoded decoded = decode(encoded);
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(render_spans(decoded.root), render_spans(output));
    EXPECT_EQ(fixture::count_joint(decoded.root), fixture::count_joint(output));

    std::set<const TokenStream*> reachable;
    collect(&output, reachable);
    EXPECT_EQ(encoded.stream_count, reachable.size());
    for (std::uint64_t id = 0; id < encoded.stream_count; ++id) {
      EXPECT_EQ(decoded.references[id].empty(), id == encoded.root) << "stream " << id;
    }
  }
}

TEST(Encode, TakesEachStreamAtItsLastReferenceOnly) {
  for (const auto& [name, output] : outputs()) {
    SCOPED_TRACE(name);
    const Encoded encoded = encode(output);
    const Decoded decoded = decode(encoded);
    ASSERT_EQ(decoded.error, "");
    for (std::uint64_t id = 0; id < encoded.stream_count; ++id) {
      const std::vector<std::size_t>& refs = decoded.references[id];
      for (std::size_t i = 0; i < refs.size(); ++i) {
        EXPECT_EQ(encoded.items[refs[i]].take, i + 1 == refs.size() ? 1 : 0)
            << "stream " << id << " reference " << i;
      }
    }
  }
}

TEST(Encode, AStreamOfOneSpliceIsItsTarget) {
  TokenStream a;
  a.push(make_ident("a"));
  const SharedStream shared = share(std::move(a));
  TokenStream one;
  one.splice(shared);
  const SharedStream alias = share(std::move(one));
  TokenStream output;
  output.push(make_group(Delimiter::Parenthesis, TokenStream(*alias)));
  output.push(Group{Delimiter::Parenthesis, shared, Span::call_site()});
  output.push(Group{Delimiter::Parenthesis, alias, Span::call_site()});

  const Encoded encoded = encode(output);
  ASSERT_EQ(encoded.stream_count, 2u);  // `a` and the root
  std::vector<std::uint64_t> groups;
  for (const at_v1_output_item& item : encoded.items) {
    if (item.kind == AT_OUT_GROUP) groups.push_back(item.value);
  }
  EXPECT_EQ(groups, (std::vector<std::uint64_t>{0, 0, 0}));
  EXPECT_EQ(encoded.root, 1u);

  TokenStream root_alias;
  root_alias.splice(alias);
  EXPECT_EQ(encode(root_alias).stream_count, 1u);
}

TEST(Encode, WritesRawIdentsLiteralsAndSpans) {
  TokenStream output;
  output.push(make_ident("r#fn", Span{2}));
  output.push(Literal::usize_suffixed(3));
  output.push(Literal::string("text"));
  const Encoded encoded = encode(output);
  ASSERT_EQ(encoded.items.size(), 4u);
  EXPECT_EQ(encoded.items[0].kind, AT_OUT_IDENT);
  EXPECT_EQ(encoded.text.substr(encoded.items[0].text_offset, encoded.items[0].text_len), "fn");
  EXPECT_EQ(encoded.items[0].flag, 1);
  EXPECT_EQ(encoded.items[0].span, 2u);
  EXPECT_EQ(encoded.items[1].kind, AT_OUT_INT_USIZE);
  EXPECT_EQ(encoded.items[1].value, 3u);
  EXPECT_EQ(encoded.items[1].span, AT_CALL_SITE);
  EXPECT_EQ(encoded.items[2].kind, AT_OUT_STRING);
  EXPECT_EQ(encoded.text.substr(encoded.items[2].text_offset, encoded.items[2].text_len), "text");
  EXPECT_EQ(encoded.items[3].kind, AT_OUT_END);
}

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
      {"debug beyond the buffer", [](Source& s) { s.record(4).debug_len = s.text().size() + 1; }, false},
      {"unknown kind", [](Source& s) { s.record(1).kind = AT_GROUP + 1; }, false},
      {"unknown spacing", [](Source& s) { s.record(1).spacing = AT_JOINT + 1; }, false},
      {"unknown delimiter", [](Source& s) { s.record(0).delimiter = AT_NO_DELIMITER + 1; }, false},
      {"leaf with content", [](Source& s) { s.record(4).tree_len = 0; s.record(1).tree_len = 1; }, false},
      {"group past the input", [](Source& s) { s.record(0).tree_len = 5; }, false},
      {"group longer than its parent", [](Source& s) { s.record(2).tree_len = 2; }, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Source input(source);
    c.mutate(input);
    EXPECT_EQ(validate(input.input()), c.valid);
  }
  EXPECT_TRUE(validate(Input{}));
  EXPECT_FALSE(validate(Input{nullptr, 1, ""}));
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
    const Source input(source);
    Result<TokenStream, Stop> output = all_tuples(input.input());
    ASSERT_TRUE(output.ok());
    const Encoded encoded = encode(output.value());
    ASSERT_EQ(decode(encoded).error, "");
    // The root, the two argument lists, and the tuple groups of two prefixes.
    EXPECT_LE(encoded.stream_count, 3u + 3001u);
    EXPECT_LE(encoded.items.size(), 8u * 3001u + 64u);
  }
}

}  // namespace
}  // namespace all_tuples
