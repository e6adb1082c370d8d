#include "host/encode.hpp"

namespace all_tuples {

namespace {

const TokenStream* referenced(const Piece& piece) {
  if (piece.splice != nullptr) return piece.splice;
  return piece.tree.kind == TreeKind::Group ? piece.tree.stream : nullptr;
}

// A stream that is exactly one splice stands for the spliced stream.
const TokenStream* resolve(const TokenStream* stream) {
  while (stream->pieces.size() == 1 && stream->pieces[0].splice != nullptr) {
    stream = stream->pieces[0].splice;
  }
  return stream;
}

// The stream ids given so far: open addressing on the stream's address.
class StreamIds {
 public:
  static constexpr std::uint64_t NONE = UINT64_MAX;

  explicit StreamIds(Arena& arena) : arena_(&arena) {}

  std::uint64_t find(const TokenStream* stream) const {
    if (slots_.empty()) return NONE;
    for (std::size_t i = slot_of(stream);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].stream == stream) return slots_[i].id;
      if (slots_[i].stream == nullptr) return NONE;
    }
  }

  bool insert(const TokenStream* stream, std::uint64_t id) {
    if (2 * (count_ + 1) > slots_.size() && !grow()) return false;
    std::size_t i = slot_of(stream);
    while (slots_[i].stream != nullptr) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = Slot{stream, id};
    ++count_;
    return true;
  }

 private:
  struct Slot {
    const TokenStream* stream;
    std::uint64_t id;
  };

  std::size_t slot_of(const TokenStream* stream) const {
    const auto bits = reinterpret_cast<std::uintptr_t>(stream);
    return static_cast<std::size_t>((bits >> 4) * 0x9E3779B97F4A7C15u) & (slots_.size() - 1);
  }

  bool grow() {
    Vec<Slot> old = slots_;
    Vec<Slot> grown;
    const std::size_t size = old.empty() ? 64 : 2 * old.size();
    if (!grown.reserve(*arena_, size)) return false;
    for (std::size_t i = 0; i < size; ++i) grown.push(*arena_, Slot{nullptr, NONE});
    slots_ = grown;
    count_ = 0;
    for (const Slot& slot : old) {
      if (slot.stream != nullptr) insert(slot.stream, slot.id);
    }
    return true;
  }

  Arena* arena_;
  Vec<Slot> slots_;
  std::size_t count_ = 0;
};

class Encoder {
 public:
  Encoder(Arena& work, Arena& answer) : work_(&work), answer_(&answer), ids_(work) {}

  Encoded run(const TokenStream& output) {
    const TokenStream* root = resolve(&output);
    if (order_all(root) && reserve_exactly()) {
      for (const TokenStream* stream : order_) {
        if (!emit(*stream)) return out_;
      }
      out_.root = ids_.find(root);
      mark_last_uses();
    }
    return out_;
  }

 private:
  struct Frame {
    const TokenStream* stream;
    std::size_t next;
  };

  // Depth first without recursion: splice chains are as deep as `end`. Each
  // stream gets its id after the streams it refers to.
  bool order_all(const TokenStream* root) {
    Vec<Frame> stack;
    if (!stack.push(*work_, Frame{root, 0})) return false;
    while (!stack.empty()) {
      const TokenStream* stream = stack.back().stream;
      if (ids_.find(stream) != StreamIds::NONE) {
        stack.pop_back();
        continue;
      }
      const TokenStream* pending = nullptr;
      std::size_t& next = stack.back().next;
      while (pending == nullptr && next < stream->pieces.size()) {
        const TokenStream* child = referenced(stream->pieces[next++]);
        if (child != nullptr) child = resolve(child);
        if (child != nullptr && ids_.find(child) == StreamIds::NONE) pending = child;
      }
      if (pending != nullptr) {
        if (!stack.push(*work_, Frame{pending, 0})) return false;
        continue;
      }
      if (!order_.push(*work_, stream) || !ids_.insert(stream, out_.stream_count++)) return false;
      stack.pop_back();
    }
    return true;
  }

  std::uint64_t id_of(const TokenStream* stream) const { return ids_.find(resolve(stream)); }

  // The answer is the largest thing a call holds: sized before it is written.
  bool reserve_exactly() {
    std::size_t items = 0;
    std::size_t text = 0;
    for (const TokenStream* stream : order_) {
      items += stream->pieces.size() + 1;
      for (const Piece& piece : stream->pieces) {
        const TokenTree& tree = piece.tree;
        if (piece.splice != nullptr) continue;
        if (tree.kind == TreeKind::Ident) text += tree.name().size;
        if (tree.kind == TreeKind::Literal && tree.literal == LiteralKind::String) text += tree.text.size;
      }
    }
    return out_.items.reserve(*answer_, items) && out_.text.reserve(*answer_, text);
  }

  bool emit(const TokenStream& stream) {
    for (const Piece& piece : stream.pieces) {
      at_v3_output_item item{};
      if (piece.splice != nullptr) {
        item.kind = AT_OUT_SPLICE;
        item.stream = id_of(piece.splice);
      } else if (!fill(item, piece.tree)) {
        return false;
      }
      if (!out_.items.push(*answer_, item)) return false;
    }
    at_v3_output_item end{};
    end.kind = AT_OUT_END;
    return out_.items.push(*answer_, end);
  }

  bool fill(at_v3_output_item& item, const TokenTree& tree) {
    item.span = tree.span.handle;
    switch (tree.kind) {
      case TreeKind::Ident:
        if (tree.source != TokenTree::NO_SOURCE) {
          // The host emits the compiler's own token, which it may not be able to remake.
          item.kind = AT_OUT_INPUT_IDENT;
          item.input_record = tree.source;
          return true;
        }
        item.kind = AT_OUT_IDENT;
        item.raw = tree.raw() ? 1 : 0;
        return set_text(item, tree.name());
      case TreeKind::Punct:
        item.kind = AT_OUT_PUNCT;
        item.ch = static_cast<std::uint8_t>(tree.ch);
        item.spacing = static_cast<std::uint8_t>(tree.spacing);
        return true;
      case TreeKind::Literal:
        if (tree.literal == LiteralKind::String) {
          item.kind = AT_OUT_STRING;
          return set_text(item, tree.text);
        }
        item.kind = tree.literal == LiteralKind::Integer ? AT_OUT_INT : AT_OUT_INT_USIZE;
        item.integer = tree.value;
        return true;
      case TreeKind::Group:
        item.kind = AT_OUT_GROUP;
        item.delimiter = static_cast<std::uint8_t>(tree.delimiter);
        item.stream = id_of(tree.stream);
        return true;
    }
    return true;
  }

  bool set_text(at_v3_output_item& item, Str text) {
    item.text_offset = out_.text.size();
    item.text_len = text.size;
    return out_.text.append(*answer_, text.data, text.size);
  }

  // The host may move a stream into its last user instead of copying it.
  void mark_last_uses() {
    Vec<bool> seen;
    if (!seen.reserve(*work_, out_.stream_count)) return;
    for (std::uint64_t i = 0; i < out_.stream_count; ++i) seen.push(*work_, false);
    seen[out_.root] = true;
    for (std::size_t i = out_.items.size(); i-- > 0;) {
      at_v3_output_item& item = out_.items[i];
      if (item.kind != AT_OUT_GROUP && item.kind != AT_OUT_SPLICE) continue;
      if (!seen[item.stream]) {
        seen[item.stream] = true;
        item.last_use = 1;
      }
    }
  }

  Arena* work_;    // the bookkeeping
  Arena* answer_;  // the items and text
  StreamIds ids_;
  Vec<const TokenStream*> order_;
  Encoded out_;
};

}  // namespace

Encoded encode(Arena& work, Arena& answer, const TokenStream& output) {
  return Encoder(work, answer).run(output);
}

}  // namespace all_tuples
