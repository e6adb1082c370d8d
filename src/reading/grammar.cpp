/*
 * Reads an invocation by recursive descent, from single tokens up to AllTuplesParsed. Composite
 * readers call their parts through read_element, which leaves the cursor in place on failure, so
 * an optional part can be tried and given up. A required part's failure goes straight back to the
 * caller. Numbers are gathered in 128 bits and narrowed separately by to_arity, and the order of
 * start and end is not compared here.
 */
#include "reading/grammar.hpp"

#include <limits>
#include <utility>

namespace all_tuples {

std::optional<Arity> U128::to_arity() const {
  // The high word must be tested too: 2^64 + 5 has a low word of 5 and would otherwise pass as 5.
  if (high != 0 || low > std::numeric_limits<Arity>::max()) return std::nullopt;
  return static_cast<Arity>(low);
}

Result<Identifier, Failure> Identifier::read(TokenCursor& cursor) {
  std::optional<InputToken> token = cursor.next();
  // The token is already consumed when its kind is tested; read_element hides that by running the
  // reader on a copy of the cursor.
  if (!token || token->kind() != AT_IDENT) return Failure::unexpected(NAME, token);
  return Identifier{*token};
}

Result<Comma, Failure> Comma::read(TokenCursor& cursor) {
  std::optional<InputToken> token = cursor.next();
  if (!token || !token->is_punct(',')) return Failure::unexpected(NAME, token);
  return Comma{};
}

Result<Pound, Failure> Pound::read(TokenCursor& cursor) {
  std::optional<InputToken> token = cursor.next();
  if (!token || !token->is_punct('#')) return Failure::unexpected(NAME, token);
  return Pound{};
}

Result<EndOfInput, Failure> EndOfInput::read(TokenCursor& cursor) {
  // Peeks, so a leftover token stays unread and becomes the found part of the failure.
  if (std::optional<InputToken> token = cursor.peek()) return Failure::unexpected(NAME, token);
  return EndOfInput{};
}

namespace {

// value = value * 10 + digit, in 32-bit limbs; false when it overflows.
bool multiply_add(U128& value, unsigned digit) {
  const std::uint64_t mask = 0xffffffffu;
  // Each half is below 2^32, so ten times it plus a carry fits in 64 bits and nothing is lost
  // between the limbs.
  const std::uint64_t low_low = (value.low & mask) * 10 + digit;
  const std::uint64_t low_high = (value.low >> 32) * 10 + (low_low >> 32);
  const std::uint64_t carry = low_high >> 32;
  // Tested before either word is written, so a refused digit leaves the value unchanged. The carry
  // is at most 9. With high at 1844674407370955161 a carry of 5 still fits, while 6 overflows.
  if (value.high > (std::numeric_limits<std::uint64_t>::max() - carry) / 10) return false;
  value.high = value.high * 10 + carry;
  // The shift drops the carry bits of low_high, which the high word has just taken.
  value.low = (low_high << 32) | (low_low & mask);
  return true;
}

}  // namespace

Result<U128, std::string> parse_decimal(std::string_view text) {
  // Without this test the loop would not run and an empty text would read as 0.
  if (text.empty()) return std::string("cannot parse integer from empty string");
  U128 value;
  // Left to right, as the standard parser does: the first fault wins.
  for (const char c : text) {
    // Signs, underscores, base prefixes and type suffixes all end here: "1_000" stops at the
    // underscore and "7u8" at the u.
    if (c < '0' || c > '9') return std::string("invalid digit found in string");
    if (!multiply_add(value, static_cast<unsigned>(c - '0'))) {
      return std::string("number too large to fit in target type");
    }
  }
  return value;
}

Result<IntLiteral, Failure> IntLiteral::read(TokenCursor& cursor) {
  std::optional<InputToken> token = cursor.next();
  if (!token || token->kind() != AT_LITERAL) return Failure::unexpected(NAME, token);
  // The kind test accepts every sort of literal, so a string or a float is turned down by the
  // digit check, as an Underlying failure that keeps the parser's text.
  Result<U128, std::string> value = parse_decimal(token->text());
  if (!value.ok()) {
    Failure failure = Failure::unexpected(NAME, token);
    failure.kind = Failure::Kind::Underlying;
    failure.detail = std::move(value.error());
    return failure;
  }
  return IntLiteral{*token, value.value()};
}

bool KeywordMatcher::operator()(std::string_view text) const {
  for (const std::string& word : words) {
    if (text == word) return true;
  }
  return false;
}

namespace {

template <class Keyword>
KeywordMatcher build_matcher() {
  KeywordMatcher matcher;
  for (std::string_view word : Keyword::KEYWORDS) matcher.words.emplace_back(word);
  return matcher;
}

// An identifier whose text is the keyword; a mismatch fails with a reason.
template <class Keyword>
Result<Keyword, Failure> read_keyword(TokenCursor& cursor) {
  // Noted before the read, because the cursor has moved past the identifier by the time its text
  // is compared.
  const std::optional<InputToken> noted = cursor.peek();
  Result<Identifier, Failure> ident = read_element<Identifier>(cursor);
  if (!ident.ok()) {
    // The identifier reader names itself as expected; the message should name the keyword instead.
    ident.error().expected = std::string(Keyword::NAME);
    return std::move(ident.error());
  }
  std::string text(ident.value().token.text());
  if (!Keyword::matches(text)) {
    Failure failure = Failure::unexpected(Keyword::NAME, noted);
    failure.kind = Failure::Kind::Reason;
    // Reading `docs` as KDoc gives: keyword for "KDoc" expected, got "docs" at, followed by the
    // token's line and column.
    failure.detail = "keyword for \"" + std::string(Keyword::SHORT_NAME) + "\" expected, got \"" +
                     text + "\" at " + format_line_column(ident.value().token.start());
    return failure;
  }
  return Keyword{ident.value().token, std::move(text)};
}

// A group of `delimiter` whose content `Content` reads to its end.
template <class Content>
Result<TokenCursor, Failure> open_group(TokenCursor& cursor, Delimiter delimiter) {
  std::optional<InputToken> token = cursor.next();
  if (!token || !token->is_group(delimiter)) return Failure::unexpected(Content::NAME, token);
  // The outer cursor is now past the whole group and the returned one sees its content alone.
  // Nothing here checks that the content is used up, so callers finish with EndOfInput.
  return TokenCursor::content(*token);
}

}  // namespace

const KeywordMatcher& KDoc::MATCHFN() {
  // Built on the first call and kept, so the returned reference stays valid between calls.
  static const KeywordMatcher matcher = build_matcher<KDoc>();
  return matcher;
}

const KeywordMatcher& KFakeVariadic::MATCHFN() {
  static const KeywordMatcher matcher = build_matcher<KFakeVariadic>();
  return matcher;
}

Result<KDoc, Failure> KDoc::read(TokenCursor& cursor) { return read_keyword<KDoc>(cursor); }

Result<KFakeVariadic, Failure> KFakeVariadic::read(TokenCursor& cursor) {
  return read_keyword<KFakeVariadic>(cursor);
}

Result<MarkerParen, Failure> MarkerParen::read(TokenCursor& cursor) {
  Result<TokenCursor, Failure> content = open_group<MarkerParen>(cursor, Delimiter::Parenthesis);
  if (!content.ok()) return std::move(content.error());
  TokenCursor& inner = content.value();
  Result<KFakeVariadic, Failure> marker = read_element<KFakeVariadic>(inner);
  if (!marker.ok()) return std::move(marker.error());
  // Without this, extra tokens after the keyword, as in `(fake_variadic, x)`, would be dropped
  // silently.
  Result<EndOfInput, Failure> end = read_element<EndOfInput>(inner);
  if (!end.ok()) return std::move(end.error());
  return MarkerParen{std::move(marker.value())};
}

Result<DocBracket, Failure> DocBracket::read(TokenCursor& cursor) {
  Result<TokenCursor, Failure> content = open_group<DocBracket>(cursor, Delimiter::Bracket);
  if (!content.ok()) return std::move(content.error());
  TokenCursor& inner = content.value();
  Result<KDoc, Failure> doc = read_element<KDoc>(inner);
  if (!doc.ok()) return std::move(doc.error());
  Result<MarkerParen, Failure> paren = read_element<MarkerParen>(inner);
  if (!paren.ok()) return std::move(paren.error());
  // Likewise refuses anything between the closing parenthesis and the closing bracket.
  Result<EndOfInput, Failure> end = read_element<EndOfInput>(inner);
  if (!end.ok()) return std::move(end.error());
  return DocBracket{std::move(doc.value()), std::move(paren.value())};
}

Result<FakeVariadicAttr, Failure> FakeVariadicAttr::read(TokenCursor& cursor) {
  Result<Pound, Failure> pound = read_element<Pound>(cursor);
  if (!pound.ok()) return std::move(pound.error());
  Result<DocBracket, Failure> bracket = read_element<DocBracket>(cursor);
  if (!bracket.ok()) return std::move(bracket.error());
  return FakeVariadicAttr{pound.value(), std::move(bracket.value())};
}

std::vector<IdentItem> read_ident_list(TokenCursor& cursor) {
  std::vector<IdentItem> items;
  for (;;) {
    Result<Identifier, Failure> ident = read_element<Identifier>(cursor);
    if (!ident.ok()) return items;
    // A missing comma ends the list after this item. `A, B C` gives A with a comma and B without,
    // and leaves the cursor before C; `A,` gives one item with a comma.
    const bool comma = read_element<Comma>(cursor).ok();
    items.push_back(IdentItem{ident.value().token, comma});
    if (!comma) return items;
  }
}

Result<AllTuplesParsed, Failure> AllTuplesParsed::read(TokenCursor& cursor) {
  AllTuplesParsed parsed{};
  // The attribute is optional, so its failure is discarded. A malformed one leaves the cursor at
  // its `#`, and the identifier read below then reports that token.
  Result<FakeVariadicAttr, Failure> attr = read_element<FakeVariadicAttr>(cursor);
  if (attr.ok()) parsed.fake_variadic = std::move(attr.value());

  Result<Identifier, Failure> macro_ident = read_element<Identifier>(cursor);
  if (!macro_ident.ok()) return std::move(macro_ident.error());
  parsed.macro_ident = macro_ident.value();

  // `, start , end ,`
  Result<Comma, Failure> comma = read_element<Comma>(cursor);
  if (!comma.ok()) return std::move(comma.error());
  Result<IntLiteral, Failure> start = read_element<IntLiteral>(cursor);
  if (!start.ok()) return std::move(start.error());
  parsed.start = start.value();
  comma = read_element<Comma>(cursor);
  if (!comma.ok()) return std::move(comma.error());
  Result<IntLiteral, Failure> end = read_element<IntLiteral>(cursor);
  if (!end.ok()) return std::move(end.error());
  parsed.end = end.value();
  // This comma is required even when no identifiers follow: `m, 1, 15,` is accepted with an empty
  // list, `m, 1, 15` is not.
  comma = read_element<Comma>(cursor);
  if (!comma.ok()) return std::move(comma.error());

  // Tokens after the list are neither read nor refused here; they remain at the caller's cursor.
  parsed.idents = read_ident_list(cursor);
  return parsed;
}

}  // namespace all_tuples
