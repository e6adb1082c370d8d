// Test fixture: inputs flattened the way the Rust host flattens the compiler's
// tokens, and views of output streams that show spans.
#ifndef ALL_TUPLES_TESTS_HOST_FIXTURE_HPP
#define ALL_TUPLES_TESTS_HOST_FIXTURE_HPP

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "flat.hpp"
#include "reading/record.hpp"
#include "tokens/encode.hpp"

namespace all_tuples {

// So that GoogleTest prints a `Str` as text.
std::ostream& operator<<(std::ostream& out, Str text);

}  // namespace all_tuples

namespace all_tuples::fixture {

// The records of a source-like text as `flat::lex` gives them (span handle =
// record index), with the host table that answers the core from them.
// Tokens read from it view its text. The renderings below name the input
// identifiers of the latest source made.
class Source {
 public:
  explicit Source(std::string_view source);
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  ~Source();

  const Input& input() const { return input_; }
  InputToken token(std::size_t index) const { return InputToken{&input_, index}; }
  std::size_t size() const { return flat_.records.size(); }
  // For tests that corrupt a record in place.
  at_input_record& record(std::size_t index) { return flat_.records[index]; }
  const std::string& text() const { return flat_.text; }
  // What the core asked of the host, counted from here on.
  const flat::Asked& asked() {
    flat_.asked = &asked_;
    return asked_;
  }

 private:
  flat::FlatInput flat_;
  flat::Asked asked_;
  at_host host_{};
  Input input_;
};

// A `Str` as a string.
std::string str(Str text);

// The largest arity and the number above it, in decimal: arities are machine
// words, of 32 or 64 bits as the target has them.
std::string word_max();
std::string word_over();

// The record that `source` reads into, `with_stem` as a named row reads it; a
// test failure when it does not read. Its tokens view a source kept for the
// rest of the test program.
AllTuples parse_record(Arena& arena, std::string_view source, bool with_stem = false);

// The top-level trees of `pieces`, splices expanded.
std::vector<Piece> trees(View<Piece> pieces);
inline std::vector<Piece> trees(const TokenStream& stream) { return trees(stream.pieces.view()); }

// The content of a group piece.
inline View<Piece> content(Piece group) { return group.stream()->pieces; }

// Source-like text with one space between tokens: `3`, `3usize`, `"text"`,
// groups without delimiters shown by their content alone.
std::string render(Piece piece);
std::string render(View<Piece> pieces);
inline std::string render(const TokenStream& stream) { return render(stream.pieces.view()); }

// Like `render`, with `@handle` after every token (a group: after its opening
// delimiter, `«` for none) whose span is not the call site.
std::string render_spans(View<Piece> pieces);
inline std::string render_spans(const TokenStream& stream) { return render_spans(stream.pieces.view()); }

// Token trees at any depth, a group counting one besides its content.
std::size_t count_trees(View<Piece> pieces);
inline std::size_t count_trees(const TokenStream& stream) { return count_trees(stream.pieces.view()); }

// Whether `stream` is exactly `compile_error ! ( "message" ) ;` with every
// token at `span` except the string literal, at the call site.
::testing::AssertionResult is_error_stream(const TokenStream& stream, Span span, std::string_view message);

// The punctuation items of an answer whose spacing is not Alone.
std::size_t count_joint(const Encoded& encoded);

}  // namespace all_tuples::fixture

#endif  // ALL_TUPLES_TESTS_HOST_FIXTURE_HPP
