#include "generation/ident_tuples.hpp"

#include <string>
#include <utility>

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
Result<Ident, Stop> lex_ident(std::string text) {
  for (const char c : text) {
    if (breaks_lexing(static_cast<unsigned char>(c))) {
      return Stop{"Failed to tokenize input string. The text was `" + text + "`"};
    }
  }
  const std::size_t name = text.compare(0, 2, "r#") == 0 ? 2 : 0;
  if (name >= text.size() || !starts_ident(static_cast<unsigned char>(text[name]))) {
    return Stop{"Not a valid identifier: `" + text + "`"};
  }
  std::size_t length = name + 1;
  while (length < text.size() && continues_ident(static_cast<unsigned char>(text[length]))) {
    ++length;
  }
  text.resize(length);
  return make_ident(std::move(text));
}

// `identifiers` joined by commas, appended to `out`.
void push_joined(TokenStream& out, const std::vector<Ident>& identifiers) {
  for (std::size_t i = 0; i < identifiers.size(); ++i) {
    if (i > 0) out.push(make_punct(','));
    out.push(identifiers[i]);
  }
}

// Entries 0..n joined by commas, copied flat.
TokenStream join_entries(const IdentTupleList& list, Arity n) {
  TokenStream out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out.push(make_punct(','));
    out.append(*list.entries[i]);
  }
  return out;
}

// The prefix of arity n: that of n - 1, a comma, and a copy of entry n - 1's trees.
SharedStream extend_prefix(const SharedStream& previous, const TokenStream& entry, Arity n) {
  TokenStream out;
  if (n > 1) {
    out.splice(previous);
    out.push(make_punct(','));
  }
  out.append(entry);
  return share(std::move(out));
}

template <class MakeTuple>
Result<IdentTupleList, Stop> build_list(const AllTuples& record, MakeTuple make_tuple) {
  IdentTupleList list;
  if (record.end >= list.prefixes.max_size()) {
    return Stop{"the identifier tuple list of " + std::to_string(record.end) +
                " entries does not fit in memory"};
  }
  list.entries.reserve(record.end);
  std::vector<Ident> formed;
  formed.reserve(record.idents.size());
  for (std::size_t i = 0; i < record.end; ++i) {
    formed.clear();
    for (const Ident& prefix : record.idents) {
      Result<Ident, Stop> ident = form_ident(prefix, i);
      if (!ident.ok()) return std::move(ident.error());
      formed.push_back(std::move(ident.value()));
    }
    list.entries.push_back(share(make_tuple(formed, i)));
  }

  list.first_shared = record.start <= record.end ? record.start : record.end;
  list.prefixes.reserve(record.end - list.first_shared + 1);
  list.prefixes.push_back(share(join_entries(list, list.first_shared)));
  for (Arity n = list.first_shared + 1; n <= record.end; ++n) {
    list.prefixes.push_back(extend_prefix(list.prefixes.back(), *list.entries[n - 1], n));
  }
  return list;
}

Result<TokenStream, Stop> choose_prefix(const IdentTupleList& list, Arity n) {
  if (n > list.entries.size()) {
    return Stop{"arity " + std::to_string(n) + " is out of range: the identifier tuple list holds " +
                std::to_string(list.entries.size()) + " entries"};
  }
  if (n < list.first_shared) return join_entries(list, n);
  TokenStream out;
  out.splice(list.prefixes[n - list.first_shared]);
  return out;
}

}  // namespace

Result<Ident, Stop> form_ident(const Ident& prefix, std::size_t index) {
  return lex_ident(prefix.text + std::to_string(index));
}

TokenStream to_ident_tuple(const std::vector<Ident>& identifiers, std::size_t count) {
  TokenStream out;
  if (count < 2) {
    for (const Ident& ident : identifiers) out.push(ident);
    return out;
  }
  TokenStream inner;
  inner.reserve(2 * identifiers.size());
  push_joined(inner, identifiers);
  out.push(make_group(Delimiter::Parenthesis, std::move(inner)));
  return out;
}

TokenStream to_ident_tuple_enumerated(const std::vector<Ident>& identifiers, Arity index) {
  TokenStream inner;
  inner.reserve(2 + 2 * identifiers.size());
  inner.push(Literal::usize_unsuffixed(index));
  inner.push(make_punct(','));
  push_joined(inner, identifiers);
  TokenStream out;
  out.push(make_group(Delimiter::Parenthesis, std::move(inner)));
  return out;
}

Result<IdentTupleList, Stop> build_ident_tuples(const AllTuples& record) {
  const std::size_t count = record.idents.size();
  return build_list(record, [count](const std::vector<Ident>& formed, std::size_t) {
    return to_ident_tuple(formed, count);
  });
}

Result<IdentTupleList, Stop> build_ident_tuples_enumerated(const AllTuples& record) {
  return build_list(record, [](const std::vector<Ident>& formed, std::size_t index) {
    return to_ident_tuple_enumerated(formed, index);
  });
}

Result<TokenStream, Stop> choose_ident_tuples(const AllTuples& record, const IdentTupleList& list,
                                              Arity n) {
  // The documented 1-tuple stands for all arities: it gets the bare prefixes.
  if (record.fake_variadic && n == 1) return to_ident_tuple(record.idents, record.idents.size());
  return choose_prefix(list, n);
}

Result<TokenStream, Stop> choose_ident_tuples_enumerated(const AllTuples& record,
                                                         const IdentTupleList& list, Arity n) {
  if (record.fake_variadic && n == 1) return to_ident_tuple_enumerated(record.idents, 0);
  return choose_prefix(list, n);
}

}  // namespace all_tuples
