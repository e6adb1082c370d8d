/*
 * Reads an invocation by recursive descent, one read function per grammar element. Composite
 * elements call their parts through read_element, which moves the caller's cursor only on success,
 * so the leaf readers may take a token before judging it. A required part's first failure ends the
 * read, while the optional attribute and the identifier list drop theirs and go on from where the
 * cursor was. Groups are read through a separate cursor on their content, closed by an EndOfInput
 * check.
 */
#include "reading/grammar.hpp"

namespace all_tuples {

Result<Identifier, Failure> Identifier::read(Arena&, TokenCursor& cursor) {
  const InputToken token = cursor.next();
  // At the end of the stream the token is none, so that is tested before kind().
  if (!token || token.kind() != AT_IDENT) return Failure::unexpected(EXPECTED, token);
  return Identifier{token};
}

Result<Comma, Failure> Comma::read(Arena&, TokenCursor& cursor) {
  const InputToken token = cursor.next();
  if (!token || !token.is_punct(',')) return Failure::unexpected(EXPECTED, token);
  return Comma{};
}

Result<Pound, Failure> Pound::read(Arena&, TokenCursor& cursor) {
  const InputToken token = cursor.next();
  if (!token || !token.is_punct('#')) return Failure::unexpected(EXPECTED, token);
  return Pound{};
}

Result<EndOfInput, Failure> EndOfInput::read(Arena&, TokenCursor& cursor) {
  // Only peeks: a leftover token stays unread and becomes the one the failure points at.
  const InputToken token = cursor.peek();
  if (token) return Failure::unexpected(EXPECTED, token);
  return EndOfInput{};
}

Result<IntLiteral, Failure> IntLiteral::read(Arena&, TokenCursor& cursor) {
  const InputToken token = cursor.next();
  if (!token || token.kind() != AT_LITERAL) return Failure::unexpected(EXPECTED, token);
  // The token kind alone does not make a number, so the text decides: `12u8` passes the check
  // above and fails here at `u`. Underlying keeps both the expectation and the parser's own text
  // for the message.
  const Result<U128, Str> value = parse_decimal(token.text());
  if (!value.ok()) {
    Failure failure = Failure::unexpected(EXPECTED, token);
    failure.kind = Failure::Kind::Underlying;
    failure.detail = value.error();
    return failure;
  }
  return IntLiteral{token, value.value()};
}

bool KeywordMatcher::operator()(Str text) const {
  for (size_t i = 0; i < count; ++i) {
    if (text == words[i]) return true;
  }
  return false;
}

namespace {

// The matcher over `Keyword`'s whole word list.
template <class Keyword>
const KeywordMatcher& matcher_of() {
  // One constant per Keyword type, its count taken from the array, so adding a word to KEYWORDS
  // needs no change here.
  static constexpr KeywordMatcher matcher{Keyword::KEYWORDS, sizeof(Keyword::KEYWORDS) / sizeof(Str)};
  return matcher;
}

// An identifier whose text is the keyword; a mismatch fails with a reason.
template <class Keyword>
Result<Keyword, Failure> read_keyword(Arena& arena, TokenCursor& cursor) {
  const InputToken noted = cursor.peek();
  Result<Identifier, Failure> ident = read_element<Identifier>(arena, cursor);
  if (!ident.ok()) {
    // Identifier's own expectation would be too broad, so the keyword's replaces it; the offending
    // token is kept.
    ident.error().expected = Keyword::EXPECTED;
    return ident.error();
  }
  const Str text = ident.value().token.text();
  if (!Keyword::matches(text)) {
    // An identifier was read but with another text, say `inline` for `doc`. Kind Reason makes the
    // user see the mismatch text, with the word and its position, instead of the plain
    // expectation.
    Failure failure = Failure::unexpected(Keyword::EXPECTED, noted);
    failure.kind = Failure::Kind::Reason;
    const Str position = format_line_column(arena, start_of(arena, ident.value().token));
    failure.detail = fill(arena, Keyword::MISMATCH, {text, position});
    return failure;
  }
  return Keyword{ident.value().token, text};
}

// The content of a group of `delimiter`, which `expected` when it is missing.
Result<TokenCursor, Failure> open_group(TokenCursor& cursor, uint8_t delimiter, Str expected) {
  // next() steps the outer cursor past the whole group, so the caller goes on behind it while the
  // returned cursor reads inside.
  const InputToken token = cursor.next();
  if (!token || !token.is_group(delimiter)) return Failure::unexpected(expected, token);
  return TokenCursor::content(token);
}

}  // namespace

const KeywordMatcher& KDoc::MATCHFN() { return matcher_of<KDoc>(); }

const KeywordMatcher& KFakeVariadic::MATCHFN() { return matcher_of<KFakeVariadic>(); }

Result<KDoc, Failure> KDoc::read(Arena& arena, TokenCursor& cursor) {
  return read_keyword<KDoc>(arena, cursor);
}

Result<KFakeVariadic, Failure> KFakeVariadic::read(Arena& arena, TokenCursor& cursor) {
  return read_keyword<KFakeVariadic>(arena, cursor);
}

Result<MarkerParen, Failure> MarkerParen::read(Arena& arena, TokenCursor& cursor) {
  Result<TokenCursor, Failure> content = open_group(cursor, AT_PARENTHESIS, EXPECTED);
  if (!content.ok()) return content.error();
  TokenCursor& inner = content.value();
  const Result<KFakeVariadic, Failure> marker = read_element<KFakeVariadic>(arena, inner);
  if (!marker.ok()) return marker.error();
  // Without this check `(fake_variadic, x)` would be accepted, because the outer cursor has
  // already skipped the whole group.
  const Result<EndOfInput, Failure> end = read_element<EndOfInput>(arena, inner);
  if (!end.ok()) return end.error();
  return MarkerParen{marker.value()};
}

Result<DocBracket, Failure> DocBracket::read(Arena& arena, TokenCursor& cursor) {
  Result<TokenCursor, Failure> content = open_group(cursor, AT_BRACKET, EXPECTED);
  if (!content.ok()) return content.error();
  TokenCursor& inner = content.value();
  const Result<KDoc, Failure> doc = read_element<KDoc>(arena, inner);
  if (!doc.ok()) return doc.error();
  const Result<MarkerParen, Failure> paren = read_element<MarkerParen>(arena, inner);
  if (!paren.ok()) return paren.error();
  const Result<EndOfInput, Failure> end = read_element<EndOfInput>(arena, inner);
  if (!end.ok()) return end.error();
  return DocBracket{doc.value(), paren.value()};
}

Result<FakeVariadicAttr, Failure> FakeVariadicAttr::read(Arena& arena, TokenCursor& cursor) {
  const Result<Pound, Failure> pound = read_element<Pound>(arena, cursor);
  if (!pound.ok()) return pound.error();
  const Result<DocBracket, Failure> bracket = read_element<DocBracket>(arena, cursor);
  if (!bracket.ok()) return bracket.error();
  return FakeVariadicAttr{pound.value(), bracket.value()};
}

Vec<IdentItem> read_ident_list(Arena& arena, TokenCursor& cursor) {
  Vec<IdentItem> items;
  for (;;) {
    // `P, p` gives {P, true}, {p, false} and stops at the missing comma; `P,` gives {P, true} and
    // stops when no identifier follows. The failed read leaves the cursor before the token that
    // ended the list.
    const Result<Identifier, Failure> ident = read_element<Identifier>(arena, cursor);
    if (!ident.ok()) return items;
    const bool comma = read_element<Comma>(arena, cursor).ok();
    // Exhaustion ends the list early; the arena reports it.
    if (!items.push(arena, IdentItem{ident.value().token, comma}) || !comma) return items;
  }
}

Result<AllTuplesParsed, Failure> AllTuplesParsed::read(Arena& arena, TokenCursor& cursor) {
  AllTuplesParsed parsed;
  // The attribute is optional, so its failure is dropped and the cursor stays at the `#`. A
  // malformed one such as `#[inline]` is therefore reported as a missing identifier by the next
  // read.
  const Result<FakeVariadicAttr, Failure> attr = read_element<FakeVariadicAttr>(arena, cursor);
  parsed.has_fake_variadic = attr.ok();
  if (attr.ok()) parsed.fake_variadic = attr.value();

  const Result<Identifier, Failure> macro_ident = read_element<Identifier>(arena, cursor);
  if (!macro_ident.ok()) return macro_ident.error();
  parsed.macro_ident = macro_ident.value();

  // `, start , end ,`
  Result<Comma, Failure> comma = read_element<Comma>(arena, cursor);
  if (!comma.ok()) return comma.error();
  const Result<IntLiteral, Failure> start = read_element<IntLiteral>(arena, cursor);
  if (!start.ok()) return start.error();
  parsed.start = start.value();
  comma = read_element<Comma>(arena, cursor);
  if (!comma.ok()) return comma.error();
  const Result<IntLiteral, Failure> end = read_element<IntLiteral>(arena, cursor);
  if (!end.ok()) return end.error();
  parsed.end = end.value();
  comma = read_element<Comma>(arena, cursor);
  if (!comma.ok()) return comma.error();

  parsed.idents = read_ident_list(arena, cursor);
  return parsed;
}

}  // namespace all_tuples
