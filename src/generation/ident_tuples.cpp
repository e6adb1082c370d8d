#include "generation/ident_tuples.hpp"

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
// (`r#` kept); the formed identifier gets the span of lexed text.
Result<TokenTree, Stop> lex_ident(Arena& arena, Str text) {
  for (std::size_t i = 0; i < text.size; ++i) {
    if (breaks_lexing(static_cast<unsigned char>(text.data[i]))) {
      Text message(arena);
      message << "Failed to tokenize input string. The text was `" << text << "`";
      return Stop{message.str()};
    }
  }
  const std::size_t name = text.starts_with("r#") ? 2 : 0;
  if (name >= text.size || !starts_ident(static_cast<unsigned char>(text.data[name]))) {
    Text message(arena);
    message << "Not a valid identifier: `" << text << "`";
    return Stop{message.str()};
  }
  std::size_t length = name + 1;
  while (length < text.size && continues_ident(static_cast<unsigned char>(text.data[length]))) {
    ++length;
  }
  return make_ident(Str(text.data, length));
}

// `identifiers` joined by commas, appended to `out`.
void push_joined(Arena& arena, TokenStream& out, const Vec<TokenTree>& identifiers) {
  for (std::size_t i = 0; i < identifiers.size(); ++i) {
    if (i > 0) out.push(arena, make_punct(','));
    out.push(arena, identifiers[i]);
  }
}

// Entries 0..n joined by commas, copied flat.
TokenStream join_entries(Arena& arena, const IdentTupleList& list, Arity n) {
  TokenStream out;
  for (std::size_t i = 0; i < n && i < list.entries.size(); ++i) {
    if (i > 0) out.push(arena, make_punct(','));
    out.append(arena, *list.entries[i]);
  }
  return out;
}

// The argument list of arity n: that of n - 1, a comma, and a copy of entry n - 1's trees.
const TokenStream* extend_argument_list(Arena& arena, const TokenStream* previous,
                                 const TokenStream& entry, Arity n) {
  TokenStream out;
  if (n > 1) {
    out.splice(arena, previous);
    out.push(arena, make_punct(','));
  }
  out.append(arena, entry);
  return share(arena, out);
}

Result<IdentTupleList, Stop> build_list(Arena& arena, const AllTuples& record, bool enumerated) {
  IdentTupleList list;
  if (!list.entries.reserve(arena, record.end)) return out_of_memory();
  Vec<TokenTree> formed;
  if (!formed.reserve(arena, record.idents.size())) return out_of_memory();
  for (std::size_t i = 0; i < record.end; ++i) {
    formed.clear();
    for (const TokenTree& prefix : record.idents) {
      const Result<TokenTree, Stop> ident = form_ident(arena, prefix, i);
      if (!ident.ok()) return ident.error();
      formed.push(arena, ident.value());
    }
    const TokenStream* entry =
        share(arena, enumerated ? to_ident_tuple_enumerated(arena, formed, i)
                                : to_ident_tuple(arena, formed, record.idents.size()));
    if (entry == nullptr) return out_of_memory();
    list.entries.push(arena, entry);
  }

  list.first_shared = record.start;
  if (!list.argument_lists.reserve(arena, record.end - list.first_shared + 1)) return out_of_memory();
  list.argument_lists.push(arena, share(arena, join_entries(arena, list, list.first_shared)));
  for (Arity n = list.first_shared + 1; n <= record.end; ++n) {
    const TokenStream* argument_list =
        extend_argument_list(arena, list.argument_lists.back(), *list.entries[n - 1], n);
    list.argument_lists.push(arena, argument_list);
  }
  if (arena.failed()) return out_of_memory();
  return list;
}

Result<TokenStream, Stop> choose_argument_list(Arena& arena, const IdentTupleList& list, Arity n) {
  if (n > list.entries.size()) {
    Text message(arena);
    message << "arity " << Decimal{n} << " is out of range: the identifier tuple list holds "
            << Decimal{list.entries.size()} << " entries";
    return Stop{message.str()};
  }
  if (n < list.first_shared) return join_entries(arena, list, n);
  TokenStream out;
  out.splice(arena, list.argument_lists[n - list.first_shared]);
  return out;
}

}  // namespace

Result<TokenTree, Stop> form_ident(Arena& arena, const TokenTree& prefix, std::size_t index) {
  // An index has at most 20 digits.
  Text text(arena, prefix.text.size + 20);
  text << prefix.text << Decimal{index};
  return lex_ident(arena, text.str());
}

TokenStream to_ident_tuple(Arena& arena, const Vec<TokenTree>& identifiers, std::size_t count) {
  TokenStream out;
  if (count < 2) {
    out.pieces.reserve(arena, identifiers.size());
    for (const TokenTree& ident : identifiers) out.push(arena, ident);
    return out;
  }
  TokenStream inner;
  inner.pieces.reserve(arena, 2 * identifiers.size());
  push_joined(arena, inner, identifiers);
  out.push(arena, make_group(arena, Delimiter::Parenthesis, inner));
  return out;
}

TokenStream to_ident_tuple_enumerated(Arena& arena, const Vec<TokenTree>& identifiers,
                                      Arity index) {
  TokenStream inner;
  inner.pieces.reserve(arena, 2 + 2 * identifiers.size());
  inner.push(arena, usize_unsuffixed(index));
  inner.push(arena, make_punct(','));
  push_joined(arena, inner, identifiers);
  TokenStream out;
  out.push(arena, make_group(arena, Delimiter::Parenthesis, inner));
  return out;
}

std::uint64_t count_tuple_trees(std::uint64_t prefixes) { return prefixes < 2 ? prefixes : 2 * prefixes; }

std::uint64_t count_tuple_trees_enumerated(std::uint64_t prefixes) {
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
  if (record.fake_variadic && n == 1) return to_ident_tuple_enumerated(arena, record.idents, 0);
  return choose_argument_list(arena, list, n);
}

}  // namespace all_tuples
