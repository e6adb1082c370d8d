// Every fixed text of the core, each whole: the internal stops, the user
// errors, the grammar's failures and the documentation sentence. A `$name`
// is a hole, which `fill` fills; a text without holes is used as it stands.
#ifndef ALL_TUPLES_SUPPORT_MESSAGES_HPP
#define ALL_TUPLES_SUPPORT_MESSAGES_HPP

#include "support/c_library.hpp"
#include "support/str.hpp"

namespace all_tuples {

class Arena;

// The internal stops (`Arena::stop`): the host panics with them.
constexpr Str OUT_OF_MEMORY = "all-tuples: out of memory while expanding";
constexpr Str STOP_OTHER_VERSION = "all-tuples: the host and the core were built from different versions";
constexpr Str STOP_UNKNOWN_MACRO = "all-tuples: the host passed an unknown macro or no text";
constexpr Str STOP_NO_CALLBACKS = "all-tuples: the host passed no callbacks";
constexpr Str STOP_MALFORMED_TOKENS = "all-tuples: the host passed malformed tokens";
constexpr Str STOP_UNDESCRIBED_TOKEN = "all-tuples: the host could not describe a token";
constexpr Str STOP_UNLEXABLE_IDENT = "Failed to tokenize input string. The text was `$text`";
constexpr Str STOP_NOT_AN_IDENT = "Not a valid identifier: `$text`";
constexpr Str STOP_ARITY_OUT_OF_RANGE =
    "arity $arity is out of range: the identifier tuple list holds $count entries";

// The user errors of a checked invocation.
constexpr Str START_OUT_OF_RANGE = "`start` should be in the range of 0..usize::MAX";
constexpr Str END_OUT_OF_RANGE = "`end` should be in the range of 0..usize::MAX";
constexpr Str START_AFTER_END = "`start` should <= `end`";
constexpr Str END_TOO_MANY_TOKENS = "`end` is too large: the expansion would hold more than $limit tokens";
constexpr Str END_TOO_MANY_IDENT_BYTES =
    "`end` is too large: the expansion would hold more than $limit bytes of identifiers";

// What each element of the grammar expected; the `$expected` of the failures below.
constexpr Str EXPECTED_IDENTIFIER = "expected identifier";
constexpr Str EXPECTED_COMMA = "expected `,`";
constexpr Str EXPECTED_POUND = "expected `#`";
constexpr Str EXPECTED_END_OF_INPUT = "expected end of input";
constexpr Str EXPECTED_INT_LITERAL = "expected integer literal";
constexpr Str EXPECTED_DOC = "expected `doc`";
constexpr Str EXPECTED_FAKE_VARIADIC = "expected `fake_variadic`";
constexpr Str EXPECTED_PARENTHESES = "expected parentheses";
constexpr Str EXPECTED_SQUARE_BRACKETS = "expected square brackets";

// An identifier that is not the keyword, at the identifier's `$position`.
constexpr Str NOT_KDOC = "keyword for \"KDoc\" expected, got \"$text\" at $position";
constexpr Str NOT_KFAKE_VARIADIC = "keyword for \"KFakeVariadic\" expected, got \"$text\" at $position";

// The parser facility's full text of a failure, with the found token or at the end.
constexpr Str UNEXPECTED_TOKEN = "Unexpected token: $expected, found $token at $position";
constexpr Str UNEXPECTED_END = "Unexpected token: $expected, found None at None";
constexpr Str PARSER_FAILED = "Parser failed: $expected, because $reason, found $token at $position";
constexpr Str PARSER_FAILED_AT_END = "Parser failed: $expected, because $reason, found None at None";
// The debug form of a position; the `$position` above.
constexpr Str LINE_COLUMN = "LineColumn { line: $line, column: $column }";

// Why a literal's text is no number, as the standard parser says it: the `$reason` above.
constexpr Str INTEGER_EMPTY = "cannot parse integer from empty string";
constexpr Str INTEGER_INVALID_DIGIT = "invalid digit found in string";
constexpr Str INTEGER_TOO_LARGE = "number too large to fit in target type";

// The documentation sentence of a fake-variadic range, by the range's form.
constexpr Str DOC_EXACTLY_ITEM = "This trait is implemented for tuple exactly $n item long.";
constexpr Str DOC_EXACTLY_ITEMS = "This trait is implemented for tuple exactly $n items long.";
constexpr Str DOC_UP_TO_ITEM = "This trait is implemented for tuples up to $end item long.";
constexpr Str DOC_UP_TO_ITEMS = "This trait is implemented for tuples up to $end items long.";
constexpr Str DOC_DOWN_TO = "This trait is implemented for tuples down to $start up to $end items long.";

// What fills one hole: a text, or a number written in decimal.
struct Hole {
  // Converts implicitly, so that a call lists its holes as `{text, number}`.
  Hole(Str text) : text(text) {}  // NOLINT(google-explicit-constructor)
  Hole(uint64_t number) : number(number), is_number(true) {}  // NOLINT(google-explicit-constructor)

  Str text;
  uint64_t number = 0;
  bool is_number = false;
};

// `message` with its holes filled in order, in `arena`; one hole to each
// `$name`. After a failed growth it is short and the call is stopped.
Str fill(Arena& arena, Str message, const Hole* holes, size_t count);
template <size_t N>
Str fill(Arena& arena, Str message, const Hole (&holes)[N]) {
  return fill(arena, message, holes, N);
}

}  // namespace all_tuples

#endif  // ALL_TUPLES_SUPPORT_MESSAGES_HPP
