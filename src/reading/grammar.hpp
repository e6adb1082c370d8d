// The invocation grammar:
//   [#[doc(fake_variadic)]] macro_ident , start , end , [ident [, ident]* [,]]
// Each element is a record with one `read` that returns it or a failure.
#ifndef ALL_TUPLES_READING_GRAMMAR_HPP
#define ALL_TUPLES_READING_GRAMMAR_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reading/cursor.hpp"

namespace all_tuples {

// An unsigned 128-bit integer, as two words.
struct U128 {
  std::uint64_t high = 0;
  std::uint64_t low = 0;

  // The value as an arity, when it fits the machine word.
  std::optional<Arity> to_arity() const;
};

// Any identifier token, keywords and raw identifiers included.
struct Identifier {
  static constexpr std::string_view NAME = "identifier";
  InputToken token;
  static Result<Identifier, Failure> read(TokenCursor& cursor);
};

// A `,` of either spacing.
struct Comma {
  static constexpr std::string_view NAME = "`,`";
  static Result<Comma, Failure> read(TokenCursor& cursor);
};

// A `#` of either spacing.
struct Pound {
  static constexpr std::string_view NAME = "`#`";
  static Result<Pound, Failure> read(TokenCursor& cursor);
};

// The end of a group's content.
struct EndOfInput {
  static constexpr std::string_view NAME = "end of input";
  static Result<EndOfInput, Failure> read(TokenCursor& cursor);
};

// A literal whose whole text is a decimal number of at most 2^128 - 1.
struct IntLiteral {
  static constexpr std::string_view NAME = "integer literal";
  InputToken literal;
  U128 value;
  static Result<IntLiteral, Failure> read(TokenCursor& cursor);
  // The span of its first token, where errors about it point.
  Span first_span() const { return literal.span(); }
};

// Parses a whole text as a decimal number, failing with Rust's own texts.
Result<U128, std::string> parse_decimal(std::string_view text);

// A prefix of the list, and whether a comma followed it.
struct IdentItem {
  InputToken ident;
  bool comma = false;
};

// Compares a text against a keyword list; built once per process.
struct KeywordMatcher {
  std::vector<std::string> words;
  bool operator()(std::string_view text) const;
};

// The keyword `doc`.
struct KDoc {
  static constexpr std::string_view NAME = "`doc`";
  static constexpr std::string_view SHORT_NAME = "KDoc";
  static constexpr std::array<std::string_view, 1> KEYWORDS = {"doc"};
  static const KeywordMatcher& MATCHFN();
  static bool matches(std::string_view text) { return MATCHFN()(text); }
  static const std::array<std::string_view, 1>& keywords() { return KEYWORDS; }

  InputToken ident;
  std::string text;
  static Result<KDoc, Failure> read(TokenCursor& cursor);
};

// The keyword `fake_variadic`.
struct KFakeVariadic {
  static constexpr std::string_view NAME = "`fake_variadic`";
  static constexpr std::string_view SHORT_NAME = "KFakeVariadic";
  static constexpr std::array<std::string_view, 1> KEYWORDS = {"fake_variadic"};
  static const KeywordMatcher& MATCHFN();
  static bool matches(std::string_view text) { return MATCHFN()(text); }
  static const std::array<std::string_view, 1>& keywords() { return KEYWORDS; }

  InputToken ident;
  std::string text;
  static Result<KFakeVariadic, Failure> read(TokenCursor& cursor);
};

// `( fake_variadic )`
struct MarkerParen {
  static constexpr std::string_view NAME = "parentheses";
  KFakeVariadic marker_keyword;
  static Result<MarkerParen, Failure> read(TokenCursor& cursor);
};

// `[ doc ( fake_variadic ) ]`
struct DocBracket {
  static constexpr std::string_view NAME = "square brackets";
  KDoc doc_keyword;
  MarkerParen paren;
  static Result<DocBracket, Failure> read(TokenCursor& cursor);
};

// `#[doc(fake_variadic)]`
struct FakeVariadicAttr {
  Pound pound;
  DocBracket bracket;
  static Result<FakeVariadicAttr, Failure> read(TokenCursor& cursor);
};

// The raw shape of an invocation, fields in reading order.
struct AllTuplesParsed {
  std::optional<FakeVariadicAttr> fake_variadic;
  Identifier macro_ident;
  Comma macro_ident_comma;
  IntLiteral start;
  Comma start_comma;
  IntLiteral end;
  Comma end_comma;
  std::vector<IdentItem> idents;
  static Result<AllTuplesParsed, Failure> read(TokenCursor& cursor);
};

// The prefix list: never fails, stops before the first token it cannot take.
std::vector<IdentItem> read_ident_list(TokenCursor& cursor);

}  // namespace all_tuples

#endif  // ALL_TUPLES_READING_GRAMMAR_HPP
