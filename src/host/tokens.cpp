#include "host/tokens.hpp"

#include <iterator>

namespace all_tuples {

std::string_view InputToken::text() const {
  return input->text.substr(record().text_offset, record().text_len);
}

std::string_view InputToken::debug() const {
  return input->text.substr(record().debug_offset, record().debug_len);
}

bool InputToken::is_punct(char ch) const {
  return kind() == AT_PUNCT && text() == std::string_view(&ch, 1);
}

bool InputToken::is_group(Delimiter delimiter) const {
  return kind() == AT_GROUP && record().delimiter == static_cast<std::uint8_t>(delimiter);
}

Literal Literal::usize_unsuffixed(Arity value) {
  Literal literal;
  literal.value = value;
  return literal;
}

Literal Literal::usize_suffixed(Arity value) {
  Literal literal;
  literal.kind = Kind::IntegerUsize;
  literal.value = value;
  return literal;
}

Literal Literal::string(std::string value) {
  Literal literal;
  literal.kind = Kind::String;
  literal.text = std::move(value);
  return literal;
}

std::string Literal::render() const {
  switch (kind) {
    case Kind::Integer:
      return std::to_string(value);
    case Kind::IntegerUsize:
      return std::to_string(value) + "usize";
    case Kind::String:
      break;
  }
  return '"' + text + '"';
}

namespace {

// Moves out the stream that `piece` (a splice or a group) holds alone; else null.
SharedStream take_if_unique(TokenStream::Piece& piece, bool splices) noexcept {
  SharedStream* held = nullptr;
  if (auto* splice = std::get_if<TokenStream::Splice>(&piece)) {
    held = splices ? &splice->stream : nullptr;
  } else if (auto* group = std::get_if<Group>(&std::get<TokenTree>(piece))) {
    held = splices ? nullptr : &group->stream;
  }
  if (held == nullptr || !*held || held->use_count() != 1) return nullptr;
  return std::move(*held);
}

}  // namespace

TokenStream::~TokenStream() {
  for (Piece& piece : pieces_) {
    SharedStream stream = take_if_unique(piece, true);
    if (!stream) stream = take_if_unique(piece, false);
    // Each step moves one child out (a splice first, since chains are splices)
    // before dropping its parent, whose other children are then shallow.
    while (stream) {
      SharedStream next;
      for (int splices = 1; splices >= 0 && !next; --splices) {
        for (Piece& inner : stream->pieces_) {
          next = take_if_unique(inner, splices == 1);
          if (next) break;
        }
      }
      stream = std::move(next);
    }
  }
}

void TokenStream::splice(SharedStream stream) { pieces_.emplace_back(Splice{std::move(stream)}); }

void TokenStream::append(TokenStream other) {
  if (pieces_.empty()) {
    pieces_ = std::move(other.pieces_);
    return;
  }
  // insert grows geometrically; an exact reserve here made repeated appends quadratic.
  pieces_.insert(pieces_.end(), std::make_move_iterator(other.pieces_.begin()),
                 std::make_move_iterator(other.pieces_.end()));
}

std::vector<TokenTree> TokenStream::trees() const {
  std::vector<TokenTree> out;
  for (const Piece& piece : pieces_) {
    if (const auto* tree = std::get_if<TokenTree>(&piece)) {
      out.push_back(*tree);
    } else {
      for (TokenTree& inner : std::get<Splice>(piece).stream->trees()) out.push_back(std::move(inner));
    }
  }
  return out;
}

std::string render(const TokenTree& tree) {
  if (const auto* ident = std::get_if<Ident>(&tree)) return ident->text;
  if (const auto* punct = std::get_if<Punct>(&tree)) return std::string(1, punct->ch);
  if (const auto* literal = std::get_if<Literal>(&tree)) return literal->render();
  const Group& group = std::get<Group>(tree);
  static const char* const open[] = {"(", "{", "[", ""};
  static const char* const close[] = {")", "}", "]", ""};
  const auto d = static_cast<std::size_t>(group.delimiter);
  const std::string inner = group.stream->render();
  return std::string(open[d]) + (inner.empty() ? "" : " " + inner + " ") + close[d];
}

std::string TokenStream::render() const {
  std::string out;
  for (const TokenTree& tree : trees()) {
    if (!out.empty()) out += ' ';
    out += all_tuples::render(tree);
  }
  return out;
}

SharedStream share(TokenStream stream) { return std::make_shared<const TokenStream>(std::move(stream)); }

Ident make_ident(std::string text, Span span) { return Ident{std::move(text), span}; }

Punct make_punct(char ch, Span span) { return Punct{ch, Spacing::Alone, span}; }

Group make_group(Delimiter delimiter, TokenStream stream, Span span) {
  return Group{delimiter, share(std::move(stream)), span};
}

}  // namespace all_tuples
