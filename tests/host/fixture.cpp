/*
 * Turns source-like text into input for the core and output pieces back into text that tests can
 * compare. A `Source` lexes its text, keeps the records, and registers its input in
 * `latest_input`, the one piece of shared state, which rendering reads to name input identifiers.
 * The renderers, the counter and the error-stream check all go through `trees`, so streams that
 * differ only in how they are spliced look the same to them. Pieces taken from an input should be
 * rendered while its `Source` is still the latest one.
 */
#include "fixture.hpp"

#include <deque>
#include <memory>

namespace all_tuples::fixture {

namespace {

// Where `render` finds the text of an input identifier.
const Input* latest_input = nullptr;

// Descends into a splice in place, so its pieces land between its neighbours in order, while a
// group is appended whole with its content left unopened. The recursion is as deep as the splices
// nest.
void collect_trees(View<Piece> pieces, std::vector<Piece>& out) {
  for (const Piece piece : pieces) {
    if (piece.kind() == AT_OUT_SPLICE) {
      collect_trees(piece.stream()->pieces, out);
    } else {
      out.push_back(piece);
    }
  }
}

std::string render_with(View<Piece> pieces, bool spans);

std::string render_piece(Piece piece, bool spans) {
  const std::string at =
      !spans || piece.span() == Span::call_site() ? "" : "@" + std::to_string(piece.span().handle);
  switch (piece.kind()) {
    case AT_OUT_IDENT:
      return (piece.raw() ? "r#" : "") + str(piece.text()) + at;
    case AT_OUT_INPUT_IDENT:
      // Without a live source, or with a record beyond its count, the index stands in for the
      // text: record 4 renders as `<input 4>`.
      if (latest_input == nullptr || piece.input_record() >= latest_input->count) return "<input " + std::to_string(piece.input_record()) + ">" + at;
      return str(InputToken{latest_input, piece.input_record()}.text()) + at;
    case AT_OUT_PUNCT:
      return std::string(1, piece.ch()) + at;
    case AT_OUT_INT:
      return std::to_string(piece.value()) + at;
    case AT_OUT_INT_USIZE:
      return std::to_string(piece.value()) + "usize" + at;
    case AT_OUT_STRING:
      return '"' + str(piece.text()) + '"' + at;
    default:
      break;
  }
  // Indexed by delimiter, so both arrays must keep the order of the numeric delimiter values.
  static const char* const open[] = {"(", "{", "[", "\xc2\xab"};
  static const char* const close[] = {")", "}", "]", "\xc2\xbb"};
  const std::size_t d = piece.delimiter();
  const bool shown = spans || d != AT_NO_DELIMITER;
  const std::string inner = render_with(content(piece), spans);
  // An empty group renders as `()`, a filled one as `( a )`; with spans the handle follows the
  // opening delimiter, as in `(@3 a@4 )`.
  return (shown ? open[d] : "") + at + (inner.empty() ? "" : " " + inner + " ") + (shown ? close[d] : "");
}

std::string render_with(View<Piece> pieces, bool spans) {
  std::string out;
  for (const Piece tree : trees(pieces)) {
    if (!out.empty()) out += ' ';
    out += render_piece(tree, spans);
  }
  return out;
}

}  // namespace

// The table and the input point into `flat_`, so they are set only after the lexer's result has
// been moved in. A lexing error fails the test without stopping it, and the input then holds the
// records read before the error.
Source::Source(std::string_view source) {
  std::string error;
  flat_ = flat::lex(source, &error);
  if (!error.empty()) ADD_FAILURE() << "the fixture " << error;
  host_ = flat_.host();
  input_ = Input{flat_.records.data(), flat_.records.size(), Str(flat_.text.data(), flat_.text.size()), &host_};
  latest_input = &input_;
}

Source::~Source() {
  // Destroying an older source leaves a newer registration alone; destroying the latest one does
  // not bring the earlier one back.
  if (latest_input == &input_) latest_input = nullptr;
}

std::string str(Str text) { return std::string(text.data, text.size); }

std::string word_max() { return std::to_string(SIZE_MAX); }

// Adds one in decimal text, since the result does not fit the word: trailing nines become zeros
// and the first other digit goes up, so 4294967295 gives 4294967296. Nines alone, as in 99, would
// give 100.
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

AllTuples parse_record(Arena& arena, std::string_view source, bool with_stem) {
  // Each source sits behind its own pointer, so its address holds as the deque grows. The newest
  // one also stays the source that rendering uses.
  static std::deque<std::unique_ptr<Source>> kept;
  kept.push_back(std::make_unique<Source>(source));
  Result<AllTuples, UserError> parsed = parse_all_tuples(arena, kept.back()->input(), with_stem);
  if (!parsed.ok()) {
    ADD_FAILURE() << source << " does not read: " << parsed.error().message;
    return AllTuples{};
  }
  return static_cast<AllTuples&&>(parsed.value());
}

std::vector<Piece> trees(View<Piece> pieces) {
  std::vector<Piece> out;
  collect_trees(pieces, out);
  return out;
}

std::string render(Piece piece) { return render_piece(piece, false); }

std::string render(View<Piece> pieces) { return render_with(pieces, false); }

std::string render_spans(View<Piece> pieces) { return render_with(pieces, true); }

std::size_t count_trees(View<Piece> pieces) {
  std::size_t count = 0;
  for (const Piece tree : trees(pieces)) {
    ++count;
    if (tree.kind() == AT_OUT_GROUP) count += count_trees(content(tree));
  }
  return count;
}

::testing::AssertionResult is_error_stream(const TokenStream& stream, Span span, std::string_view message) {
  const std::vector<Piece> top = trees(stream);
  auto fail = [&]() {
    return ::testing::AssertionFailure() << "not the error stream at " << span.handle << " for "
                                         << flat::quoted(message) << ": " << render_spans(stream);
  };
  // The count is checked before the four pieces are indexed.
  if (top.size() != 4) return ::testing::AssertionFailure() << "not the error stream: " << top.size() << " trees";
  const Piece name = top[0];
  const Piece bang = top[1];
  const Piece group = top[2];
  const Piece semi = top[3];
  if (name.kind() != AT_OUT_IDENT || bang.kind() != AT_OUT_PUNCT || group.kind() != AT_OUT_GROUP ||
      semi.kind() != AT_OUT_PUNCT) {
    return fail();
  }
  if (name.text() != "compile_error" || name.raw() || name.span() != span) return fail();
  if (bang.ch() != '!' || bang.span() != span) return fail();
  if (semi.ch() != ';' || semi.span() != span) return fail();
  if (group.delimiter() != AT_PARENTHESIS || group.span() != span) return fail();
  const std::vector<Piece> inner = trees(content(group));
  if (inner.size() != 1 || inner[0].kind() != AT_OUT_STRING || str(inner[0].text()) != message ||
      inner[0].span() != Span::call_site()) {
    return fail();
  }
  return ::testing::AssertionSuccess();
}

std::size_t count_joint(const Encoded& encoded) {
  std::size_t count = 0;
  for (const at_output_item& item : encoded.items) count += item.kind == AT_OUT_PUNCT && item.spacing != AT_ALONE;
  return count;
}

}  // namespace all_tuples::fixture

namespace all_tuples {

std::ostream& operator<<(std::ostream& out, Str text) {
  return out.write(text.data, static_cast<std::streamsize>(text.size));
}

}  // namespace all_tuples
