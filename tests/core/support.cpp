/*
 * Lexes fixture text into the input the parser takes, and flattens, renders, counts and checks
 * token streams. A stream is a list of pieces, some of which splice in another stream; `trees`
 * expands these, and the renderers, the counters and `is_error_stream` go through it, so a spliced
 * stream looks the same to them as a flat one. Fixture text that does not lex or parse is reported
 * as a gtest failure.
 */
#include "support.hpp"

#include <new>

namespace all_tuples::fixture {

namespace {

// The trees of `stream`, splices expanded, appended to `out`.
void collect_trees(const TokenStream& stream, std::vector<TokenTree>& out) {
  // Goes depth first, so spliced trees land where the splice stood. A group is added as one tree
  // and not opened.
  for (const Piece& piece : stream.pieces) {
    if (piece.splice() != nullptr) {
      collect_trees(*piece.splice(), out);
    } else {
      out.push_back(piece.tree());
    }
  }
}

std::string render_literal(const TokenTree& literal) {
  switch (literal.literal) {
    case LiteralKind::Integer:
      return std::to_string(literal.value);
    case LiteralKind::IntegerUsize:
      return std::to_string(literal.value) + "usize";
    case LiteralKind::String:
      break;
  }
  return '"' + str(literal.text) + '"';
}

std::string render_with(const TokenStream& stream, bool spans);

std::string render_tree(const TokenTree& tree, bool spans) {
  const std::string at =
      !spans || tree.span == Span::call_site() ? "" : "@" + std::to_string(tree.span.handle);
  switch (tree.kind) {
    case TreeKind::Ident:
      return str(tree.text) + at;
    case TreeKind::Punct:
      return std::string(1, tree.ch) + at;
    case TreeKind::Literal:
      return render_literal(tree) + at;
    case TreeKind::Group:
      break;
  }
  // Indexed by the value of `Delimiter`, so the order here has to follow the enum. The last pair
  // is the UTF-8 bytes of the marks « and ».
  static const char* const open[] = {"(", "{", "[", "\xc2\xab"};
  static const char* const close[] = {")", "}", "]", "\xc2\xbb"};
  const auto d = static_cast<std::size_t>(tree.delimiter);
  // A group without delimiters shows its marks when spans are rendered; otherwise its contents
  // appear with just the padding spaces. A parenthesised `a` whose group has span 3 gives `(@3 a
  // )` if `a` is at the call site, or `( a )` without spans.
  const bool shown = spans || tree.delimiter != Delimiter::None;
  const std::string inner = render_with(*tree.stream, spans);
  return (shown ? open[d] : "") + at + (inner.empty() ? "" : " " + inner + " ") +
         (shown ? close[d] : "");
}

std::string render_with(const TokenStream& stream, bool spans) {
  std::string out;
  for (const TokenTree& tree : trees(stream)) {
    if (!out.empty()) out += ' ';
    out += render_tree(tree, spans);
  }
  return out;
}

}  // namespace

Source::Source(std::string_view source) {
  std::string error;
  flat_ = flat::lex(source, &error);
  if (!error.empty()) ADD_FAILURE() << "the fixture " << error;
  host_ = flat_.host();
  // Points into `flat_` and `host_`, so both are set first, and the input is good only while this
  // `Source` lives.
  input_ = Input{flat_.records.data(), flat_.records.size(),
                 Str(flat_.text.data(), flat_.text.size()), &host_};
}

std::string str(Str text) { return std::string(text.data, text.size); }

std::string word_max() { return std::to_string(SIZE_MAX); }

// Adds one to the digits as text, since `SIZE_MAX + 1` would wrap to 0. A 9 becomes 0 and carries
// to the left: 199 gives 200. The loop runs out only when all digits are 9, and then a 1 goes in
// front.
std::string word_over() {
  std::string decimal = word_max();
  for (std::size_t i = decimal.size(); i-- > 0;) {
    if (decimal[i] != '9') {
      ++decimal[i];
      return decimal;
    }
    decimal[i] = '0';
  }
  return "1" + decimal;
}

AllTuples parse_record(Arena& arena, std::string_view source) {
  const Source input(source);
  Result<AllTuples, TokenStream> parsed = parse_all_tuples(arena, input.input());
  if (!parsed.ok()) {
    ADD_FAILURE() << source << " does not read: " << render(parsed.error());
    return AllTuples{};
  }
  // The identifiers view the source, which ends here.
  AllTuples record = parsed.value();
  // Copies the identifier's text into the arena and gives it a new `SourceIdent` around that copy;
  // otherwise the text would view the buffer of `input`, which is destroyed on return.
  const auto keep = [&arena](TokenTree& ident) {
    ident.text = copy(arena, ident.text);
    if (ident.source == nullptr) return;
    ident.source = new (arena.allocate(sizeof(SourceIdent))) SourceIdent{ident.text, ident.source->record};
  };
  keep(record.macro_ident);
  for (TokenTree& ident : record.idents) keep(ident);
  return record;
}

std::vector<TokenTree> trees(const TokenStream& stream) {
  std::vector<TokenTree> out;
  collect_trees(stream, out);
  return out;
}

std::string render(const TokenTree& tree) { return render_tree(tree, false); }

std::string render(const TokenStream& stream) { return render_with(stream, false); }

std::string render_spans(const TokenStream& stream) { return render_with(stream, true); }

std::size_t count_joint(const TokenStream& stream) {
  std::size_t count = 0;
  for (const TokenTree& tree : trees(stream)) {
    if (tree.kind == TreeKind::Punct) count += tree.spacing == Spacing::Joint;
    if (tree.kind == TreeKind::Group) count += count_joint(*tree.stream);
  }
  return count;
}

std::size_t count_trees(const TokenStream& stream) {
  std::size_t count = 0;
  for (const TokenTree& tree : trees(stream)) {
    // A group counts as one besides its contents, so `a (b c)` is 4; `trees` does not open groups,
    // hence the recursion.
    ++count;
    if (tree.kind == TreeKind::Group) count += count_trees(*tree.stream);
  }
  return count;
}

::testing::AssertionResult is_error_stream(const TokenStream& stream, Span span,
                                           std::string_view message) {
  const std::vector<TokenTree> top = trees(stream);
  auto fail = [&]() {
    return ::testing::AssertionFailure() << "not the error stream at " << span.handle << " for "
                                         << flat::quoted(message) << ": " << render_spans(stream);
  };
  if (top.size() != 4) {
    return ::testing::AssertionFailure() << "not the error stream: " << top.size() << " trees";
  }
  const TokenTree& name = top[0];
  const TokenTree& bang = top[1];
  const TokenTree& group = top[2];
  const TokenTree& semi = top[3];
  // Kinds are checked before the other fields, so `group.stream` is followed only once the tree is
  // known to be a group.
  if (name.kind != TreeKind::Ident || bang.kind != TreeKind::Punct ||
      group.kind != TreeKind::Group || semi.kind != TreeKind::Punct) {
    return fail();
  }
  if (name.text != "compile_error" || name.span != span) return fail();
  if (bang.ch != '!' || bang.spacing != Spacing::Alone || bang.span != span) return fail();
  if (semi.ch != ';' || semi.spacing != Spacing::Alone || semi.span != span) return fail();
  if (group.delimiter != Delimiter::Parenthesis || group.span != span) return fail();
  const std::vector<TokenTree> inner = trees(*group.stream);
  // The name, both marks and the group carry `span`, but the message literal sits at the call
  // site.
  if (inner.size() != 1 || inner[0].kind != TreeKind::Literal ||
      inner[0].literal != LiteralKind::String || str(inner[0].text) != message ||
      inner[0].span != Span::call_site()) {
    return fail();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace all_tuples::fixture

namespace all_tuples {

// Written by size, as a `Str` can view part of a longer text and need not end in a zero byte.
std::ostream& operator<<(std::ostream& out, Str text) {
  return out.write(text.data, static_cast<std::streamsize>(text.size));
}

}  // namespace all_tuples
