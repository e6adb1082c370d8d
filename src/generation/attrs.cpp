#include "generation/attrs.hpp"

#include <utility>

namespace all_tuples {

namespace {

TokenStream tokens(std::initializer_list<TokenTree> trees) {
  TokenStream out;
  out.reserve(trees.size());
  for (const TokenTree& tree : trees) out.push(tree);
  return out;
}

Group parens(TokenStream content) { return make_group(Delimiter::Parenthesis, std::move(content)); }

// `# [ content ]`, appended to `out`.
void push_attribute(TokenStream& out, TokenStream content) {
  out.push(make_punct('#'));
  out.push(make_group(Delimiter::Bracket, std::move(content)));
}

// `cfg_attr ( condition , body )`
TokenStream cfg_attr(const TokenStream& condition, TokenStream body) {
  TokenStream inner = condition;
  inner.push(make_punct(','));
  inner.append(std::move(body));
  return tokens({make_ident("cfg_attr"), parens(std::move(inner))});
}

// `doc ( word )`
TokenStream doc_word(const char* word) {
  return tokens({make_ident("doc"), parens(tokens({make_ident(word)}))});
}

// `doc = "sentence"`
TokenStream doc_string(const std::string& sentence) {
  return tokens({make_ident("doc"), make_punct('='), Literal::string(sentence)});
}

}  // namespace

std::string documentation_sentence(Arity start, Arity end) {
  std::string range;
  if (start == end) {
    range = "exactly " + std::to_string(start);
  } else if (start == 0) {
    range = "up to " + std::to_string(end);
  } else {
    range = "down to " + std::to_string(start) + " up to " + std::to_string(end);
  }
  return std::string("This trait is implemented for tuple") + (end > start ? "s" : "") + " " +
         range + " item" + (end >= start && end >= 2 ? "s" : "") + " long.";
}

TokenStream attrs(const AllTuples& record, Arity n) {
  TokenStream out;
  if (!record.fake_variadic || n == 0) return out;

  // `any ( docsrs , docsrs_dep )`
  const TokenStream condition =
      tokens({make_ident("any"),
              parens(tokens({make_ident("docsrs"), make_punct(','), make_ident("docsrs_dep")}))});

  if (n != 1) {
    push_attribute(out, cfg_attr(condition, doc_word("hidden")));
    return out;
  }
  const std::string sentence = documentation_sentence(record.start, record.end);
  if (record.start <= 1 && record.end >= 1) {
    push_attribute(out, cfg_attr(condition, doc_word("fake_variadic")));
    push_attribute(out, cfg_attr(condition, doc_string(sentence)));
    return out;
  }
  // Outside the range the 1-tuple impl exists only in documentation builds.
  TokenStream gate = tokens({make_ident("cfg"), parens(condition)});
  push_attribute(out, std::move(gate));
  push_attribute(out, doc_word("fake_variadic"));
  push_attribute(out, doc_string(sentence));
  return out;
}

}  // namespace all_tuples
