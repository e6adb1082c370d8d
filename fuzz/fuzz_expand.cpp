// libFuzzer target for the core's one entry, `at_expand` / `at_free`.
//
// The fuzz bytes are decoded into the token trees of one macro input (layout in
// README.md), flattened into the records the Rust host passes, and expanded
// twice. Each answer is decoded back into flat token trees, as the host would
// rebuild it, and checked against a small reference reading of the same input,
// as each macro reads it: one error stream of four trees at the right token, or
// one invocation per arity of the record's arity sequence with the right name,
// arity, arguments and attributes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../tests/host/flat.hpp"
#include "drivers.hpp"
#include "tokens/abi.h"

// The sanitizers' allocation hooks (sanitizer/allocator_interface.h).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {

using u128 = unsigned __int128;

// Aborting makes libFuzzer treat the input as a crash and keep it for replay, so a failed check
// must end here and never return to its caller.
[[noreturn]] void fail(const char* check, const std::string& detail) {
  std::fprintf(stderr, "fuzz_expand: check failed: %s\n  %s\n", check, detail.c_str());
  std::abort();
}

// The condition is evaluated exactly once, so it may do work, such as filling a vector that the
// next lines read. The detail is evaluated only on failure, which keeps the string building in it
// free of cost on the passing path. The do-while makes the macro a single statement that fits
// under an unbraced `if`.
#define CHECK(condition, detail)                 \
  do {                                           \
    if (!(condition)) fail(#condition, detail);  \
  } while (0)

// ---------------------------------------------------------------------------
// The fuzz bytes, read from the front; past the end every byte reads as 0, and
// choice 0 is always the well-formed one, so short inputs are valid invocations.

class Bytes {
 public:
  // The bytes are borrowed, not copied, so the buffer must outlive this object; libFuzzer keeps it
  // valid for the length of one call.
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Takes one byte whatever the number of choices, so no more than 256 of them can be reached, and
  // `choices` must not be 0. With 12 choices the byte 255 gives 3.
  unsigned pick(unsigned choices) { return next() % choices; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// ---------------------------------------------------------------------------
// The input as token trees.

struct Tree {
  // The default kind is what lets `ident` set nothing but the text. A group leaves `text` empty
  // and uses `delimiter` and `children`; a leaf leaves those two at their defaults.
  std::uint8_t kind = AT_IDENT;
  std::string text;  // identifier as rendered (`r#` kept), punct char, literal as written
  std::uint8_t spacing = AT_ALONE;
  std::uint8_t delimiter = AT_PARENTHESIS;
  std::vector<Tree> children;
  std::uint32_t span = 0;  // its record's index, set when flattened
  std::string debug;       // what the host answers when asked
};

Tree ident(std::string text) {
  Tree tree;
  tree.text = std::move(text);
  return tree;
}

Tree punct(char ch, bool joint = false) {
  Tree tree;
  tree.kind = AT_PUNCT;
  // Holds exactly one character, which `is_punct` relies on when it reads `text[0]` without a
  // length check.
  tree.text = std::string(1, ch);
  tree.spacing = joint ? AT_JOINT : AT_ALONE;
  return tree;
}

Tree literal(std::string text) {
  Tree tree;
  tree.kind = AT_LITERAL;
  tree.text = std::move(text);
  return tree;
}

Tree group(std::uint8_t delimiter, std::vector<Tree> children) {
  Tree tree;
  tree.kind = AT_GROUP;
  tree.delimiter = delimiter;
  tree.children = std::move(children);
  return tree;
}

// Identifiers: plain, raw, keywords, non-ASCII, and near misses of the two keywords.
const char* const NAMES[] = {
    "m",      "impl_append", "P",     "p",     "T",       "doc",    "fake_variadic",
    "Doc",    "fake_variadics", "fake_variadi", "r#doc", "r#fake_variadic", "fn", "self",
    "Self",   "crate",       "super", "_",     "r#fn",    "r#type", "r#m",   "\xc3\xbcn\xc3\xaf",
    "\xce\xa9mega", "x1",    "T9",    "hidden", "DOC",    "doc_",   "r#P",   "loop",
};
constexpr unsigned NAME_COUNT = sizeof(NAMES) / sizeof(NAMES[0]);

// The array also holds the string's closing NUL, so whoever picks from it must use `sizeof(PUNCTS)
// - 1` choices.
const char PUNCTS[] = ",;#!=-.<>'+*&|:$?@~^%/";

// Values on both sides of the limits the reading knows: 18446744073709551615 is 2^64 - 1, the
// largest bound `read_reference` lets through, and 340282366920938463463374607431768211455 is
// 2^128 - 1, the largest value `parse_u128` can hold. The zero-padded ones show that length alone
// must not decide.
const char* const BOUNDARIES[] = {
    "0", "1", "2", "9", "10", "15", "16", "64", "100", "4294967295", "4294967296",
    "9223372036854775808", "18446744073709551614", "18446744073709551615", "18446744073709551616",
    "18446744073709551617", "36893488147419103232", "99999999999999999999999999999999999999",
    "340282366920938463463374607431768211455", "340282366920938463463374607431768211456",
    "340282366920938463463374607431768211457", "999999999999999999999999999999999999999",
    "3402823669209384634633746074317682114550",
    "000000000000000000000000000000000000000000018446744073709551615", "00", "0000000001",
};
// Any suffix makes the decimal reading fail at its first character: `7usize` is an invalid digit
// at the `u`, not the number 7.
const char* const SUFFIXES[] = {"usize", "u8", "u16", "u32", "u64", "u128", "i32", "isize", "_usize", "f32", "_"};
const char* const RADIX[] = {"0x10", "0b1", "0o7", "0xff_usize", "0X1", "0x"};
const char* const UNDERSCORED[] = {"1_000", "1_", "1__0", "0_0"};
const char* const FLOATS[] = {"1.0", "1.", "1e3", "1E3", "0.5f32", "1e-3", "2.5e10"};
const char* const STRINGS[] = {"\"1\"", "\"\"", "r\"1\"", "r#\"x\"#", "b\"1\"", "c\"1\"", "\"a\\\"b\""};
const char* const CHARS[] = {"'1'", "'a'", "b'1'", "'\\n'", "'\\u{1F600}'"};
// Here the sign is part of one literal's text. `number` also makes the other form, a `-` punct
// followed by a literal, which fails earlier because a literal is expected where the `-` stands.
const char* const NEGATIVE[] = {"-1", "-0", "-18446744073709551615"};

template <std::size_t N>
const char* choose(Bytes& in, const char* const (&table)[N]) {
  // The table's length is deduced from the array, so a table can grow without touching its
  // callers, up to the 256 entries one byte can select.
  return table[in.pick(N)];
}

// The text of a literal of any kind; mostly numbers.
std::string literal_text(Bytes& in) {
  switch (in.pick(12)) {
    case 0:
      return std::to_string(in.next() % 24);
    case 1:
      return choose(in, BOUNDARIES);
    case 2: {
      std::string digits;
      // Lengths run from 1 to 45, on both sides of the 39 digits of 2^128 - 1, so that random
      // digits reach the overflow path too.
      const unsigned length = 1 + in.pick(45);
      for (unsigned i = 0; i < length; ++i) digits += static_cast<char>('0' + in.pick(10));
      return digits;
    }
    case 3:
      // A leading zero is still a valid decimal: `07` reads as 7.
      return "0" + std::to_string(in.next() % 24);
    case 4:
      return std::to_string(in.next() % 24) + choose(in, SUFFIXES);
    case 5:
      return choose(in, RADIX);
    case 6:
      return choose(in, UNDERSCORED);
    case 7:
      return choose(in, FLOATS);
    case 8:
      return choose(in, STRINGS);
    case 9:
      return choose(in, CHARS);
    case 10:
      return choose(in, NEGATIVE);
    default:
      return std::to_string(in.next());
  }
}

// Inputs stay well below the host's span table and the harness's time budget.
constexpr std::size_t MAX_TREES = 3000;

// The order and number of reads from `in_` is the input format. Adding, removing or moving a pick
// changes what each later byte means, and so what saved corpus inputs decode to.
class Generator {
 public:
  explicit Generator(Bytes& in) : in_(in) {}

  // Any token tree; groups nest up to four deep.
  Tree random_tree(int depth) {
    // Counts the trees made by this method alone; the parts that `attribute`, `comma` and the
    // others push directly are few and stay out of the count.
    ++trees_;
    // Leaving out the fourth choice removes groups, which ends the recursion. Leaves are still
    // produced at the limit, so a group already begun gets all the children it picked, and the
    // total can pass `MAX_TREES` a little.
    switch (in_.pick(depth >= 4 || trees_ >= MAX_TREES ? 3 : 4)) {
      case 0:
        return ident(NAMES[in_.pick(NAME_COUNT)]);
      case 1:
        return punct(PUNCTS[in_.pick(sizeof(PUNCTS) - 1)], in_.next() & 1);
      case 2:
        return literal(literal_text(in_));
      default: {
        const std::uint8_t delimiter = static_cast<std::uint8_t>(in_.pick(4));
        std::vector<Tree> children;
        const unsigned count = in_.pick(5);
        // Children are generated before the group is built, so their bytes directly follow the
        // group's count byte, depth first.
        for (unsigned i = 0; i < count; ++i) children.push_back(random_tree(depth + 1));
        return group(delimiter, std::move(children));
      }
    }
  }

  // An invocation shaped by the grammar, each part well-formed at choice 0.
  std::vector<Tree> invocation() {
    // When the bytes are all 0 this builds `m , 0 , 0 ,` with no attribute, prefix or junk. That
    // is a complete invocation for a macro without a stem, and a missing stem for a named one.
    std::vector<Tree> out;
    const unsigned attributes = in_.pick(4);
    for (unsigned i = 0; i < attributes; ++i) attribute(out);
    macro_ident(out);
    comma(out);
    // The small `start` is carried to the second call so that `end` can be placed relative to it;
    // -1 means there was none to relate to.
    const int start = number(out, -1);
    comma(out);
    number(out, start);
    comma(out);
    prefixes(out);
    // Trees after the prefix list are ignored by the reading, so junk should not change the
    // answer. The exception is an identifier right after a trailing comma, which simply extends
    // the list.
    const unsigned junk = in_.pick(4);
    for (unsigned i = 0; i < junk; ++i) out.push_back(random_tree(0));
    return out;
  }

  std::vector<Tree> free_form() {
    std::vector<Tree> out;
    const unsigned count = in_.pick(12);
    for (unsigned i = 0; i < count; ++i) out.push_back(random_tree(0));
    return out;
  }

 private:
  // `#[doc(fake_variadic)]` and its near misses, part by part.
  void attribute(std::vector<Tree>& out) {
    // Choices 0 and 1 both give a valid `#`, since the reading ignores the spacing of puncts. The
    // rest are an inner attribute, a missing `#`, a wrong punct and a doubled `#`.
    switch (in_.pick(6)) {
      case 0:
        out.push_back(punct('#'));
        break;
      case 1:
        out.push_back(punct('#', true));
        break;
      case 2:
        out.push_back(punct('#', true));
        out.push_back(punct('!'));
        break;
      case 3:
        break;
      case 4:
        out.push_back(punct('!'));
        break;
      default:
        out.push_back(punct('#', true));
        out.push_back(punct('#'));
        break;
    }
    // The bracket is listed twice, so two picks of five give the right delimiter; the word tables
    // below repeat the right word four times of eight for the same reason. Without this weighting
    // a whole valid attribute would be rare.
    static const std::uint8_t OUTER[] = {AT_BRACKET, AT_PARENTHESIS, AT_BRACE, AT_NO_DELIMITER, AT_BRACKET};
    const std::uint8_t outer = OUTER[in_.pick(5)];
    static const char* const DOC[] = {"doc", "doc", "doc", "doc", "Doc", "r#doc", "hidden", "fake_variadic"};
    static const char* const MARKER[] = {"fake_variadic", "fake_variadic", "fake_variadic", "fake_variadic",
                                         "fake_variadics", "r#fake_variadic", "Fake_variadic", "doc"};
    const char* doc = DOC[in_.pick(8)];
    // All choices are read before any is acted on, so an attribute takes six bytes whichever form
    // it ends up with. A change to one byte then leaves the meaning of the later ones as it was.
    const unsigned inner = in_.pick(8);
    const char* marker = MARKER[in_.pick(8)];
    const unsigned extra = in_.pick(8);

    std::vector<Tree> marker_content{ident(marker)};
    // An extra tree inside the marker's group, 5 or 7, only shows when `inner` is below 6, as the
    // other forms do not use this content. Value 6 adds its tree after the group instead.
    if (extra == 5) marker_content.push_back(ident("x"));
    if (extra == 7) marker_content.push_back(punct(','));
    std::vector<Tree> content{ident(doc)};
    // Of the eight values, 0 to 3 give the valid parentheses, 4 and 5 the wrong delimiters, 6 the
    // `doc = "..."` form, and 7 leaves `doc` alone in the brackets.
    if (inner < 4) {
      content.push_back(group(AT_PARENTHESIS, std::move(marker_content)));
    } else if (inner == 4) {
      content.push_back(group(AT_BRACKET, std::move(marker_content)));
    } else if (inner == 5) {
      content.push_back(group(AT_BRACE, std::move(marker_content)));
    } else if (inner == 6) {
      content.push_back(punct('='));
      content.push_back(literal("\"fake_variadic\""));
    }
    if (extra == 6) content.push_back(ident("x"));
    out.push_back(group(outer, std::move(content)));
  }

  void macro_ident(std::vector<Tree>& out) {
    const std::uint8_t choice = in_.next();
    // 200 of the 256 byte values give an identifier, so most inputs get past the first token. The
    // others pick a wrong tree or, for a byte such as 204, none at all.
    if (choice < 200) {
      out.push_back(ident(NAMES[choice % NAME_COUNT]));
      return;
    }
    switch (choice % 5) {
      case 0:
        out.push_back(literal("1"));
        break;
      case 1:
        out.push_back(punct(','));
        break;
      case 2:
        out.push_back(group(AT_PARENTHESIS, {ident("m")}));
        break;
      case 3:
        // A group without delimiters is still one group tree. The reading does not look inside it,
        // so an `m` wrapped this way is no identifier.
        out.push_back(group(AT_NO_DELIMITER, {ident("m")}));
        break;
      default:
        break;
    }
  }

  void comma(std::vector<Tree>& out) {
    // Eight picks of twelve give a comma the reading accepts, six alone and two joint. An
    // invocation needs three of them, so wrong ones have to be the minority.
    switch (in_.pick(12)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
        out.push_back(punct(','));
        break;
      case 6:
      case 7:
        out.push_back(punct(',', true));
        break;
      case 8:
        out.push_back(punct(';'));
        break;
      case 9:
        break;
      case 10:
        out.push_back(ident("x"));
        break;
      default:
        out.push_back(group(AT_NO_DELIMITER, {punct(',')}));
        break;
    }
  }

  // `start` or `end`. A small decimal `start` is returned, so that `end` can
  // mostly stay a few arities above it: expansions stay small and fast.
  int number(std::vector<Tree>& out, int start) {
    // Choice 0 makes a small number, 1 to 9 any literal text, and the rest the near misses: a
    // sign, an identifier, a wrapped literal, nothing, or a boundary value.
    const unsigned choice = in_.pick(16);
    if (choice < 10) {
      // Also taken for `end` when `start` gave no small value: `end` is then an independent number
      // from 0 to 39.
      if (choice == 0 && start < 0) {
        const int value = static_cast<int>(in_.next() % 40);
        out.push_back(literal(std::to_string(value)));
        return value;
      }
      if (choice == 0) {
        const std::uint8_t delta = in_.next();
        // Seven eighths of the bytes keep the range in order. With `start` 5, delta 20 gives 5 + 8
        // = 13, while delta 225 gives 5 - 1 - 1 = 3 and so the order error. The step up is at most
        // 11.
        const int value = delta < 224 ? start + delta % 12 : start - 1 - delta % 4;
        // A result below 0 is written as 0, because a minus sign would make another kind of
        // failure. With `start` 0 this yields the valid range 0 to 0.
        out.push_back(literal(std::to_string(value < 0 ? 0 : value)));
        return -1;
      }
      out.push_back(literal(literal_text(in_)));
      return -1;
    }
    switch (choice) {
      case 10:
        out.push_back(punct('-'));
        out.push_back(literal(std::to_string(in_.next() % 24)));
        break;
      case 11:
        out.push_back(ident("x"));
        break;
      case 12:
        out.push_back(group(AT_NO_DELIMITER, {literal(std::to_string(in_.next() % 24))}));
        break;
      case 13:
        out.push_back(group(AT_PARENTHESIS, {literal(std::to_string(in_.next() % 24))}));
        break;
      case 14:
        break;
      default:
        out.push_back(literal(choose(in_, BOUNDARIES)));
        break;
    }
    return -1;
  }

  // The prefix list: mostly commas between identifiers, sometimes a break.
  void prefixes(std::vector<Tree>& out) {
    const std::uint8_t choice = in_.next();
    // 248 is a multiple of 8, so the counts 0 to 7 are equally likely. The last eight byte values
    // give long lists of 8 to 71 identifiers.
    const unsigned count = choice < 248 ? choice % 8 : 8 + in_.pick(64);
    for (unsigned i = 0; i < count; ++i) {
      // The offset makes a zero byte choose `P` instead of the macro-like `m`.
      out.push_back(ident(NAMES[(in_.next() + 2) % NAME_COUNT]));
      // Seven of ten picks give a plain comma, also after the last identifier, where it is a valid
      // trailing comma. A missing comma or a `;` ends the list for the reading, which ignores the
      // identifiers generated after it.
      switch (in_.pick(10)) {
        case 7:
          out.push_back(punct(',', true));
          break;
        case 8:
          break;
        case 9:
          out.push_back(punct(';'));
          break;
        default:
          out.push_back(punct(','));
          break;
      }
    }
  }

  // Shared with the caller: `corrupt` goes on reading from the position where the generator
  // stopped.
  Bytes& in_;
  std::size_t trees_ = 0;
};

// ---------------------------------------------------------------------------
// The records the host passes.

struct Flat {
  flat::FlatInput input;
  std::size_t name_cut = 0;  // bytes taken off the macro's name: no macro is named so
  // Each of these two flags replaces a pointer with null while the length beside it is passed
  // unchanged.
  bool null_text = false;
  bool null_tokens = false;

  // Const, and built from the same buffers each time, so two calls pass the same input and any
  // difference between their answers comes from the core.
  at_output expand(const all_tuples::Macro& macro) const {
    // Must stay a named local, since the core receives its address and uses it during the call.
    const at_host host = input.host();
    // The cut is limited to the name's own length, so the subtraction cannot wrap: a three-byte
    // name with a cut of 4 becomes length 0.
    const std::size_t name_len = macro.name.size - (name_cut < macro.name.size ? name_cut : macro.name.size);
    return at_expand(AT_ABI_VERSION, macro.name.data, name_len, null_tokens ? nullptr : input.records.data(),
                     input.records.size(), null_text ? nullptr : input.text.data(), input.text.size(), &host);
  }
};

void flatten(std::vector<Tree>& trees, Flat& flat) {
  for (Tree& tree : trees) {
    // Records are laid out depth first, a group before its children, so the number of records so
    // far is the index the next tree will get.
    const std::size_t index = flat.input.records.size();
    // Using the index as the span lets the reference name the exact token an error should point
    // at, without asking the host.
    tree.span = static_cast<std::uint32_t>(index);
    // The index makes each rendering distinct, so an error message that shows the wrong token
    // cannot pass by accident. The literal `7usize` in record 2 becomes `Tree#2(7usize)`.
    tree.debug = "Tree#" + std::to_string(index) + "(" + tree.text + ")";
    const flat::Position start{1 + index / 16, index % 16 * 3};
    if (tree.kind != AT_GROUP) {
      flat.input.leaf(tree.kind, tree.text, start, tree.debug, tree.spacing);
      continue;
    }
    flat.input.open(tree.delimiter, start, tree.debug);
    flatten(tree.children, flat);
    // The group can be closed only after its children are in, because they determine how far it
    // extends. It is found by index, as the record array may have moved while growing.
    flat.input.close(index);
  }
}

// Breaks the records the way no host would; the entry must still answer.
void corrupt(Bytes& in, Flat& flat) {
  const unsigned count = 1 + in.pick(4);
  for (unsigned i = 0; i < count; ++i) {
    // Fields 0 to 11 change one record or what the host says about it; 12 to 14 change the call as
    // a whole and need no record.
    const unsigned field = in.pick(15);
    std::uint64_t value = 0;
    // The value is drawn before the field is acted on. Values just at and past the text size or
    // the record count test off-by-one bounds, those near the 64-bit maximum test sums that wrap,
    // and single bits test the widths between.
    switch (in.pick(6)) {
      case 0:
        value = in.next();
        break;
      case 1:
        value = flat.input.text.size() + in.pick(3);
        break;
      case 2:
        value = UINT64_MAX - in.next();
        break;
      case 3:
        value = flat.input.records.size() + in.pick(3);
        break;
      case 4:
        value = std::uint64_t{1} << (in.next() % 64);
        break;
      default:
        // The first byte read becomes the highest one.
        for (int b = 0; b < 8; ++b) value = value << 8 | in.next();
        break;
    }
    if (field == 12) {
      flat.null_text = true;
      continue;
    }
    if (field == 13) {
      // A null pointer is set only along with a nonzero count; with no records it would be no
      // corruption.
      flat.null_tokens = !flat.input.records.empty();
      continue;
    }
    if (field == 14) {
      flat.name_cut = 1 + value % 4;
      continue;
    }
    // No index can be taken modulo 0. Empty inputs can still have their text pointer or the macro
    // name changed by the cases above.
    if (flat.input.records.empty()) continue;
    const std::size_t index = in.next() % flat.input.records.size();
    at_input_record& record = flat.input.records[index];
    flat::Position unused;
    // An earlier round may have shortened this list, so its entry for the index can be gone. The
    // write then goes to a throwaway local; the same is done for `debug` below.
    flat::Position& start = index < flat.input.starts.size() ? flat.input.starts[index] : unused;
    std::string unrendered;
    std::string& debug = index < flat.input.debugs.size() ? flat.input.debugs[index] : unrendered;
    switch (field) {
      case 0: record.text_offset = value; break;
      case 1: record.text_len = value; break;
      case 2: flat.input.debugs.resize(index); break;  // the host cannot render from here on
      case 3: flat.input.starts.resize(index); break;  // nor give positions
      case 4: record.tree_len = value; break;
      case 5: start.line = value; break;
      case 6: start.column = value; break;
      // The narrowing casts keep the low bits, so a large value can land on a valid one: 256
      // stored as a kind becomes 0.
      case 7: record.span = static_cast<std::uint32_t>(value); break;
      case 8: record.kind = static_cast<std::uint8_t>(value); break;
      case 9: record.spacing = static_cast<std::uint8_t>(value); break;
      case 10: record.delimiter = static_cast<std::uint8_t>(value); break;
      // The byte 0xff occurs nowhere in UTF-8, so every rendering of one or more of them is
      // malformed text. The length is 0 to 63.
      default: debug.assign(static_cast<std::size_t>(value % 64), '\xff'); break;
    }
  }
}

// ---------------------------------------------------------------------------
// The reference reading: what the answer must be for a well-formed input.

enum class Outcome { Expansion, Unexpected, InvalidLiteral, StartRange, EndRange, Order };

// All pointers lead into the tree vector given to `read_reference`, so that vector must outlive
// this value and must not be resized. `start`, `end` and `end_literal` are filled only once the
// whole grammar has matched; on earlier failures they keep their defaults.
struct Expected {
  Outcome outcome = Outcome::Expansion;
  std::uint32_t span = AT_CALL_SITE;  // the error span
  const Tree* found = nullptr;        // the literal of an invalid-literal failure
  const char* reason = "";            // its decimal-parse error
  const char* message = nullptr;      // the whole message, where the reading knows it
  const Tree* macro = nullptr;
  u128 start = 0;
  u128 end = 0;
  const Tree* end_literal = nullptr;
  const Tree* stem = nullptr;  // a named macro's: the list's first identifier
  std::vector<const Tree*> prefixes;
  bool fake_variadic = false;
};

// The comparison includes a raw prefix, so `r#doc` is not `doc`.
bool is_ident(const Tree& tree, const char* text) { return tree.kind == AT_IDENT && tree.text == text; }
// Spacing is deliberately left out: a joint and an alone `,` read the same.
bool is_punct(const Tree& tree, char ch) { return tree.kind == AT_PUNCT && tree.text[0] == ch; }

// `# [ doc ( fake_variadic ) ]` exactly.
bool is_marker_attribute(const std::vector<Tree>& top) {
  // The sizes are compared exactly below, so one extra tree at either level, even a trailing
  // comma, makes it no marker.
  if (top.size() < 2 || !is_punct(top[0], '#')) return false;
  const Tree& bracket = top[1];
  if (bracket.kind != AT_GROUP || bracket.delimiter != AT_BRACKET || bracket.children.size() != 2) return false;
  const Tree& paren = bracket.children[1];
  return is_ident(bracket.children[0], "doc") && paren.kind == AT_GROUP &&
         paren.delimiter == AT_PARENTHESIS && paren.children.size() == 1 &&
         is_ident(paren.children[0], "fake_variadic");
}

// Left to right, as Rust's own parser of unsigned integers: the first fault wins.
const char* parse_u128(const std::string& text, u128& value) {
  // Returns null on success, otherwise the error text expected in the message. After a failure
  // `value` holds a partial number and must not be used.
  if (text.empty()) return "cannot parse integer from empty string";
  const u128 max = ~u128{0};
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return "invalid digit found in string";
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Tests before multiplying, so nothing wraps. In a type with maximum 255, value 25 and digit 5
    // pass since (255 - 5) / 10 is 25, while digit 6 gives 24 and is refused. As characters are
    // read in order, a number that overflows before a bad character reports the overflow.
    if (value > (max - digit) / 10) return "number too large to fit in target type";
    value = value * 10 + digit;
  }
  return nullptr;
}

// `named`: the macro takes a stem, required, as the prefix list's first identifier.
Expected read_reference(const std::vector<Tree>& top, bool named) {
  Expected expected;
  std::size_t pos = 0;
  // A near miss leaves `pos` at 0, so the identifier check below fails at the attribute's first
  // tree and the error points there.
  if (is_marker_attribute(top)) {
    expected.fake_variadic = true;
    pos = 2;
  }
  // Records the failure at one position. When the input ended too early there is no token to point
  // at, and the error goes to the call site.
  auto unexpected = [&](std::size_t at) {
    expected.outcome = Outcome::Unexpected;
    expected.span = at < top.size() ? top[at].span : AT_CALL_SITE;
    return expected;
  };
  if (pos >= top.size() || top[pos].kind != AT_IDENT) return unexpected(pos);
  expected.macro = &top[pos++];
  const Tree* literals[2] = {nullptr, nullptr};
  u128 values[2] = {0, 0};
  // Each number needs its comma first, and a bad literal ends the reading at once. A malformed
  // `start` therefore wins over anything wrong after it.
  for (int i = 0; i < 2; ++i) {
    if (pos >= top.size() || !is_punct(top[pos], ',')) return unexpected(pos);
    ++pos;
    if (pos >= top.size() || top[pos].kind != AT_LITERAL) return unexpected(pos);
    literals[i] = &top[pos++];
    if (const char* reason = parse_u128(literals[i]->text, values[i])) {
      expected.outcome = Outcome::InvalidLiteral;
      expected.span = literals[i]->span;
      expected.found = literals[i];
      expected.reason = reason;
      return expected;
    }
  }
  // The comma after `end` is required even when no prefixes follow.
  if (pos >= top.size() || !is_punct(top[pos], ',')) return unexpected(pos);
  ++pos;
  while (pos < top.size() && top[pos].kind == AT_IDENT) {
    expected.prefixes.push_back(&top[pos++]);
    // A list may end with or without a comma. After an identifier that has none, the reading stops
    // and does not look at the remaining trees.
    if (pos >= top.size() || !is_punct(top[pos], ',')) break;
    ++pos;
  }
  // A missing stem fails the grammar, before any check of the range.
  if (named && expected.prefixes.empty()) {
    // Called for its effect on `expected`, which it captures by reference; the returned copy is
    // not needed. At this point `pos` is where the stem should have been.
    unexpected(pos);
    expected.message = "expected identifier";
    return expected;
  }
  if (named) {
    expected.stem = expected.prefixes.front();
    // The stem must leave the list, as it names the macro's result and takes no part in the
    // argument tuples.
    expected.prefixes.erase(expected.prefixes.begin());
  }
  // Ranges are checked after the whole grammar, so `m, 18446744073709551616, x` fails at the `x`
  // and not as a `start` out of range.
  const u128 word = UINT64_MAX;
  expected.start = values[0];
  expected.end = values[1];
  expected.end_literal = literals[1];
  // The order decides which error is expected when several apply: `start` first, then `end`, then
  // their order. Equal bounds are valid and give one arity.
  if (values[0] > word) {
    expected.outcome = Outcome::StartRange;
    expected.span = literals[0]->span;
  } else if (values[1] > word) {
    expected.outcome = Outcome::EndRange;
    expected.span = literals[1]->span;
  } else if (values[1] < values[0]) {
    expected.outcome = Outcome::Order;
    expected.span = literals[1]->span;
  }
  return expected;
}

// ---------------------------------------------------------------------------
// The answer, decoded as the host rebuilds it.

struct OutTree {
  // Points into the answer's own item array, so it is valid only until that answer goes to
  // `at_free`.
  const at_output_item* item;
};

// Decodes once at construction and then only reads. It borrows both the answer and the input, so
// nothing may be asked of it after `at_free`.
class Answer {
 public:
  // The shared decoding checks the structure; strict adds what holds for well-formed input.
  Answer(const at_output& out, const flat::FlatInput& input, bool strict)
      : out_(out), input_(input),
        decoded_(flat::decode(out.items, out.item_count, out.text_len, out.root)) {
    // Comes first because everything below, from `text` to the splice walk, trusts the offsets and
    // stream numbers that the decoding has checked.
    CHECK(decoded_.error.empty(), decoded_.error);
    for (std::uint64_t i = 0; i < out.item_count && strict; ++i) {
      const at_output_item& item = out.items[i];
      const std::string where = "item " + std::to_string(i) + " of kind " + std::to_string(item.kind);
      const std::size_t records = input.records.size();
      // Splices and stream ends carry no span.
      if (item.kind != AT_OUT_SPLICE && item.kind != AT_OUT_END) {
        // A span is either the call site or the index of an input record; any other number would
        // name a token the host does not have.
        CHECK(item.span == AT_CALL_SITE || item.span < records, where + ": span " + std::to_string(item.span));
      }
      if (item.kind == AT_OUT_IDENT || item.kind == AT_OUT_STRING) CHECK(valid_utf8(text(item)), where + ": not UTF-8");
      if (item.kind == AT_OUT_IDENT) check_ident(item, where);
      if (item.kind == AT_OUT_INPUT_IDENT) {
        CHECK(item.input_record < records && input.records[item.input_record].kind == AT_IDENT, where + ": not an input identifier");
      }
      if (item.kind == AT_OUT_PUNCT) {
        // The test for 0 is needed because `strchr` also finds the closing NUL of the string, so a
        // zero character would pass as a punct.
        CHECK(item.ch != 0 && std::strchr("=<>!~+-*/%^&|@.,;:#$?'", item.ch) != nullptr, where);
        CHECK(item.spacing <= AT_JOINT, where);
      }
      // `render` uses the delimiter as a table index without checking it again.
      if (item.kind == AT_OUT_GROUP) CHECK(item.delimiter <= AT_NO_DELIMITER, where);
    }
  }

  std::uint64_t root() const { return out_.root; }

  std::string text(const at_output_item& item) const {
    // The text has no terminator of its own, so the length must always be given.
    return std::string(out_.text + item.text_offset, item.text_len);
  }

  // The trees of `stream`, splices expanded; false when `budget` runs out first.
  bool trees(std::uint64_t stream, std::vector<OutTree>& out, std::uint64_t& budget) const {
    // Cleared first, so callers can reuse a vector. The budget is the caller's and goes down
    // across calls, which lets one limit cover many streams.
    out.clear();
    std::vector<const at_output_item*> items;
    const bool complete = flat::trees_of(out_.items, decoded_, stream, items, budget);
    for (const at_output_item* item : items) out.push_back(OutTree{item});
    return complete;
  }

  // An identifier as written: a formed one, or the input's own token.
  std::string ident(const at_output_item& item) const {
    // A formed identifier keeps its rawness in a flag, while an input record still has `r#` in its
    // text. Both come out in the same written form, so they can be compared as strings.
    if (item.kind == AT_OUT_IDENT) return (item.raw != 0 ? "r#" : "") + text(item);
    const at_input_record& record = input_.records[item.input_record];
    return input_.text.substr(record.text_offset, record.text_len);
  }

  // Compact source text: no spaces; `@n` after a token whose span is not the call site.
  bool render(const std::vector<OutTree>& trees, std::string& out, std::uint64_t& budget) const {
    // Appends to `out`, and on false leaves it cut off in the middle, so the caller must not
    // compare it then.
    for (const OutTree& tree : trees) {
      const at_output_item& item = *tree.item;
      switch (item.kind) {
        case AT_OUT_IDENT:
        case AT_OUT_INPUT_IDENT:
          out += ident(item);
          break;
        case AT_OUT_PUNCT:
          out += static_cast<char>(item.ch);
          // Makes spacing part of the text. The expected strings contain no such mark, so a joint
          // punct where an alone one belongs shows up as a plain mismatch.
          if (item.spacing == AT_JOINT) out += "~joint";
          break;
        case AT_OUT_INT:
          out += std::to_string(item.integer);
          break;
        case AT_OUT_INT_USIZE:
          // The suffix keeps this kind apart from the unsuffixed integer above, as `3` and
          // `3usize` are different tokens.
          out += std::to_string(item.integer) + "usize";
          break;
        case AT_OUT_STRING:
          out += "\"" + text(item) + "\"";
          break;
        default: {
          static const char* const OPEN[] = {"(", "{", "[", "<none>"};
          static const char* const CLOSE[] = {")", "}", "]", "</none>"};
          std::vector<OutTree> inner;
          if (!trees_of_group(item, inner, budget)) return false;
          out += OPEN[item.delimiter];
          if (!render(inner, out, budget)) return false;
          out += CLOSE[item.delimiter];
          break;
        }
      }
      // An identifier with record 8 as its span renders as `P@8`. This is how a plain string
      // comparison also catches a wrong span; for a group the mark follows its closing delimiter.
      if (item.span != AT_CALL_SITE) out += "@" + std::to_string(item.span);
    }
    return true;
  }

  bool trees_of_group(const at_output_item& group, std::vector<OutTree>& out, std::uint64_t& budget) const {
    return trees(group.stream, out, budget);
  }

 private:
  static bool valid_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
      const auto c = static_cast<unsigned char>(text[i]);
      // The leading bits of the first byte give the sequence length, 0 meaning that no sequence
      // starts so. For 0xc3 0xbc, 0xc3 >> 5 is 6, so two bytes are expected, and 0xbc >> 6 is 2 as
      // a continuation byte needs.
      const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
      if (length == 0 || i + length > text.size()) return false;
      for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
      }
      i += length;
    }
    return true;
  }

  // What the host's `Ident::new` and `Ident::new_raw` accept, for ASCII.
  void check_ident(const at_output_item& item, const std::string& where) const {
    const std::string name = text(item);
    CHECK(!name.empty(), where + ": empty identifier");
    // Rawness belongs in the item's flag; the prefix inside the name would be refused by the host.
    CHECK(name.compare(0, 2, "r#") != 0, where + ": `r#` in the name: " + name);
    auto starts = [](char c) {
      // Bytes of non-ASCII characters are let through without asking whether Unicode allows them
      // in an identifier.
      return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
    };
    CHECK(starts(name[0]), where + ": " + name);
    for (const char c : name) CHECK(starts(c) || (c >= '0' && c <= '9'), where + ": " + name);
    if (item.raw != 0) {
      // Rust has no raw form of these five, so a set flag on one of them would make the host
      // panic.
      for (const char* reserved : {"_", "crate", "self", "super", "Self"}) {
        CHECK(name != reserved, where + ": raw " + name);
      }
    }
  }

  const at_output& out_;
  const flat::FlatInput& input_;
  const flat::Decoded decoded_;
};

// ---------------------------------------------------------------------------
// The checks.

constexpr std::uint64_t MAX_EXPANSION_TOKENS = std::uint64_t{1} << 24;
// 2^27 bytes, or 128 MiB, of formed identifier text. Beyond it `check_macro` demands a refusal,
// even if the number of trees would be admitted.
constexpr std::uint64_t MAX_IDENT_BYTES = std::uint64_t{1} << 27;
// Trees the harness decodes per input; past it only the invocation heads are checked.
constexpr std::uint64_t CHECK_BUDGET = std::uint64_t{1} << 16;
// Admitted expansions past this many trees are not run: each would cost up to
// 0.6 s under the sanitizers, and the core's tests cover those sizes.
constexpr std::uint64_t MAX_FUZZED_TREES = std::uint64_t{1} << 14;
// Written without spaces because it is compared with the output of `Answer::render`, which puts
// none in.
const char* const CONDITION = "any(docsrs,docsrs_dep)";

std::string name_of(const Tree& ident) { return ident.text; }

std::string describe(const std::vector<Tree>& top) {
  std::string out;
  for (const Tree& tree : top) {
    if (!out.empty()) out += ' ';
    if (tree.kind == AT_GROUP) {
      static const char* const OPEN[] = {"(", "{", "[", "<none>"};
      static const char* const CLOSE[] = {")", "}", "]", "</none>"};
      // Shows nested trees on one line, with the same delimiter marks as `Answer::render`, so the
      // input and the arguments in a failure message can be compared by eye.
      out += OPEN[tree.delimiter % 4] + describe(tree.children) + CLOSE[tree.delimiter % 4];
    } else {
      out += tree.text;
      if (tree.kind == AT_PUNCT && tree.spacing == AT_JOINT) out += "~joint";
    }
  }
  return out;
}

// The argument list of arity n, rendered as `Answer::render` renders it.
std::string expected_arguments(const Expected& record, bool enumerated, u128 n) {
  const std::size_t k = record.prefixes.size();
  // Builds one tuple. With the names `P0` and `T0` the enumerated shape gives `(0,P0,T0)` and the
  // plain one `(P0,T0)`; a single plain name stays bare, as `P0`.
  auto tuple = [&](const std::vector<std::string>& names, const std::string& index) {
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) joined += (i > 0 ? "," : "") + names[i];
    if (enumerated) return "(" + index + "," + joined + ")";
    return k < 2 ? joined : "(" + joined + ")";
  };
  std::vector<std::string> names(k);
  // With the marker, arity 1 uses the input's own identifiers, without an index and at their own
  // spans: `P@8` instead of `P0`. Every other arity forms new names at the call site, which carry
  // no span mark.
  if (record.fake_variadic && n == 1) {
    for (std::size_t p = 0; p < k; ++p) {
      names[p] = name_of(*record.prefixes[p]) + "@" + std::to_string(record.prefixes[p]->span);
    }
    return tuple(names, "0");
  }
  std::string out;
  // Indices run from 0 to n - 1, so arity 0 gives an empty string and arity 2 with two prefixes
  // gives `(P0,T0),(P1,T1)`.
  for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(n); ++i) {
    for (std::size_t p = 0; p < k; ++p) names[p] = name_of(*record.prefixes[p]) + std::to_string(i);
    out += (i > 0 ? "," : "") + tuple(names, std::to_string(i));
  }
  return out;
}

void check_sentence(const std::string& attribute, const std::string& prefix, const Expected& record,
                    const std::string& where) {
  // Only the opening words, the digits of `end` and the closing words are fixed here; the text
  // between them can change without breaking this check.
  const std::string head = prefix + "\"This trait is implemented for tuple";
  CHECK(attribute.compare(0, head.size(), head) == 0, where + ": " + attribute);
  CHECK(attribute.find(std::to_string(static_cast<std::uint64_t>(record.end))) != std::string::npos,
        where + ": " + attribute);
  // Holds the closing quote and the closing parenthesis of `cfg_attr(...)`. A caller whose
  // attribute has no such wrapper must add a parenthesis before calling.
  const std::string tail = " long.\")";
  CHECK(attribute.size() > tail.size() &&
            attribute.compare(attribute.size() - tail.size(), tail.size(), tail) == 0,
        where + ": " + attribute);
}

// The attributes of arity n, each the rendered content of one `#[...]`.
void check_attributes(const std::vector<std::string>& attributes, const Expected& record, u128 n,
                      const std::string& where) {
  const std::string cfg_attr = std::string("cfg_attr(") + CONDITION + ",";
  // Without the marker no arity gets attributes, and arity 0 gets none even with it.
  if (!record.fake_variadic || n == 0) {
    CHECK(attributes.empty(), where);
  } else if (n != 1) {
    CHECK(attributes.size() == 1 && attributes[0] == cfg_attr + "doc(hidden))", where);
  } else if (record.start <= 1) {
    // Arity 1 lies in the range, or `start` is 0, so the invocation must exist in ordinary builds
    // too. Each documentation attribute is therefore conditional by itself.
    CHECK(attributes.size() == 2 && attributes[0] == cfg_attr + "doc(fake_variadic))", where);
    check_sentence(attributes[1], cfg_attr + "doc=", record, where);
  } else {
    // With `start` above 1, say 3, arity 1 is an extra invocation for the documentation only. The
    // first attribute makes the whole of it conditional, so the two after it need no condition.
    CHECK(attributes.size() == 3 && attributes[0] == std::string("cfg(") + CONDITION + ")" &&
              attributes[1] == "doc(fake_variadic)",
          where);
    check_sentence(attributes[2] + ")", "doc=", record, where);
  }
}

void check_error_stream(const Answer& answer, const Expected& expected, const std::string& input,
                        std::string* message_out) {
  std::vector<OutTree> trees;
  std::uint64_t budget = CHECK_BUDGET;
  // The condition also fills `trees`, which the lines below index; the size check has to come
  // before them.
  CHECK(answer.trees(answer.root(), trees, budget) && trees.size() == 4, input);
  const at_output_item& name = *trees[0].item;
  const at_output_item& bang = *trees[1].item;
  const at_output_item& parens = *trees[2].item;
  const at_output_item& semi = *trees[3].item;
  CHECK(name.kind == AT_OUT_IDENT && name.raw == 0 && answer.text(name) == "compile_error", input);
  CHECK(bang.kind == AT_OUT_PUNCT && bang.ch == '!' && bang.spacing == AT_ALONE, input);
  CHECK(parens.kind == AT_OUT_GROUP && parens.delimiter == AT_PARENTHESIS, input);
  CHECK(semi.kind == AT_OUT_PUNCT && semi.ch == ';' && semi.spacing == AT_ALONE, input);
  for (const OutTree& tree : trees) {
    // All four outer trees must carry the error span, since the compiler takes the place of the
    // error from them. The message string inside stays at the call site.
    CHECK(tree.item->span == expected.span, input + ": error span " + std::to_string(tree.item->span) +
                                                ", expected " + std::to_string(expected.span));
  }
  std::vector<OutTree> inner;
  CHECK(answer.trees_of_group(parens, inner, budget) && inner.size() == 1, input);
  CHECK(inner[0].item->kind == AT_OUT_STRING && inner[0].item->span == AT_CALL_SITE, input);
  *message_out = answer.text(*inner[0].item);
}

void check_error(const Answer& answer, const Expected& expected, const std::string& input) {
  std::string message;
  check_error_stream(answer, expected, input, &message);
  const std::string where = input + "\n  message: " + message;
  switch (expected.outcome) {
    case Outcome::Unexpected:
      // The lists of expected tokens are not modelled here, so the start of the message is enough,
      // unless the reading supplied the whole text.
      CHECK(message.compare(0, 9, "expected ") == 0, where);
      if (expected.message != nullptr) CHECK(message == expected.message, where);
      break;
    case Outcome::InvalidLiteral:
      CHECK(message.compare(0, 24, "Parser failed: expected ") == 0, where);
      // Ties the message to the right token through its rendering: for record 2 it must contain `,
      // because invalid digit found in string, found Tree#2(7usize) at `. The position after that
      // is not compared.
      CHECK(message.find(std::string(", because ") + expected.reason + ", found " + expected.found->debug + " at ") !=
                std::string::npos,
            where);
      break;
    case Outcome::StartRange:
      CHECK(message == "`start` should be in the range of 0..usize::MAX", where);
      break;
    case Outcome::EndRange:
      CHECK(message == "`end` should be in the range of 0..usize::MAX", where);
      break;
    case Outcome::Order:
      CHECK(message == "`start` should <= `end`", where);
      break;
    // Reached when an input that is valid to the reading was refused for its size; `check_macro`
    // passes such a case with the span moved to the `end` literal.
    case Outcome::Expansion:
      CHECK(message.compare(0, 19, "`end` is too large:") == 0, where);
      break;
  }
}

// The arities of the record: start..=end, then 1 for a marker outside the range.
std::vector<u128> arity_heads(const Expected& record, std::uint64_t limit, u128* count) {
  *count = record.end - record.start + 1 + (record.fake_variadic && record.start > 1 ? 1 : 0);
  std::vector<u128> arities;
  // The 128-bit counter can step past an `end` of 2^64 - 1, where a 64-bit one would wrap to 0 and
  // keep going. The limit caps the list but not the count, so the caller can tell that it was cut.
  for (u128 n = record.start; n <= record.end && arities.size() < limit; ++n) arities.push_back(n);
  // The extra arity comes last, not in numeric order: a marked record 3 to 5 gives 3, 4, 5, 1.
  if (record.fake_variadic && record.start > 1 && arities.size() < limit) arities.push_back(1);
  return arities;
}

void check_expansion(const Answer& answer, const Expected& record, const all_tuples::Macro& macro_row,
                     const std::string& input) {
  const bool enumerated = macro_row.shape == all_tuples::TupleShape::Enumerated;
  const bool with_size = macro_row.passes_arity;
  u128 count = 0;
  // Four root trees belong to each invocation, so a quarter of the budget is the number of
  // invocations whose heads fit in it.
  const std::vector<u128> arities = arity_heads(record, CHECK_BUDGET / 4, &count);
  CHECK(static_cast<u128>(arities.size()) == count, input + ": the harness cannot check so many invocations");

  std::uint64_t root_budget = 2 * CHECK_BUDGET;
  std::vector<OutTree> trees;
  CHECK(answer.trees(answer.root(), trees, root_budget), input);
  // A second budget for the contents, shared by all invocations. When it runs out the root's trees
  // are already in hand, so the heads of the remaining invocations are still checked.
  std::uint64_t budget = CHECK_BUDGET;
  // Must hold before the loop, which indexes four trees per arity.
  CHECK(static_cast<u128>(trees.size()) == 4 * count,
        input + ": " + std::to_string(trees.size()) + " trees for " + std::to_string(static_cast<std::uint64_t>(count)) +
            " invocations");
  const Tree& macro = *record.macro;
  for (std::size_t i = 0; i < arities.size(); ++i) {
    const u128 n = arities[i];
    const std::string where = input + "\n  invocation " + std::to_string(i) + ", arity " +
                              std::to_string(static_cast<std::uint64_t>(n));
    const at_output_item& name = *trees[4 * i].item;
    const at_output_item& bang = *trees[4 * i + 1].item;
    const at_output_item& parens = *trees[4 * i + 2].item;
    const at_output_item& semi = *trees[4 * i + 3].item;
    // The macro name must be the input's own token, not a new identifier with the same text, so
    // that it resolves where the caller wrote it.
    CHECK(name.kind == AT_OUT_INPUT_IDENT && name.input_record == macro.span && name.span == macro.span, where);
    CHECK(bang.kind == AT_OUT_PUNCT && bang.ch == '!' && bang.spacing == AT_ALONE && bang.span == AT_CALL_SITE, where);
    CHECK(parens.kind == AT_OUT_GROUP && parens.delimiter == AT_PARENTHESIS && parens.span == AT_CALL_SITE, where);
    CHECK(semi.kind == AT_OUT_PUNCT && semi.ch == ';' && semi.spacing == AT_ALONE && semi.span == AT_CALL_SITE, where);

    std::vector<OutTree> content;
    // The head has been checked by now; with the budget used up the contents are passed over, not
    // reported.
    if (!answer.trees_of_group(parens, content, budget)) continue;
    // Moves through the contents in their fixed order: the stem's name, the arity, the attributes
    // and then the arguments. The first two are present only for macros that ask for them.
    std::size_t at = 0;
    if (record.stem != nullptr) {
      // The stem's text with the arity's digits, raw as the stem is, at the call site.
      const std::string& stem = record.stem->text;
      const bool raw = stem.compare(0, 2, "r#") == 0;
      // The prefix is taken off the text because the item keeps rawness apart: stem `r#T` at arity
      // 2 must give the text `T2` with the raw flag set.
      const std::string name_text = stem.substr(raw ? 2 : 0) + std::to_string(static_cast<std::uint64_t>(n));
      CHECK(content.size() >= 2 && content[0].item->kind == AT_OUT_IDENT &&
                answer.text(*content[0].item) == name_text && (content[0].item->raw != 0) == raw &&
                content[0].item->span == AT_CALL_SITE && content[1].item->kind == AT_OUT_PUNCT &&
                content[1].item->ch == ',' && content[1].item->spacing == AT_ALONE &&
                content[1].item->span == AT_CALL_SITE,
            where + "\n  expected the name " + (raw ? "r#" : "") + name_text);
      at = 2;
    }
    if (with_size) {
      CHECK(content.size() >= at + 2 && content[at].item->kind == AT_OUT_INT_USIZE &&
                static_cast<u128>(content[at].item->integer) == n && content[at].item->span == AT_CALL_SITE &&
                content[at + 1].item->kind == AT_OUT_PUNCT && content[at + 1].item->ch == ',' &&
                content[at + 1].item->spacing == AT_ALONE && content[at + 1].item->span == AT_CALL_SITE,
            where);
      at += 2;
    }
    std::vector<std::string> attributes;
    // The arguments start with an identifier, a group or a comma, never with `#`, so the first
    // tree that is not a `#` ends the attributes.
    while (at < content.size() && content[at].item->kind == AT_OUT_PUNCT && content[at].item->ch == '#') {
      CHECK(content[at].item->spacing == AT_ALONE && content[at].item->span == AT_CALL_SITE, where);
      CHECK(at + 1 < content.size() && content[at + 1].item->kind == AT_OUT_GROUP &&
                content[at + 1].item->delimiter == AT_BRACKET && content[at + 1].item->span == AT_CALL_SITE,
            where);
      std::vector<OutTree> inner;
      std::string text;
      if (!answer.trees_of_group(*content[at + 1].item, inner, budget) || !answer.render(inner, text, budget)) {
        break;
      }
      attributes.push_back(text);
      at += 2;
    }
    // A loop stopped by the budget leaves the attribute list incomplete, and comparing it would
    // report a failure that is not there.
    if (budget == 0) continue;
    check_attributes(attributes, record, n, where);
    const std::vector<OutTree> rest(content.begin() + static_cast<std::ptrdiff_t>(at), content.end());
    std::string arguments;
    if (!answer.render(rest, arguments, budget)) continue;
    const std::string expected = expected_arguments(record, enumerated, n);
    CHECK(arguments == expected, where + "\n  arguments: " + arguments + "\n  expected:  " + expected);
  }
}

// Trees of the expansion below and above what it holds: the attributes are left
// out of the lower bound, and the upper one allows 39 trees of them per arity.
void expansion_bounds(const Expected& record, const all_tuples::Macro& macro, u128* low, u128* high) {
  const u128 k = record.prefixes.size();
  // Trees in one tuple. For two prefixes, `(0,P0,T0)` is a group, an index, two commas and two
  // identifiers, so 6; `(P0,T0)` is a group, a comma and two identifiers, so 4. A single plain
  // prefix is 1.
  const u128 tuple = macro.shape == all_tuples::TupleShape::Enumerated ? 2 * k + 2 : k < 2 ? k : 2 * k;
  // When `start` + `end` is odd this count is even, so one factor of the sum below can be halved
  // exactly: 2 to 4 gives 6 / 2 * 3 = 9, and 2 to 3 gives 5 * (2 / 2) = 5.
  const u128 count = record.end - record.start + 1;
  // The sum of start..=end, in 128 bits: both factors are below 2^65.
  const u128 sum = (record.start + record.end) % 2 == 0 ? (record.start + record.end) / 2 * count
                                                         : (record.start + record.end) * (count / 2);
  // Four trees for the name, the `!`, the parentheses and the `;`, then two each for the arity and
  // the stem's name with their commas.
  const u128 head = 4 + (macro.passes_arity ? 2 : 0) + (record.stem != nullptr ? 2 : 0);
  // Arity n holds n tuples and n - 1 commas; the sum may wrap only for ends near 2^64,
  // which are far beyond the limit either way: saturate.
  const u128 max = ~u128{0};
  // Counts a comma with every tuple; the one too many per arity is taken off below. For 1 to 2,
  // one plain prefix and a head of 4, this gives 3 * 2 + 4 * 2 - 2 - 1 = 11, just under the 12
  // trees really built.
  const u128 per = tuple + 1;
  u128 total = sum > max / per ? max : sum * per;
  // Arity 0 holds no tuple and no comma: one tree less than the formula says.
  total = total > max - head * count ? max : total + head * count - count - 1;
  *low = total;
  // Restores what the lower bound took off, adds the attributes, and covers the marker's extra
  // arity with one more share of them, one tuple and one head. For a count of 2, a `per` of 2 and
  // a head of 4 it is 1 + 40 * 3 + 2 + 4 = 127.
  const u128 slack = 1 + 40 * (count + 1) + per + head;
  *high = total > max - slack ? max : total + slack;
}

// The decimal digits of all numbers in first..=last.
u128 digits_of(u128 first, u128 last) {
  u128 digits = 0;
  // Goes through the numbers by width: 0 to 9, 10 to 99 and so on, 0 counting as one digit. For 8
  // to 12 the first band adds 2 * 1 and the second 3 * 2, so 8. Each step is one multiplication,
  // so even a range up to 2^64 takes about twenty rounds.
  for (u128 low = 0, high = 10, width = 1; low <= last; low = high, high *= 10, ++width) {
    const u128 from = first > low ? first : low;
    const u128 to = last < high - 1 ? last : high - 1;
    if (from <= to) digits += (to - from + 1) * width;
  }
  return digits;
}

// The bytes of the identifiers formed: each prefix with each index below
// `end`, and the stem with each arity of the call; saturating at 2^128 - 1.
u128 ident_bytes(const Expected& record) {
  const u128 max = ~u128{0};
  auto add = [&](u128& total, u128 bytes) { total = total > max - bytes ? max : total + bytes; };
  // The test for 0 keeps `end` - 1 from wrapping. With `end` 12 and the single prefix `P`, the
  // digits of 0 to 11 are 14 and the letters add 12, so 26 bytes.
  u128 total = record.end == 0 ? 0 : digits_of(0, record.end - 1) * record.prefixes.size();
  for (const Tree* prefix : record.prefixes) add(total, prefix->text.size() * record.end);
  if (record.stem != nullptr) {
    const u128 length = record.stem->text.size();
    add(total, length * (record.end - record.start + 1) + digits_of(record.start, record.end));
    // The marker's extra arity forms one more name, the stem followed by the single digit 1.
    if (record.fake_variadic && record.start > 1) add(total, length + 1);
  }
  return total;
}

// The largest single allocation of the call being watched.
bool watching = false;
// Reset before the watched call and copied right after it, so later allocations of the harness
// cannot reach the value that is checked.
std::size_t largest_allocation = 0;

// Runs inside the allocator for every allocation of the process, so it must not allocate itself.
// It keeps the largest single size, not a total, which is why nothing needs doing on free.
void on_malloc(const volatile void*, std::size_t size) {
  if (watching && size > largest_allocation) largest_allocation = size;
}

// The hooks are installed only in pairs.
void on_free(const volatile void*) {}

std::string serialize(const at_output& out) {
  // The owner handle is left out, as it may differ between two equal answers. Items go in as raw
  // bytes, so a difference counts even in a field no other check reads.
  std::string bytes(out.stop == nullptr ? "" : std::string(out.stop, out.stop_len));
  bytes += '\0';
  if (out.item_count != 0) {
    bytes.append(reinterpret_cast<const char*>(out.items), out.item_count * sizeof(at_output_item));
  }
  if (out.text_len != 0) bytes.append(out.text, out.text_len);
  return bytes + '\0' + std::to_string(out.root);
}

// One input through one macro of the core's table.
void check_macro(const Flat& flat, const std::vector<Tree>& top, const Expected& expected, bool hostile,
                 const all_tuples::Macro& macro) {
  // Built before the watch begins, so that its own allocations are not counted.
  const std::string input = "macro " + std::string(macro.name.data, macro.name.size) + ": " + describe(top);
  if (std::getenv("FUZZ_EXPAND_PRINT") != nullptr) std::fprintf(stderr, "%s\n", input.c_str());
  u128 low = 0;
  u128 high = 0;
  bool too_many_bytes = false;
  // The other outcomes have no usable range: `end` may be unset or below `start`, and the count of
  // arities would wrap.
  if (expected.outcome == Outcome::Expansion) {
    expansion_bounds(expected, macro, &low, &high);
    too_many_bytes = ident_bytes(expected) > MAX_IDENT_BYTES;
  }

  watching = true;
  largest_allocation = 0;
  // Only this first run is watched. The second exists for the comparison, which catches output
  // that depends on addresses, leftover state or unset memory, and is freed right after it.
  const at_output first = flat.expand(macro);
  watching = false;
  const std::size_t largest = largest_allocation;
  const at_output second = flat.expand(macro);
  CHECK(serialize(first) == serialize(second), input + ": two runs differ");
  at_free(second.owner);

  const std::string stop = first.stop == nullptr ? "" : std::string(first.stop, first.stop_len);
  if (hostile) {
    // Building the temporary runs the structural checks in its constructor. The reading describes
    // the records before they were corrupted, so nothing more can be expected of the answer.
    if (stop.empty()) Answer(first, flat.input, false);
    at_free(first.owner);
    return;
  }
  // A stop is allowed for corrupted records only; records as a host makes them must always yield a
  // token stream.
  CHECK(stop.empty(), input + ": stop: " + stop);
  const Answer answer(first, flat.input, true);
  // No answer that refuses the input allocates beyond what the input itself
  // needs, and the arena's first chunk with its header.
  const std::size_t bound = 8192 + 64 * flat.input.records.size() + flat.input.text.size();
  if (expected.outcome != Outcome::Expansion) {
    check_error(answer, expected, input);
    CHECK(largest <= bound, input + ": an allocation of " + std::to_string(largest));
  } else {
    std::vector<OutTree> root;
    // Enough for the four trees of an error, and small enough that a huge expansion is not decoded
    // just to look at its first token.
    std::uint64_t budget = 8;
    const bool short_root = answer.trees(answer.root(), root, budget);
    // One ordinary invocation also has four trees. The first one tells them apart: an expansion
    // starts with an input identifier, an error with a formed one, even if the macro itself is
    // named `compile_error`.
    const bool refused = short_root && root.size() == 4 && root[0].item->kind == AT_OUT_IDENT &&
                         answer.text(*root[0].item) == "compile_error";
    // Between the two bounds either answer is accepted, because the estimate is not exact. Above
    // the lower bound's limit the core must refuse.
    if (low > MAX_EXPANSION_TOKENS || too_many_bytes) CHECK(refused, input + ": an expansion beyond the limit");
    if (refused) {
      // Refused only near the limit, at the `end` literal, without building for it.
      CHECK(high > MAX_EXPANSION_TOKENS / 4 || too_many_bytes, input + ": refused a small expansion");
      // The outcome stays `Expansion`, which is what leads `check_error` to the message about the
      // size; only the span has to change.
      Expected too_large = expected;
      too_large.span = expected.end_literal->span;
      check_error(answer, too_large, input);
      CHECK(largest <= bound, input + ": an allocation of " + std::to_string(largest));
    } else {
      check_expansion(answer, expected, macro, input);
    }
  }
  // Last, since the answer and every tree taken from it point into this memory.
  at_free(first.owner);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The hooks return 0 when they could not be installed. Going on would leave the largest
  // allocation at 0 and let the bound pass without measuring anything.
  if (__sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) == 0) {
    fail("__sanitizer_install_malloc_and_free_hooks", "the allocation bound cannot be watched");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  // Header: the mode (structured, free-form, or corrupted records). Every
  // input runs through every macro of the core's table.
  const unsigned mode = in.next() % 16;
  const bool hostile = mode == 14;
  Generator generator(in);
  // Must not be resized from here on, as the readings below keep pointers into it.
  std::vector<Tree> top = mode == 15 ? generator.free_form() : generator.invocation();
  Flat flat;
  // Sets the spans and renderings in the trees, so it has to run before any reading. `corrupt`
  // then changes the flat records alone and leaves these trees as they were.
  flatten(top, flat);
  if (hostile) corrupt(in, flat);

  // The reading of the well-formed tokens as each macro reads them, also a
  // cheap filter for hostile records.
  constexpr std::size_t MACRO_COUNT = sizeof(all_tuples::MACROS) / sizeof(all_tuples::MACROS[0]);
  // All readings are made before any macro runs, so that an input too costly for one macro is
  // dropped before time is spent on the others.
  Expected readings[MACRO_COUNT];
  for (std::size_t i = 0; i < MACRO_COUNT; ++i) {
    const all_tuples::Macro& macro = all_tuples::MACROS[i];
    const Expected& expected = readings[i] = read_reference(top, macro.named);
    if (expected.outcome == Outcome::Expansion) {
      u128 low = 0;
      u128 high = 0;
      expansion_bounds(expected, macro, &low, &high);
      // Large but admitted: left to the core's tests and the benchmarks, and kept out of the corpus.
      if (ident_bytes(expected) <= MAX_IDENT_BYTES && low > MAX_FUZZED_TREES && low <= MAX_EXPANSION_TOKENS) {
        // Tells libFuzzer not to add the input to its corpus. Expansions beyond the token limit
        // are not dropped here, as refusing them costs little and the refusal is worth checking.
        return -1;
      }
    }
  }
  for (std::size_t i = 0; i < MACRO_COUNT; ++i) check_macro(flat, top, readings[i], hostile, all_tuples::MACROS[i]);
  return 0;
}
