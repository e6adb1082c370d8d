#include "host/encode.hpp"

#include "support/c_library.hpp"

namespace all_tuples {

namespace {

// The bytes of text the answer holds for a piece: a formed identifier's name
// without `r#`, a string's value.
size_t text_bytes(const Piece& piece) {
  if (piece.kind() == PieceKind::String) return piece.text().size;
  if (piece.kind() != PieceKind::Ident) return 0;
  return piece.text().size - (piece.raw() ? 2 : 0);
}

// A stream that is exactly one splice stands for the spliced stream.
const TokenStream* resolve(const TokenStream* stream) {
  while (stream->pieces.size() == 1 && stream->pieces[0].splice() != nullptr) {
    stream = stream->pieces[0].splice();
  }
  return stream;
}

// A growable array of the encoder's own, outside both arenas: its outgrown
// buffers go at once instead of staying until the call ends, and all of it
// goes before the host gets the answer.
template <class T>
class HeapVec {
  static_assert(trivially_copyable<T>, "elements are copied as bytes");

 public:
  HeapVec() = default;
  HeapVec(const HeapVec&) = delete;
  HeapVec& operator=(const HeapVec&) = delete;
  ~HeapVec() { free(data_); }

  size_t size() const { return size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  // sizeof(T) is meant for pointer elements too, which clang-tidy takes for a mistake.
  // NOLINTBEGIN(bugprone-sizeof-expression)
  // `count` copies of `value` in place of the elements; false when memory is exhausted.
  bool assign(size_t count, const T& value) {
    size_ = 0;
    if (!reserve(count)) return false;
    for (size_t i = 0; i < count; ++i) data_[i] = value;
    size_ = count;
    return true;
  }
  bool push(const T& value) {
    if (size_ == capacity_ && !reserve(capacity_ < 8 ? 8 : 2 * capacity_)) return false;
    data_[size_++] = value;
    return true;
  }
  void pop_back() { --size_; }
  T& back() { return data_[size_ - 1]; }
  bool empty() const { return size_ == 0; }

 private:
  bool reserve(size_t capacity) {
    if (capacity <= capacity_) return true;
    if (capacity > SIZE_MAX / sizeof(T)) return false;
    // malloc and free, not realloc: the allocation tests see these two only.
    void* grown = malloc(capacity * sizeof(T));
    if (grown == nullptr) return false;
    if (size_ != 0) memcpy(grown, data_, size_ * sizeof(T));
    free(data_);
    data_ = static_cast<T*>(grown);
    capacity_ = capacity;
    return true;
  }
  // NOLINTEND(bugprone-sizeof-expression)

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The streams in the order of their ids, and the id of each stream given so
// far: open addressing on the stream's address, each slot an id.
class StreamIds {
 public:
  static constexpr uint64_t NONE = UINT64_MAX;

  uint64_t find(const TokenStream* stream) const {
    if (slots_.size() == 0) return NONE;
    for (size_t i = slot_of(stream);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == NONE) return NONE;
      if (streams_[slots_[i]] == stream) return slots_[i];
    }
  }

  // The next id to `stream`, which has none yet; NONE when memory is exhausted.
  uint64_t add(const TokenStream* stream) {
    // At most three quarters full.
    if (4 * (streams_.size() + 1) > 3 * slots_.size() && !grow()) return NONE;
    const uint64_t id = streams_.size();
    if (!streams_.push(stream)) return NONE;
    place(id);
    return id;
  }

  size_t count() const { return streams_.size(); }
  const HeapVec<const TokenStream*>& streams() const { return streams_; }

 private:
  size_t slot_of(const TokenStream* stream) const {
    const auto bits = reinterpret_cast<uintptr_t>(stream);
    return static_cast<size_t>((bits >> 4) * 0x9E3779B97F4A7C15u) & (slots_.size() - 1);
  }

  void place(uint64_t id) {
    size_t i = slot_of(streams_[id]);
    while (slots_[i] != NONE) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = id;
  }

  bool grow() {
    if (!slots_.assign(slots_.size() == 0 ? 16 : 2 * slots_.size(), NONE)) return false;
    for (uint64_t id = 0; id < streams_.size(); ++id) place(id);
    return true;
  }

  HeapVec<const TokenStream*> streams_;
  HeapVec<uint64_t> slots_;
};

class Encoder {
 public:
  Encoder(Arena& work, Arena& answer) : work_(&work), answer_(&answer) {}

  Encoded run(const TokenStream& output) {
    const TokenStream* root = resolve(&output);
    if (!order_all(root) || !reserve_exactly()) return failed();
    for (const TokenStream* stream : ids_.streams()) {
      if (!emit(*stream)) return failed();
    }
    out_.stream_count = ids_.count();
    out_.root = ids_.find(root);
    if (!mark_last_uses()) return failed();
    return out_;
  }

 private:
  struct Frame {
    const TokenStream* stream;
    size_t next;
  };

  // Depth first without recursion: splice chains are as deep as `end`. Each
  // stream gets its id after the streams it refers to.
  bool order_all(const TokenStream* root) {
    HeapVec<Frame> stack;
    if (!stack.push(Frame{root, 0})) return false;
    while (!stack.empty()) {
      const TokenStream* stream = stack.back().stream;
      if (ids_.find(stream) != StreamIds::NONE) {
        stack.pop_back();
        continue;
      }
      const TokenStream* pending = nullptr;
      size_t& next = stack.back().next;
      while (pending == nullptr && next < stream->pieces.size()) {
        const TokenStream* child = stream->pieces[next++].stream();
        if (child != nullptr) child = resolve(child);
        if (child != nullptr && ids_.find(child) == StreamIds::NONE) pending = child;
      }
      if (pending != nullptr) {
        if (!stack.push(Frame{pending, 0})) return false;
        continue;
      }
      if (ids_.add(stream) == StreamIds::NONE) return false;
      stack.pop_back();
    }
    return true;
  }

  uint64_t id_of(const TokenStream* stream) const { return ids_.find(resolve(stream)); }

  // The answer is the largest thing a call holds: sized before it is written.
  bool reserve_exactly() {
    size_t items = 0;
    size_t text = 0;
    for (const TokenStream* stream : ids_.streams()) {
      items += stream->pieces.size() + 1;
      for (const Piece& piece : stream->pieces) text += text_bytes(piece);
    }
    return out_.items.reserve(*answer_, items) && out_.text.reserve(*answer_, text);
  }

  bool emit(const TokenStream& stream) {
    for (const Piece& piece : stream.pieces) {
      at_v3_output_item item{};
      if (!fill(item, piece) || !out_.items.push(*answer_, item)) return false;
    }
    at_v3_output_item end{};
    end.kind = AT_OUT_END;
    return out_.items.push(*answer_, end);
  }

  bool fill(at_v3_output_item& item, const Piece& piece) {
    item.span = piece.span().handle;
    switch (piece.kind()) {
      case PieceKind::Ident: {
        item.kind = AT_OUT_IDENT;
        item.raw = piece.raw() ? 1 : 0;
        return set_text(item, piece.raw() ? piece.text().from(2) : piece.text());
      }
      case PieceKind::SourceIdent:
        // The host emits the compiler's own token, which it may not be able to remake.
        item.kind = AT_OUT_INPUT_IDENT;
        item.input_record = piece.source()->record;
        return true;
      case PieceKind::Punct:
        item.kind = AT_OUT_PUNCT;
        item.ch = static_cast<uint8_t>(piece.ch());
        item.spacing = static_cast<uint8_t>(piece.spacing());
        return true;
      case PieceKind::Integer:
      case PieceKind::IntegerUsize:
        item.kind = piece.kind() == PieceKind::Integer ? AT_OUT_INT : AT_OUT_INT_USIZE;
        item.integer = piece.value();
        return true;
      case PieceKind::String:
        item.kind = AT_OUT_STRING;
        return set_text(item, piece.text());
      case PieceKind::Group:
        item.kind = AT_OUT_GROUP;
        item.delimiter = static_cast<uint8_t>(piece.delimiter());
        item.stream = id_of(piece.stream());
        return true;
      case PieceKind::Splice:
        item.kind = AT_OUT_SPLICE;
        item.stream = id_of(piece.stream());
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
  bool mark_last_uses() {
    HeapVec<bool> seen;
    if (!seen.assign(out_.stream_count, false) || out_.root >= seen.size()) return false;
    seen[out_.root] = true;
    for (size_t i = out_.items.size(); i-- > 0;) {
      at_v3_output_item& item = out_.items[i];
      if (item.kind != AT_OUT_GROUP && item.kind != AT_OUT_SPLICE) continue;
      if (!seen[item.stream]) {
        seen[item.stream] = true;
        item.last_use = 1;
      }
    }
    return true;
  }

  // The encoder's own memory ran out: the call answers "out of memory".
  Encoded failed() {
    work_->mark_failed();
    return out_;
  }

  Arena* work_;    // marked when the bookkeeping runs out of memory
  Arena* answer_;  // the items and text
  StreamIds ids_;
  Encoded out_;
};

}  // namespace

Encoded encode(Arena& work, Arena& answer, const TokenStream& output) {
  return Encoder(work, answer).run(output);
}

}  // namespace all_tuples
