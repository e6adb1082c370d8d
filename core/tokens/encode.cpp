/*
 * Flattens a call's shared streams and its output into one item array and one text buffer. The
 * shared streams are emitted in id order, so the position of a run closed by AT_OUT_END is its
 * stream id. During emission, each reference overwrites the position noted on the stream it names,
 * and a final pass turns the positions that remain into `last_use` marks.
 */
#include "tokens/encode.hpp"

namespace all_tuples {

namespace {

at_output_item item_of(Piece piece, Encoded& out, Arena& answer) {
  at_output_item item{};
  item.kind = piece.kind();
  item.span = piece.span().handle;
  switch (piece.kind()) {
    case AT_OUT_IDENT:
    case AT_OUT_STRING:
      // `raw`, `spacing` and `delimiter` share one byte of the item, so a case may set only its
      // own.
      item.raw = piece.raw() ? 1 : 0;
      item.text_offset = out.text.size();
      item.text_len = piece.text().size;
      out.text.append(answer, View<char>{piece.text().data, piece.text().size});
      break;
    case AT_OUT_PUNCT:
      item.ch = static_cast<uint8_t>(piece.ch());
      item.spacing = AT_ALONE;
      break;
    case AT_OUT_INT:
    case AT_OUT_INT_USIZE:
      item.integer = piece.value();
      break;
    case AT_OUT_INPUT_IDENT:
      item.input_record = piece.input_record();
      break;
    case AT_OUT_GROUP:
      item.delimiter = piece.delimiter();
      item.stream = piece.stream()->id;
      break;
    default:
      AT_ASSERT(piece.kind() == AT_OUT_SPLICE);
      item.stream = piece.stream()->id;
      break;
  }
  return item;
}

// The items of one stream definition, each reference noted on the stream it names.
void emit(Call& call, Encoded& out, Arena& answer, View<Piece> pieces) {
  for (const Piece piece : pieces) {
    const at_output_item item = item_of(piece, out, answer);
    if (piece.stream() != nullptr) {
      SharedStream& named = *call.shared[item.stream];
      AT_ASSERT(&named == piece.stream());
      // One past the index this item is about to get, which leaves 0 to mean that no item refers
      // to the stream.
      named.last_reference = out.items.size() + 1;
    }
    out.items.push(answer, item);
  }
  at_output_item end{};
  end.kind = AT_OUT_END;
  out.items.push(answer, end);
}

}  // namespace

Encoded encode(Call& call, Arena& answer, const TokenStream& output) {
  Encoded out;
  const View<Piece> root = output.pieces.view();
  // An output that is a single splice gets no run of its own; the root becomes the id of the
  // spliced stream.
  const SharedStream* alias = root.size == 1 && root[0].kind() == AT_OUT_SPLICE ? root[0].stream() : nullptr;
  size_t items = call.shared_items;
  size_t text = call.shared_text;
  if (alias == nullptr) {
    // The extra item is the AT_OUT_END that closes the root's run.
    items += root.size + 1;
    for (const Piece piece : root) text += text_bytes(piece);
  }
  // The answer is the largest thing a call holds: sized before it is written.
  if (!out.items.reserve(answer, items) || !out.text.reserve(answer, text)) return out;
  for (const SharedStream* stream : call.shared) emit(call, out, answer, stream->pieces);
  out.stream_count = call.shared.size();
  if (alias == nullptr) {
    emit(call, out, answer, root);
    out.root = out.stream_count++;
  } else {
    out.root = alias->id;
  }
  // The host may move a stream into its last user instead of copying it; never the output.
  for (const SharedStream* stream : call.shared) {
    // If items 4 and 9 refer to a stream, `last_reference` ends as 10 and only item 9 is marked.
    if (stream->last_reference != 0 && stream != alias) out.items[stream->last_reference - 1].last_use = 1;
  }
  AT_ASSERT(answer.stopped() || (out.items.size() == items && out.text.size() == text));
  return out;
}

}  // namespace all_tuples
