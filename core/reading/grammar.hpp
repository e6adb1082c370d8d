// The invocation grammar:
//   [#[doc(fake_variadic)]] macro_ident , start , end , [ident [, ident]* [,]]
// Each element is a record with one `read` that returns it or a failure, and
// what it expected (messages.hpp) for the failure.
#ifndef ALL_TUPLES_READING_GRAMMAR_HPP
#define ALL_TUPLES_READING_GRAMMAR_HPP

#include "reading/cursor.hpp"
#include "reading/u128.hpp"
#include "support/messages.hpp"

namespace all_tuples {

// Any identifier token, keywords and raw identifiers included.
struct Identifier {
  static constexpr Str EXPECTED = EXPECTED_IDENTIFIER;
  InputToken token;
  static Result<Identifier, Failure> read(Arena& arena, TokenCursor& cursor);
};

// A `,` of either spacing.
struct Comma {
  static constexpr Str EXPECTED = EXPECTED_COMMA;
  static Result<Comma, Failure> read(Arena& arena, TokenCursor& cursor);
};

// A `#` of either spacing.
struct Pound {
  static constexpr Str EXPECTED = EXPECTED_POUND;
  static Result<Pound, Failure> read(Arena& arena, TokenCursor& cursor);
};

// The end of a group's content.
struct EndOfInput {
  static constexpr Str EXPECTED = EXPECTED_END_OF_INPUT;
  static Result<EndOfInput, Failure> read(Arena& arena, TokenCursor& cursor);
};

// A literal whose whole text is a decimal number of at most 2^128 - 1.
struct IntLiteral {
  static constexpr Str EXPECTED = EXPECTED_INT_LITERAL;
  InputToken literal;
  U128 value;
  static Result<IntLiteral, Failure> read(Arena& arena, TokenCursor& cursor);
  // The span of its first token, where errors about it point.
  Span first_span() const { return literal.span(); }
};

// A prefix of the list, and whether a comma followed it.
struct IdentItem {
  InputToken ident;
  bool comma = false;
};

// Compares a text against a keyword list; a constant, so built before any call.
struct KeywordMatcher {
  const Str* words;
  size_t count;
  bool operator()(Str text) const;
};

// The keyword `doc`.
struct KDoc {
  static constexpr Str EXPECTED = EXPECTED_DOC;
  static constexpr Str MISMATCH = NOT_KDOC;
  static constexpr Str KEYWORDS[1] = {"doc"};
  static const KeywordMatcher& MATCHFN();
  static bool matches(Str text) { return MATCHFN()(text); }

  InputToken ident;
  Str text;
  static Result<KDoc, Failure> read(Arena& arena, TokenCursor& cursor);
};

// The keyword `fake_variadic`.
struct KFakeVariadic {
  static constexpr Str EXPECTED = EXPECTED_FAKE_VARIADIC;
  static constexpr Str MISMATCH = NOT_KFAKE_VARIADIC;
  static constexpr Str KEYWORDS[1] = {"fake_variadic"};
  static const KeywordMatcher& MATCHFN();
  static bool matches(Str text) { return MATCHFN()(text); }

  InputToken ident;
  Str text;
  static Result<KFakeVariadic, Failure> read(Arena& arena, TokenCursor& cursor);
};

// `( fake_variadic )`
struct MarkerParen {
  static constexpr Str EXPECTED = EXPECTED_PARENTHESES;
  KFakeVariadic marker_keyword;
  static Result<MarkerParen, Failure> read(Arena& arena, TokenCursor& cursor);
};

// `[ doc ( fake_variadic ) ]`
struct DocBracket {
  static constexpr Str EXPECTED = EXPECTED_SQUARE_BRACKETS;
  KDoc doc_keyword;
  MarkerParen paren;
  static Result<DocBracket, Failure> read(Arena& arena, TokenCursor& cursor);
};

// `#[doc(fake_variadic)]`
struct FakeVariadicAttr {
  Pound pound;
  DocBracket bracket;
  static Result<FakeVariadicAttr, Failure> read(Arena& arena, TokenCursor& cursor);
};

// The raw shape of an invocation, fields in reading order.
struct AllTuplesParsed {
  bool has_fake_variadic = false;
  FakeVariadicAttr fake_variadic;
  Identifier macro_ident;
  Comma macro_ident_comma;
  IntLiteral start;
  Comma start_comma;
  IntLiteral end;
  Comma end_comma;
  Vec<IdentItem> idents;
  static Result<AllTuplesParsed, Failure> read(Arena& arena, TokenCursor& cursor);
};

// The prefix list: never fails, stops before the first token it cannot take.
Vec<IdentItem> read_ident_list(Arena& arena, TokenCursor& cursor);

}  // namespace all_tuples

#endif  // ALL_TUPLES_READING_GRAMMAR_HPP
