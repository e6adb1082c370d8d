// The one entry that the Rust host calls. Nothing thrown inside it leaves it:
// every failure, exhausted memory included, comes back as a stop message.
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "drivers.hpp"
#include "host/encode.hpp"

// The Rust mirror relies on these sizes and offsets.
static_assert(sizeof(at_v1_input_token) == 64, "input record layout");
static_assert(offsetof(at_v1_input_token, span) == 56, "input record layout");
static_assert(offsetof(at_v1_input_token, raw) == 63, "input record layout");
static_assert(sizeof(at_v1_output_item) == 32, "output item layout");
static_assert(offsetof(at_v1_output_item, span) == 24, "output item layout");
static_assert(offsetof(at_v1_output_item, ch) == 31, "output item layout");
// The answer holds pointers: pinned where they are 64 bits wide.
static_assert(sizeof(void*) != 8 || sizeof(at_v1_output) == 72, "output layout");

namespace {

using all_tuples::Encoded;

// What one answer owns until the host frees it.
struct Owned {
  Encoded encoded;
  std::string stop;
};

at_v1_output stop_output(const char* message) {
  at_v1_output out{};
  out.stop = message;
  out.stop_len = std::char_traits<char>::length(message);
  return out;
}

at_v1_output view(Owned* owned) {
  at_v1_output out{};
  out.items = owned->encoded.items.data();
  out.item_count = owned->encoded.items.size();
  out.text = owned->encoded.text.data();
  out.text_len = owned->encoded.text.size();
  out.stream_count = owned->encoded.stream_count;
  out.root = owned->encoded.root;
  out.stop = owned->stop.data();
  out.stop_len = owned->stop.size();
  out.owner = owned;
  return out;
}

}  // namespace

extern "C" at_v1_output at_v1_expand(uint32_t macro_kind, const at_v1_input_token* tokens,
                                     uint64_t token_count, const char* text,
                                     uint64_t text_len) noexcept {
  using namespace all_tuples;
  try {
    if (macro_kind > AT_ALL_TUPLES_WITH_SIZE || (text == nullptr && text_len != 0)) {
      return stop_output("all-tuples: the host passed an unknown macro or no text");
    }
    const Input input{tokens, static_cast<std::size_t>(token_count),
                      std::string_view(text == nullptr ? "" : text, text_len)};
    if (!validate(input)) return stop_output("all-tuples: the host passed malformed tokens");

    Result<TokenStream, Stop> result = expand(static_cast<MacroKind>(macro_kind), input);
    auto owned = std::make_unique<Owned>();
    if (result.ok()) {
      owned->encoded = encode(result.value());
    } else {
      owned->stop = std::move(result.error().message);
    }
    return view(owned.release());
  } catch (const std::bad_alloc&) {
    return stop_output("all-tuples: out of memory while expanding");
  } catch (...) {
    return stop_output("all-tuples: internal error while expanding");
  }
}

extern "C" void at_v1_free(void* owner) noexcept { delete static_cast<Owned*>(owner); }
