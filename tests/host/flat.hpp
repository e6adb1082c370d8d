// The host's side of the boundary for tests, tools and the fuzz target: the
// flat input records of one macro call with a host table that answers the
// core's callbacks, a lexer of source-like text into them, and a checked
// decoding of the answer. Needs nothing but the C++ standard library.
#ifndef ALL_TUPLES_TESTS_HOST_FLAT_HPP
#define ALL_TUPLES_TESTS_HOST_FLAT_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drivers.hpp"
#include "tokens/abi.h"

namespace flat {

// The start of a token: line from 1, column from 0.
struct Position {
  std::uint64_t line = 1;
  std::uint64_t column = 0;
};

// How often the core asked the host, when a test wants to know.
struct Asked {
  std::size_t starts = 0;
  std::size_t debugs = 0;
};

// One macro input: records, their text, and per record its position and
// debug text, which the core gets only through the host table.
struct FlatInput {
  std::vector<at_input_record> records;
  std::string text;
  std::vector<Position> starts;
  std::vector<std::string> debugs;
  Asked* asked = nullptr;  // counted when set; not for concurrent calls

  // Appends a leaf record and returns its index.
  std::size_t leaf(std::uint8_t kind, std::string_view token_text, Position start,
                   std::string debug, std::uint8_t spacing = AT_ALONE);
  // Appends a group record whose content follows until `close(index)`.
  std::size_t open(std::uint8_t delimiter, Position start, std::string debug);
  void close(std::size_t group) { records[group].tree_len = records.size() - group - 1; }

  // The callbacks, with this input as their context; valid while it lives unmoved.
  at_host host() const;
  // One invocation of the macro named `macro`.
  at_output expand(std::string_view macro) const;
};

// The name of a row of the core's table of macros, for `expand`.
inline std::string_view name_of(const all_tuples::Macro& macro) { return {macro.name.data, macro.name.size}; }

// A call written for the other rows, as `macro` takes it: for a named row, the
// stem `Join` is inserted as the first identifier after `END`.
std::string source_for(const all_tuples::Macro& macro, std::string_view source);

// The records of a source-like text: identifiers (`r#x` keeps its text),
// punctuation (Joint when the next character is punctuation), literals as
// written (numbers, "strings"), groups `()`, `[]`, `{}` and `«»` (no
// delimiters). Line from 1, column from 0 in characters; debug texts like
// `Literal { symbol: "1usize" }`. `error` names what it could not lex.
FlatInput lex(std::string_view source, std::string* error = nullptr);

// The stop message of an answer, empty for an expansion.
std::string stop_of(const at_output& out);

// Rust's debug form of a string: quotes and backslashes escaped.
std::string quoted(std::string_view text);

// The text of an output item.
std::string text_of(const at_output& out, const at_output_item& item);

// An answer split into its stream definitions, checked as the host rebuilds
// it: known kinds, texts in bounds, every stream referred to after it is
// defined and never after its last use, the root defined and not taken.
struct Decoded {
  std::vector<std::pair<std::size_t, std::size_t>> streams;  // item ranges, the end excluded
  std::vector<std::vector<std::size_t>> references;          // items referring to each stream
  std::string error;                                         // empty when well-formed
};
Decoded decode(const at_output_item* items, std::size_t count, std::size_t text_len,
               std::uint64_t root);

// The items of the trees of `stream`, splices expanded, appended to `out`;
// false when `budget` (one unit per tree or splice) runs out first.
bool trees_of(const at_output_item* items, const Decoded& decoded, std::uint64_t stream,
              std::vector<const at_output_item*>& out, std::uint64_t& budget);

}  // namespace flat

#endif  // ALL_TUPLES_TESTS_HOST_FLAT_HPP
