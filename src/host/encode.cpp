#include "host/encode.hpp"

#include <unordered_map>
#include <utility>

namespace all_tuples {

namespace {

const TokenStream* referenced(const TokenStream::Piece& piece) {
  if (const auto* splice = std::get_if<TokenStream::Splice>(&piece)) return splice->stream.get();
  if (const auto* group = std::get_if<Group>(&std::get<TokenTree>(piece))) return group->stream.get();
  return nullptr;
}

class Encoder {
 public:
  Encoded run(const TokenStream& output) {
    const TokenStream* root = resolve(&output);
    define_all(root);
    out_.root = ids_.at(root);
    mark_last_uses();
    return std::move(out_);
  }

 private:
  // A stream that is exactly one splice stands for the spliced stream.
  static const TokenStream* resolve(const TokenStream* stream) {
    while (stream->pieces().size() == 1) {
      const auto* splice = std::get_if<TokenStream::Splice>(stream->pieces().data());
      if (splice == nullptr) break;
      stream = splice->stream.get();
    }
    return stream;
  }

  // Depth first without recursion: splice chains are as deep as `end`.
  void define_all(const TokenStream* root) {
    std::vector<std::pair<const TokenStream*, std::size_t>> stack{{root, 0}};
    while (!stack.empty()) {
      const TokenStream* stream = stack.back().first;
      if (ids_.count(stream) != 0) {
        stack.pop_back();
        continue;
      }
      const TokenStream* pending = nullptr;
      std::size_t& next = stack.back().second;
      while (pending == nullptr && next < stream->pieces().size()) {
        const TokenStream* child = referenced(stream->pieces()[next++]);
        if (child != nullptr && ids_.count(resolve(child)) == 0) pending = resolve(child);
      }
      if (pending != nullptr) {
        stack.emplace_back(pending, 0);
        continue;
      }
      emit(*stream);
      ids_.emplace(stream, out_.stream_count++);
      stack.pop_back();
    }
  }

  std::uint64_t id_of(const TokenStream* stream) const { return ids_.at(resolve(stream)); }

  void emit(const TokenStream& stream) {
    for (const TokenStream::Piece& piece : stream.pieces()) {
      if (const auto* splice = std::get_if<TokenStream::Splice>(&piece)) {
        at_v1_output_item item{};
        item.kind = AT_OUT_SPLICE;
        item.value = id_of(splice->stream.get());
        out_.items.push_back(item);
      } else {
        emit(std::get<TokenTree>(piece));
      }
    }
    at_v1_output_item end{};
    end.kind = AT_OUT_END;
    out_.items.push_back(end);
  }

  void emit(const TokenTree& tree) {
    at_v1_output_item item{};
    if (const auto* ident = std::get_if<Ident>(&tree)) {
      item.kind = AT_OUT_IDENT;
      item.flag = ident->raw() ? 1 : 0;
      set_text(item, ident->name());
      item.span = ident->span.handle;
    } else if (const auto* punct = std::get_if<Punct>(&tree)) {
      item.kind = AT_OUT_PUNCT;
      item.ch = static_cast<std::uint8_t>(punct->ch);
      item.flag = static_cast<std::uint8_t>(punct->spacing);
      item.span = punct->span.handle;
    } else if (const auto* literal = std::get_if<Literal>(&tree)) {
      switch (literal->kind) {
        case Literal::Kind::Integer:
          item.kind = AT_OUT_INT;
          break;
        case Literal::Kind::IntegerUsize:
          item.kind = AT_OUT_INT_USIZE;
          break;
        case Literal::Kind::String:
          item.kind = AT_OUT_STRING;
          set_text(item, literal->text);
          break;
      }
      item.value = literal->value;
      item.span = literal->span.handle;
    } else {
      const Group& group = std::get<Group>(tree);
      item.kind = AT_OUT_GROUP;
      item.flag = static_cast<std::uint8_t>(group.delimiter);
      item.value = id_of(group.stream.get());
      item.span = group.span.handle;
    }
    out_.items.push_back(item);
  }

  void set_text(at_v1_output_item& item, std::string_view text) {
    item.text_offset = out_.text.size();
    item.text_len = text.size();
    out_.text.append(text);
  }

  // The host may move a stream into its last user instead of copying it.
  void mark_last_uses() {
    std::vector<bool> seen(out_.stream_count, false);
    seen[out_.root] = true;
    for (auto item = out_.items.rbegin(); item != out_.items.rend(); ++item) {
      if (item->kind != AT_OUT_GROUP && item->kind != AT_OUT_SPLICE) continue;
      if (!seen[item->value]) {
        seen[item->value] = true;
        item->take = 1;
      }
    }
  }

  std::unordered_map<const TokenStream*, std::uint64_t> ids_;
  Encoded out_;
};

}  // namespace

Encoded encode(const TokenStream& output) { return Encoder().run(output); }

bool validate(const Input& input) {
  if (input.count != 0 && input.tokens == nullptr) return false;
  const std::uint64_t text = input.text.size();
  // Where each open group ends, innermost last.
  std::vector<std::uint64_t> ends;
  for (std::uint64_t i = 0; i < input.count; ++i) {
    const at_v1_input_token& token = input.tokens[i];
    while (!ends.empty() && ends.back() <= i) ends.pop_back();
    const std::uint64_t limit = ends.empty() ? input.count : ends.back();
    if (token.text_offset > text || token.text_len > text - token.text_offset) return false;
    if (token.debug_offset > text || token.debug_len > text - token.debug_offset) return false;
    if (token.kind > AT_GROUP || token.spacing > AT_JOINT || token.delimiter > AT_NO_DELIMITER) {
      return false;
    }
    if (token.kind != AT_GROUP) {
      if (token.tree_len != 0) return false;
      continue;
    }
    if (token.tree_len > limit - i - 1) return false;
    ends.push_back(i + 1 + token.tree_len);
  }
  return true;
}

}  // namespace all_tuples
