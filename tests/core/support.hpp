// Test fixture: inputs flattened the way the Rust host flattens the compiler's
// tokens, and views of output streams that show spans and spacing.
#ifndef ALL_TUPLES_TESTS_CORE_SUPPORT_HPP
#define ALL_TUPLES_TESTS_CORE_SUPPORT_HPP

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "../support/flat.hpp"
#include "reading/record.hpp"

namespace all_tuples {

// So that GoogleTest prints a `Str` as text.
std::ostream& operator<<(std::ostream& out, Str text);

}  // namespace all_tuples

namespace all_tuples::fixture {

// The records of a source-like text as `flat::lex` gives them (span handle =
// record index), with the host table that answers the core from them.
// Tokens read from it view its text.
class Source {
 public:
  explicit Source(std::string_view source);
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  const Input& input() const { return input_; }
  InputToken token(std::size_t index) const { return InputToken{&input_, index}; }
  std::size_t size() const { return flat_.records.size(); }
  // For tests that corrupt a record in place.
  at_v3_input_record& record(std::size_t index) { return flat_.records[index]; }
  const std::string& text() const { return flat_.text; }
  // What the core asked of the host, counted from here on.
  const flat::Asked& asked() {
    flat_.asked = &asked_;
    return asked_;
  }

 private:
  flat::FlatInput flat_;
  flat::Asked asked_;
  at_v3_host host_{};
  Input input_;
};

// A `Str` as a string.
std::string str(Str text);

// The largest arity and the number above it, in decimal: arities are machine
// words, of 32 or 64 bits as the target has them.
std::string word_max();
std::string word_over();

// The record that `source` reads into, its identifiers copied into `arena`;
// a test failure when it does not read.
AllTuples parse_record(Arena& arena, std::string_view source);

// The top-level token trees of `stream`, splices expanded.
std::vector<TokenTree> trees(const TokenStream& stream);

// Source-like text with one space between tokens: `3`, `3usize`, `"text"`,
// groups without delimiters shown by their content alone.
std::string render(const TokenTree& tree);
std::string render(const TokenStream& stream);

// Like `render`, with `@handle` after every token (a group: after its opening
// delimiter, `«` for none) whose span is not the call site.
std::string render_spans(const TokenStream& stream);

// Punctuation tokens with Joint spacing, at any depth.
std::size_t count_joint(const TokenStream& stream);

// Token trees at any depth, a group counting one besides its content.
std::size_t count_trees(const TokenStream& stream);

// Whether `stream` is exactly `compile_error ! ( "message" ) ;` with every
// token at `span` except the string literal, at the call site; spacing Alone.
::testing::AssertionResult is_error_stream(const TokenStream& stream, Span span,
                                           std::string_view message);

}  // namespace all_tuples::fixture

#endif  // ALL_TUPLES_TESTS_CORE_SUPPORT_HPP
