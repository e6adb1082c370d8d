#include <cstdint>
#include <string>

#include "host/fixture.hpp"
#include "tokens/abi.h"

namespace all_tuples {
namespace {

// The entry expands only for a host of its own version and a macro it has,
// and says which of the two it refused.
TEST(Entry, RefusesAnotherVersionAndAnUnknownMacro) {
  const flat::FlatInput input = flat::lex("m, 0, 2, T");
  const at_host host = input.host();
  struct Case {
    std::uint32_t version;
    const char* name;
    std::size_t name_len;
    const char* stop;
  } cases[] = {
      {AT_ABI_VERSION, "all_tuples", 10, ""},
      {AT_ABI_VERSION + 1, "all_tuples", 10, "all-tuples: the host and the core were built from different versions"},
      {AT_ABI_VERSION - 1, "all_tuples", 10, "all-tuples: the host and the core were built from different versions"},
      {AT_ABI_VERSION, "all_tuples", 9, "all-tuples: the host passed an unknown macro or no text"},
      {AT_ABI_VERSION, "all_tuples_x", 12, "all-tuples: the host passed an unknown macro or no text"},
      {AT_ABI_VERSION, nullptr, 0, "all-tuples: the host passed an unknown macro or no text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name == nullptr ? "(null)" : c.name, c.name == nullptr ? 6 : c.name_len));
    const at_output out = at_expand(c.version, c.name, c.name_len, input.records.data(), input.records.size(),
                                    input.text.data(), input.text.size(), &host);
    EXPECT_EQ(flat::stop_of(out), c.stop);
    EXPECT_EQ(out.item_count == 0, c.stop[0] != '\0');
    at_free(out.owner);
  }
}
// What no host passes ends the call with a stop that names it, before any
// expansion: records that do not describe token trees, a missing text or
// callback. The version is checked before anything else.
TEST(Entry, RefusesMalformedHostInput) {
  // The arguments of one call, from the records of `m, 0, 2, (T)`: ,=1 (=6 T=7.
  struct Arguments {
    flat::FlatInput input = flat::lex("m, 0, 2, (T)");
    std::uint32_t version = AT_ABI_VERSION;
    const char* name = "all_tuples";
    const at_input_record* tokens = input.records.data();
    const char* text = input.text.data();
    at_host host = input.host();
  };
  const std::string malformed = "all-tuples: the host passed malformed tokens";
  const std::string no_text = "all-tuples: the host passed an unknown macro or no text";
  const std::string no_callbacks = "all-tuples: the host passed no callbacks";
  struct Case {
    const char* name;
    void (*mutate)(Arguments& call);
    std::string stop;
  } cases[] = {
      {"as flattened", [](Arguments&) {}, ""},
      {"a group past the input", [](Arguments& a) { a.input.records[6].tree_len = 2; }, malformed},
      {"a text beyond the buffer", [](Arguments& a) { a.input.records[1].text_offset = a.input.text.size() + 1; },
       malformed},
      {"an unknown kind", [](Arguments& a) { a.input.records[1].kind = AT_GROUP + 1; }, malformed},
      {"records without tokens", [](Arguments& a) { a.tokens = nullptr; }, malformed},
      {"a length without text", [](Arguments& a) { a.text = nullptr; }, no_text},
      {"no start callback", [](Arguments& a) { a.host.start = nullptr; }, no_callbacks},
      {"no debug callback", [](Arguments& a) { a.host.debug = nullptr; }, no_callbacks},
      {"another version and no name",
       [](Arguments& a) {
         a.version = AT_ABI_VERSION + 1;
         a.name = nullptr;
       },
       "all-tuples: the host and the core were built from different versions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arguments call;
    c.mutate(call);
    const at_output out = at_expand(call.version, call.name, call.name == nullptr ? 0 : 10, call.tokens,
                                    call.input.records.size(), call.text, call.input.text.size(), &call.host);
    EXPECT_EQ(flat::stop_of(out), c.stop);
    if (!c.stop.empty()) {
      EXPECT_EQ(out.item_count, 0u);
      EXPECT_EQ(out.text_len, 0u);
    }
    at_free(out.owner);
  }
  // Nothing to free is fine too.
  at_free(nullptr);
}

}  // namespace
}  // namespace all_tuples
