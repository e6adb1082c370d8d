// The one entry that the Rust host calls. The core throws nothing and uses no
// C++ runtime; every failure, exhausted memory included, comes back as a stop
// message.
#include "support/c_library.hpp"

#include "drivers.hpp"
#include "host/encode.hpp"

// The Rust mirror (abi.rs) pins the same sizes and offsets.
static_assert(sizeof(at_v3_input_record) == 32, "input record layout");
static_assert(offsetof(at_v3_input_record, span) == 24, "input record layout");
static_assert(offsetof(at_v3_input_record, delimiter) == 30, "input record layout");
static_assert(sizeof(at_v3_output_item) == 32, "output item layout");
static_assert(offsetof(at_v3_output_item, span) == 24, "output item layout");
static_assert(offsetof(at_v3_output_item, raw) == 29, "output item layout");
static_assert(offsetof(at_v3_output_item, last_use) == 30, "output item layout");
static_assert(offsetof(at_v3_output_item, ch) == 31, "output item layout");
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "pointers of 32 or 64 bits");
static_assert(sizeof(at_v3_output) == 32 + 4 * sizeof(void*), "output layout");
static_assert(offsetof(at_v3_output, items) == 32, "output layout");
static_assert(offsetof(at_v3_output, owner) == 32 + 3 * sizeof(void*), "output layout");
static_assert(sizeof(at_v3_host) == 3 * sizeof(void*), "host table layout");
static_assert(offsetof(at_v3_host, context) == 2 * sizeof(void*), "host table layout");

namespace {

using namespace all_tuples;

at_v3_output stop_output(Str message, void* owner) {
  at_v3_output out{};
  out.stop = message.data;
  out.stop_len = message.size;
  out.owner = owner;
  return out;
}

Arena* new_arena() {
  void* memory = malloc(sizeof(Arena));
  return memory == nullptr ? nullptr : new (memory, InPlace{}) Arena();
}

void delete_arena(Arena* arena) {
  if (arena == nullptr) return;
  arena->~Arena();
  free(arena);
}

// A stop's message lives in `work`, which the host frees with it. A finished
// answer moves to an arena of its own and `work` goes at once: the expansion
// took more than the answer, and the host holds the answer while it rebuilds.
at_v3_output answer(Arena& work, const Macro& macro, const Input& input) {
  if (!validate(work, input)) {
    if (work.failed()) return stop_output(out_of_memory().message, &work);
    return stop_output("all-tuples: the host passed malformed tokens", &work);
  }
  const Result<TokenStream, Stop> result = macro.driver(work, input);
  // Whatever the logic made of a refused allocation, the call ran out of memory.
  if (work.failed()) return stop_output(out_of_memory().message, &work);
  if (input.host_failed) return stop_output("all-tuples: the host could not describe a token", &work);
  if (!result.ok()) return stop_output(result.error().message, &work);
  Arena* kept = new_arena();
  if (kept == nullptr) return stop_output(out_of_memory().message, &work);
  const Encoded encoded = encode(work, *kept, result.value());
  if (work.failed() || kept->failed()) {
    delete_arena(kept);
    return stop_output(out_of_memory().message, &work);
  }
  delete_arena(&work);

  at_v3_output out{};
  out.items = encoded.items.data();
  out.item_count = encoded.items.size();
  out.text = encoded.text.empty() ? "" : encoded.text.data();
  out.text_len = encoded.text.size();
  out.root = encoded.root;
  out.stop = "";
  out.owner = kept;
  return out;
}

}  // namespace

extern "C" at_v3_output at_v3_expand(uint32_t macro_kind, const at_v3_input_record* tokens,
                                     uint64_t token_count, const char* text,
                                     uint64_t text_len, const at_v3_host* host) noexcept {
  const Macro* macro = find_macro(macro_kind);
  if (macro == nullptr || (text == nullptr && text_len != 0)) {
    return stop_output("all-tuples: the host passed an unknown macro or no text", nullptr);
  }
  if (host == nullptr || host->start == nullptr || host->debug == nullptr) {
    return stop_output("all-tuples: the host passed no callbacks", nullptr);
  }
  Arena* arena = new_arena();
  if (arena == nullptr) return stop_output(out_of_memory().message, nullptr);
  const Input input{tokens, static_cast<size_t>(token_count),
                    Str(text == nullptr ? "" : text, static_cast<size_t>(text_len)), host};
  return answer(*arena, *macro, input);
}

extern "C" void at_v3_free(void* owner) noexcept { delete_arena(static_cast<Arena*>(owner)); }
