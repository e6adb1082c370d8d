// The one entry that the Rust host calls. The core throws nothing and uses no
// C++ runtime; every failure, exhausted memory included, comes back as a stop
// message.
#include "drivers.hpp"
#include "support/c_library.hpp"
#include "support/messages.hpp"
#include "support/text.hpp"
#include "tokens/abi.h"
#include "tokens/encode.hpp"

namespace {

using namespace all_tuples;

template <class T>
T* make() {
  void* memory = malloc(sizeof(T));
  return memory == nullptr ? nullptr : new (memory, InPlace{}) T();
}

template <class T>
void destroy(T* object) {
  if (object == nullptr) return;
  object->~T();
  free(object);
}

// An answer that is a stop message, kept by an arena of its own; with no
// memory left, the message of exhaustion, which needs none.
at_output stop_output(Str message) {
  at_output out{};
  Arena* owner = make<Arena>();
  const Str kept = owner == nullptr ? Str() : copy(*owner, message);
  if (owner == nullptr || kept.size != message.size || owner->stopped()) {
    destroy(owner);
    owner = nullptr;
    message = OUT_OF_MEMORY;
  } else {
    message = kept;
  }
  out.stop = message.data;
  out.stop_len = message.size;
  out.owner = owner;
  return out;
}

// The answer moves to an arena of its own and the call's memory goes at once:
// the expansion took more than the answer, and the host holds the answer
// while it rebuilds.
at_output answer(Call& call, const Macro& macro, const Input& input) {
  if (!validate(call.arena, input)) {
    return stop_output(call.arena.stopped() ? call.arena.stop_reason() : STOP_MALFORMED_TOKENS);
  }
  const TokenStream output = expand(call, macro, input);
  if (call.arena.stopped()) return stop_output(call.arena.stop_reason());
  Arena* kept = make<Arena>();
  if (kept == nullptr) return stop_output(OUT_OF_MEMORY);
  const Encoded encoded = encode(call, *kept, output);
  if (kept->stopped()) {
    destroy(kept);
    return stop_output(OUT_OF_MEMORY);
  }
  at_output out{};
  out.items = encoded.items.view().data;
  out.item_count = encoded.items.size();
  out.text = encoded.text.empty() ? "" : encoded.text.view().data;
  out.text_len = encoded.text.size();
  out.root = encoded.root;
  out.stop = "";
  out.owner = kept;
  return out;
}

}  // namespace

extern "C" at_output at_expand(uint32_t abi_version, const char* macro_name, uint64_t macro_name_len,
                               const at_input_record* tokens, uint64_t token_count, const char* text,
                               uint64_t text_len, const at_host* host) noexcept {
  if (abi_version != AT_ABI_VERSION) {
    return stop_output(STOP_OTHER_VERSION);
  }
  const Macro* macro = macro_name == nullptr ? nullptr : find_macro(Str(macro_name, macro_name_len));
  if (macro == nullptr || (text == nullptr && text_len != 0)) {
    return stop_output(STOP_UNKNOWN_MACRO);
  }
  if (host == nullptr || host->start == nullptr || host->debug == nullptr) {
    return stop_output(STOP_NO_CALLBACKS);
  }
  Call* call = make<Call>();
  if (call == nullptr) return stop_output(OUT_OF_MEMORY);
  const Input input{tokens, static_cast<size_t>(token_count),
                    Str(text == nullptr ? "" : text, static_cast<size_t>(text_len)), host};
  const at_output out = answer(*call, *macro, input);
  destroy(call);
  return out;
}

extern "C" void at_free(void* owner) noexcept { destroy(static_cast<Arena*>(owner)); }
