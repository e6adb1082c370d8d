/*
 * Forms the identifier tuples of a call once and serves the argument list of whichever arity is
 * asked for. `build_list` puts the tuples below the record's start into one flat stream, `joined`;
 * from there on, each arity gets a shared list that splices in the previous one and adds at most a
 * comma and a tuple, so long lists are not copied. `choose_argument_list` then slices `joined` or
 * refers to a shared list. The fake-variadic 1-tuple bypasses all this and is made from the bare
 * prefixes.
 */
#include "generation/ident_tuples.hpp"

namespace all_tuples {

namespace {

bool starts_ident(unsigned char c) {
  // All bytes of a multi-byte UTF-8 character are 0x80 or above, so such characters are accepted
  // without being classified.
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

bool continues_ident(unsigned char c) { return starts_ident(c) || (c >= '0' && c <= '9'); }

// Bytes on which lexing the text as Rust fails, or would need balancing.
bool breaks_lexing(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f || c == '"' ||
         c == '\'' || c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
}

// The first token of `text` as the host lexes it, when it is an identifier
// (`r#` kept); the formed identifier gets the span of lexed text.
Result<TokenTree, Stop> lex_ident(Arena& arena, Str text) {
  // The whole text is scanned first, so a quote or bracket behind a valid identifier still stops
  // the call.
  for (size_t i = 0; i < text.size; ++i) {
    if (breaks_lexing(static_cast<unsigned char>(text.data[i]))) {
      Text message(arena);
      message << "Failed to tokenize input string. The text was `" << text << "`";
      return Stop{message.str()};
    }
  }
  const size_t name = text.starts_with("r#") ? 2 : 0;
  if (name >= text.size || !starts_ident(static_cast<unsigned char>(text.data[name]))) {
    Text message(arena);
    message << "Not a valid identifier: `" << text << "`";
    return Stop{message.str()};
  }
  // Starts behind the first character, with `r#` counted in. Text after the identifier is dropped
  // without an error: `a-0` yields `a`.
  size_t length = name + 1;
  while (length < text.size && continues_ident(static_cast<unsigned char>(text.data[length]))) {
    ++length;
  }
  return make_ident(Str(text.data, length));
}

// The prefix's text followed by the decimal index.
Str index_text(Arena& arena, const TokenTree& prefix, size_t index) {
  // Counts the digits to size the text exactly: 105 goes 105, 10, 1 and gives 3.
  size_t digits = 1;
  for (size_t rest = index; rest >= 10; rest /= 10) ++digits;
  Text text(arena, prefix.text.size + digits);
  text << prefix.text << Decimal{index};
  return text.str();
}

// `identifiers` joined by commas, appended to `out`.
void push_joined(Arena& arena, TokenStream& out, const Vec<TokenTree>& identifiers) {
  for (size_t i = 0; i < identifiers.size(); ++i) {
    if (i > 0) out.push(arena, make_punct(','));
    out.push(arena, identifiers[i]);
  }
}

// The argument list of arity n: that of n - 1, a comma, and the tuple of
// index n - 1, when the tuples are not empty.
const TokenStream* extend_argument_list(Arena& arena, const TokenStream* previous,
                                        const TokenTree* tuple, Arity n) {
  // Arity 1 has no comma and skips `previous`, the empty list of arity 0. With empty tuples only
  // the commas remain, so arity 3 is two commas.
  TokenStream out;
  if (!out.pieces.reserve(arena, (n > 1 ? 2 : 0) + (tuple != nullptr ? 1 : 0))) return nullptr;
  if (n > 1) {
    out.splice(arena, previous);
    out.push(arena, make_punct(','));
  }
  if (tuple != nullptr) out.push(arena, *tuple);
  return share(arena, out);
}

// `( [index ,] identifiers... )`, its content reserved exactly.
TokenTree tuple_group(Arena& arena, const Vec<TokenTree>& identifiers, const Arity* index) {
  const size_t k = identifiers.size();
  TokenStream inner;
  // k identifiers need k - 1 commas; k == 0 is handled apart because 2 * k - 1 would wrap. With an
  // index and two identifiers, as in `(0, P0, p0)`, that is 2 + 3 = 5 trees.
  inner.pieces.reserve(arena, (index != nullptr ? 2 : 0) + (k == 0 ? 0 : 2 * k - 1));
  if (index != nullptr) {
    inner.push(arena, usize_unsuffixed(*index));
    inner.push(arena, make_punct(','));
  }
  push_joined(arena, inner, identifiers);
  return make_group(arena, Delimiter::Parenthesis, inner);
}

// The one tree of the identifier tuple `formed`: an identifier or a group.
TokenTree tuple_tree(Arena& arena, const Vec<TokenTree>& formed, bool enumerated, Arity index) {
  // The enumerated form stays a group even for one prefix, since the index accompanies it: `(0,
  // P0)`.
  if (enumerated) return tuple_group(arena, formed, &index);
  return formed.size() == 1 ? formed[0] : tuple_group(arena, formed, nullptr);
}

Result<IdentTupleList, Stop> build_list(Arena& arena, const AllTuples& record, bool enumerated) {
  IdentTupleList list;
  list.count = record.end;
  list.empty_tuples = !enumerated && record.idents.empty();
  list.first_shared = record.start;
  const size_t below = list.first_shared;
  // Tuples plus the commas between them: a start of 3 gives 5 trees, or 2 when the tuples are
  // empty. A start of 0 is split off so the subtraction cannot wrap.
  const size_t trees = below == 0 ? 0 : list.empty_tuples ? below - 1 : 2 * below - 1;
  if (!list.joined.pieces.reserve(arena, trees) ||
      !list.argument_lists.reserve(arena, record.end - below + 1)) {
    return out_of_memory();
  }
  const size_t k = record.idents.size();
  Vec<TokenTree> formed;
  Vec<TokenTree> first;
  if (!formed.reserve(arena, k) || !first.reserve(arena, k)) return out_of_memory();
  // Runs to `end` inclusive so that the list of arity `start` is also made when start equals end;
  // the break then keeps index `end` from forming a tuple. For 2..=3, indices 0 and 1 fill
  // `joined`, index 2 shares it as list 2 and extends it to list 3, and index 3 breaks.
  for (size_t i = 0; i <= record.end; ++i) {
    // `joined` is complete at this point and gets no further pushes. This list must exist before
    // the first extension below, which reads `argument_lists.back()`.
    if (i == below) list.argument_lists.push(arena, share(arena, list.head(below)));
    if (i == record.end) break;
    TokenTree tuple;
    if (!list.empty_tuples) {
      formed.clear();
      for (size_t j = 0; j < k; ++j) {
        const TokenTree& prefix = record.idents[j];
        if (i == 0) {
          const Result<TokenTree, Stop> ident = form_ident(arena, prefix, i);
          if (!ident.ok()) return ident.error();
          // Kept so that later indices can tell from its length whether the digit survived. Prefix
          // `ab` gives `ab0`, size 3 = 2 + 1, so index 12 becomes `ab12` unlexed; prefix `a-`
          // gives `a`, size 1, which is reused.
          first.push(arena, ident.value());
          formed.push(arena, ident.value());
        } else if (first[j].text.size == prefix.text.size + 1) {
          // Digits only continue an identifier: lexed once, at index 0.
          formed.push(arena, make_ident(index_text(arena, prefix, i)));
        } else {
          // The text lexed to an identifier short of the digits, the same for every index.
          formed.push(arena, first[j]);
        }
      }
      tuple = tuple_tree(arena, formed, enumerated, i);
    }
    const TokenTree* added = list.empty_tuples ? nullptr : &tuple;
    if (i < below) {
      if (i > 0) list.joined.push(arena, make_punct(','));
      if (added != nullptr) list.joined.push(arena, *added);
    } else {
      list.argument_lists.push(arena,
                               extend_argument_list(arena, list.argument_lists.back(), added, i + 1));
    }
  }
  if (arena.failed()) return out_of_memory();
  return list;
}

Result<TokenStream, Stop> choose_argument_list(Arena& arena, const IdentTupleList& list, Arity n) {
  // Lists exist up to arity `count`; a larger n would index past `argument_lists`.
  if (n > list.count) {
    Text message(arena);
    message << "arity " << Decimal{n} << " is out of range: the identifier tuple list holds "
            << Decimal{list.count} << " entries";
    return Stop{message.str()};
  }
  if (n < list.first_shared) return list.head(n);
  TokenStream out;
  out.pieces.reserve(arena, 1);
  // One piece refers to the shared list, however long that list is.
  out.splice(arena, list.argument_lists[n - list.first_shared]);
  return out;
}

}  // namespace

TokenStream IdentTupleList::entry(size_t i) const {
  TokenStream out;
  if (empty_tuples) return out;
  if (i < first_shared) {
    // Tuples and commas alternate in `joined`, which puts tuple 2 at position 4.
    out.pieces = joined.pieces.slice(2 * i, 1);
  } else {
    // The last tree of the argument list that adds it.
    const Vec<Piece>& pieces = argument_lists[i + 1 - first_shared]->pieces;
    // Tuple i first appears in the list of arity i + 1. With `first_shared` 2, tuple 2 ends
    // `argument_lists[1]`, the list of arity 3.
    out.pieces = pieces.slice(pieces.size() - 1, 1);
  }
  return out;
}

TokenStream IdentTupleList::head(Arity n) const {
  TokenStream out;
  // Without this return the lengths below would wrap at 0. Otherwise n may go up to
  // `first_shared`: n = 2 takes three trees, two tuples and their comma.
  if (n == 0) return out;
  out.pieces = joined.pieces.slice(0, empty_tuples ? n - 1 : 2 * n - 1);
  return out;
}

Result<TokenTree, Stop> form_ident(Arena& arena, const TokenTree& prefix, size_t index) {
  return lex_ident(arena, index_text(arena, prefix, index));
}

TokenStream to_ident_tuple(Arena& arena, const Vec<TokenTree>& identifiers, size_t count) {
  TokenStream out;
  // `count` alone decides the shape: below 2 the identifiers stay bare, otherwise they are wrapped
  // in a group.
  if (count < 2) {
    out.pieces.reserve(arena, identifiers.size());
    for (const TokenTree& ident : identifiers) out.push(arena, ident);
    return out;
  }
  out.push(arena, tuple_group(arena, identifiers, nullptr));
  return out;
}

TokenStream to_ident_tuple_enumerated(Arena& arena, const Vec<TokenTree>& identifiers,
                                      Arity index) {
  TokenStream out;
  out.push(arena, tuple_group(arena, identifiers, &index));
  return out;
}

// From two prefixes on: k identifiers, k - 1 commas and the group itself, so 3 prefixes cost 6. It
// must keep matching what `tuple_tree` builds, as the size limit relies on it.
uint64_t count_tuple_trees(uint64_t prefixes) { return prefixes < 2 ? prefixes : 2 * prefixes; }

uint64_t count_tuple_trees_enumerated(uint64_t prefixes) {
  // Group, index and comma make 3, and k identifiers add 2 * k - 1, so 2 prefixes cost 6.
  return prefixes == 0 ? 3 : 2 * prefixes + 2;
}

Result<IdentTupleList, Stop> build_ident_tuples(Arena& arena, const AllTuples& record) {
  return build_list(arena, record, false);
}

Result<IdentTupleList, Stop> build_ident_tuples_enumerated(Arena& arena, const AllTuples& record) {
  return build_list(arena, record, true);
}

Result<TokenStream, Stop> choose_ident_tuples(Arena& arena, const AllTuples& record,
                                              const IdentTupleList& list, Arity n) {
  // The documented 1-tuple stands for all arities: it gets the bare prefixes.
  if (record.fake_variadic && n == 1) {
    return to_ident_tuple(arena, record.idents, record.idents.size());
  }
  return choose_argument_list(arena, list, n);
}

Result<TokenStream, Stop> choose_ident_tuples_enumerated(Arena& arena, const AllTuples& record,
                                                         const IdentTupleList& list, Arity n) {
  // Bare prefixes here as well, under index 0: `P` and `p` give `(0, P, p)`.
  if (record.fake_variadic && n == 1) return to_ident_tuple_enumerated(arena, record.idents, 0);
  return choose_argument_list(arena, list, n);
}

}  // namespace all_tuples
