#include "generation/ident_tuples.hpp"

#include "support/messages.hpp"
#include "support/text.hpp"

namespace all_tuples {

namespace {

bool starts_ident(unsigned char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

bool continues_ident(unsigned char c) { return starts_ident(c) || (c >= '0' && c <= '9'); }

// Bytes on which lexing the text as Rust fails, or would need balancing.
bool breaks_lexing(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f || c == '"' ||
         c == '\'' || c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
}

// The first token of `text` as the host lexes it, when it is an identifier
// (`r#` kept); otherwise the call stops. The formed identifier gets the span
// of lexed text, the call site.
Str lex_ident(Arena& arena, Str text) {
  for (size_t i = 0; i < text.size; ++i) {
    if (breaks_lexing(static_cast<unsigned char>(text.data[i]))) {
      arena.stop(fill(arena, STOP_UNLEXABLE_IDENT, {text}));
      return Str();
    }
  }
  const size_t name = text.starts_with("r#") ? 2 : 0;
  if (name >= text.size || !starts_ident(static_cast<unsigned char>(text.data[name]))) {
    arena.stop(fill(arena, STOP_NOT_AN_IDENT, {text}));
    return Str();
  }
  size_t length = name + 1;
  while (length < text.size && continues_ident(static_cast<unsigned char>(text.data[length]))) {
    ++length;
  }
  return Str(text.data, length);
}

// The prefix's text followed by the decimal index.
Str index_text(Arena& arena, Str prefix, Arity index) {
  size_t digits = 1;
  for (Arity rest = index; rest >= 10; rest /= 10) ++digits;
  Text text(arena, prefix.size + digits);
  text << prefix << Decimal{index};
  return text.str();
}

// `( [index ,] identifiers... )`, its content reserved exactly.
Piece tuple_group(Call& call, View<Piece> identifiers, const Arity* index) {
  const size_t k = identifiers.size;
  TokenStream inner;
  inner.pieces.reserve(call.arena, (index != nullptr ? 2 : 0) + (k == 0 ? 0 : 2 * k - 1));
  if (index != nullptr) {
    inner.push(call.arena, usize_unsuffixed(*index));
    inner.push(call.arena, make_punct(','));
  }
  for (size_t i = 0; i < k; ++i) {
    if (i > 0) inner.push(call.arena, make_punct(','));
    inner.push(call.arena, identifiers[i]);
  }
  return make_group(call, AT_PARENTHESIS, inner);
}

// One tuple of `identifiers` at `index`; a plain tuple without identifiers
// is no tree, and never asked for.
Piece tuple_of(Call& call, View<Piece> identifiers, Arity index, TupleShape shape) {
  if (shape == TupleShape::Enumerated) return tuple_group(call, identifiers, &index);
  AT_ASSERT(!identifiers.empty());
  return identifiers.size == 1 ? identifiers[0] : tuple_group(call, identifiers, nullptr);
}

// The prefixes themselves, as the compiler's own tokens.
Vec<Piece> copy_prefixes(Arena& arena, View<InputToken> prefixes) {
  Vec<Piece> out;
  out.reserve(arena, prefixes.size);
  for (const InputToken prefix : prefixes) out.push(arena, copy_ident(prefix));
  return out;
}

// Whether the identifier lexed from `prefix` and index 0 took the whole text:
// then digits continue it at every index, else every index lexes the same.
bool takes_digits(Piece lexed, InputToken prefix) {
  return lexed.text().size + (lexed.raw() ? 2 : 0) == prefix.text().size + 1;
}

}  // namespace

Piece form_ident(Arena& arena, Str prefix, Arity index) {
  return make_ident(lex_ident(arena, index_text(arena, prefix, index)));
}

TokenStream to_ident_tuple(Call& call, View<InputToken> prefixes, TupleShape shape) {
  const Vec<Piece> copies = copy_prefixes(call.arena, prefixes);
  TokenStream out;
  if (shape == TupleShape::Enumerated || !copies.empty()) {
    out.push(call.arena, tuple_of(call, copies.view(), 0, shape));
  }
  return out;
}

uint64_t count_tuple_trees(uint64_t prefixes, TupleShape shape) {
  if (shape == TupleShape::Enumerated) return prefixes == 0 ? 3 : 2 * prefixes + 2;
  return prefixes < 2 ? prefixes : 2 * prefixes;
}

IdentTupleList build_ident_tuples(Call& call, const AllTuples& record, TupleShape shape) {
  Arena& arena = call.arena;
  IdentTupleList list;
  list.count = record.end;
  list.shape = shape;
  list.start = record.start;
  list.empty_tuples = shape == TupleShape::Plain && record.idents.empty();
  const Arity below = record.start;
  const View<InputToken> prefixes = record.idents.view();
  TokenStream head;
  const size_t trees = below == 0 ? 0 : list.empty_tuples ? below - 1 : 2 * below - 1;
  Vec<Piece> first;
  Vec<Piece> formed;
  if (!head.pieces.reserve(arena, trees) ||
      !list.argument_lists.reserve(arena, record.end - below + 1) ||
      !first.reserve(arena, prefixes.size) || !formed.reserve(arena, prefixes.size)) {
    return list;
  }
  if (record.end > 0) {
    for (const InputToken prefix : prefixes) {
      first.push(arena, form_ident(arena, prefix.text(), 0));
    }
  }
  for (Arity i = 0; i <= record.end && !arena.stopped(); ++i) {
    if (i == below) list.argument_lists.push(arena, share(call, head));
    if (i == record.end) break;
    Piece tuple;
    if (!list.empty_tuples) {
      formed.clear();
      for (size_t j = 0; j < prefixes.size; ++j) {
        const bool digits = i > 0 && takes_digits(first[j], prefixes[j]);
        formed.push(arena, digits ? make_ident(index_text(arena, prefixes[j].text(), i)) : first[j]);
      }
      tuple = tuple_of(call, formed.view(), i, shape);
    }
    if (i < below) {
      if (i > 0) head.push(arena, make_punct(','));
      if (!list.empty_tuples) head.push(arena, tuple);
      continue;
    }
    // The argument list of arity i + 1: that of i, a comma, and tuple i.
    TokenStream next;
    next.pieces.reserve(arena, (i > 0 ? 2 : 0) + (list.empty_tuples ? 0 : 1));
    if (i > 0) {
      next.push(arena, splice(list.argument_lists.back()));
      next.push(arena, make_punct(','));
    }
    if (!list.empty_tuples) next.push(arena, tuple);
    list.argument_lists.push(arena, share(call, next));
  }
  return list;
}

TokenStream choose_ident_tuples(Call& call, const AllTuples& record, const IdentTupleList& list, Arity n) {
  // The documented 1-tuple stands for all arities: it gets the bare prefixes.
  if (record.fake_variadic && n == 1) return to_ident_tuple(call, record.idents.view(), list.shape);
  TokenStream out;
  if (call.arena.stopped()) return out;
  if (n > list.count || list.argument_lists.empty()) {
    call.arena.stop(fill(call.arena, STOP_ARITY_OUT_OF_RANGE, {n, list.count}));
    return out;
  }
  if (n >= list.start) {
    // Exactly one piece: every arity asks for one, and sharing drops it again.
    out.pieces.reserve(call.arena, 1);
    out.push(call.arena, splice(list.argument_lists[n - list.start]));
    return out;
  }
  // Below `start`: the first trees of the flat list.
  const size_t trees = n == 0 ? 0 : list.empty_tuples ? n - 1 : 2 * n - 1;
  out.append(call.arena, list.argument_lists[0]->pieces.first(trees));
  return out;
}

}  // namespace all_tuples
