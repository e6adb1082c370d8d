// Exhausted memory at every allocation of a call in turn: the entry must answer
// with the out-of-memory stop, leak nothing and never abort. The core, built
// with ALL_TUPLES_FAULT_INJECTION, asks `at_test_refuse_allocation` before each
// arena request; its calls to malloc and free are redirected here by the
// linker (--wrap), so the C library failing a chunk is a failure point too and
// every chunk is counted. The same counts show that refusing a huge `end`
// allocates nothing in proportion to it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../host/flat.hpp"

namespace {

// What the hook and the wrapped allocator see; the tests run on one thread.
struct Counters {
  bool armed = false;
  std::uint64_t fail_at = UINT64_MAX;  // the armed failure point that fails, counted from 0
  std::uint64_t seen = 0;              // armed failure points so far: requests and mallocs
  bool failed = false;
  std::int64_t live = 0;               // blocks the core malloc'd and has not freed, ever
  std::size_t largest = 0;             // the largest armed arena request
  std::uint64_t bytes = 0;             // armed arena bytes requested in all
  std::uint64_t mallocs = 0;           // armed calls of malloc by the core
  std::uint64_t malloc_bytes = 0;      // armed bytes the core took from malloc
};

Counters counters;

// Whether the next armed failure point fails.
bool refuse_now() {
  if (!counters.armed) return false;
  if (counters.seen++ != counters.fail_at) return false;
  counters.failed = true;
  return true;
}

// Counts from zero from now on; `fail_at` of UINT64_MAX never fails.
void arm(std::uint64_t fail_at) {
  counters.seen = 0;
  counters.fail_at = fail_at;
  counters.failed = false;
  counters.largest = 0;
  counters.bytes = 0;
  counters.mallocs = 0;
  counters.malloc_bytes = 0;
  counters.armed = true;
}

void disarm() { counters.armed = false; }

}  // namespace

extern "C" bool at_test_refuse_allocation(std::size_t bytes) {
  if (refuse_now()) return true;
  if (counters.armed) {
    if (bytes > counters.largest) counters.largest = bytes;
    counters.bytes += bytes;
  }
  return false;
}

// The core's own malloc and free (linked with --wrap=malloc,--wrap=free).
extern "C" void* __real_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier)
extern "C" void __real_free(void* block);          // NOLINT(bugprone-reserved-identifier)

extern "C" void* __wrap_malloc(std::size_t size) {  // NOLINT(bugprone-reserved-identifier)
  if (counters.armed) ++counters.mallocs;
  if (refuse_now()) return nullptr;
  void* block = __real_malloc(size);
  if (block == nullptr) return nullptr;
  if (counters.armed) counters.malloc_bytes += size;
  ++counters.live;
  return block;
}

extern "C" void __wrap_free(void* block) {  // NOLINT(bugprone-reserved-identifier)
  if (block == nullptr) return;
  --counters.live;
  __real_free(block);
}

namespace {

using flat::FlatInput;
using flat::lex;

const char* const OUT_OF_MEMORY = "all-tuples: out of memory while expanding";

// An answer as plain values, taken while nothing is armed.
struct Snapshot {
  std::string stop;
  std::vector<at_output_item> items;
  std::string text;
  std::uint64_t root = 0;

  bool operator==(const Snapshot& other) const {
    return stop == other.stop && text == other.text &&
           root == other.root && items.size() == other.items.size() &&
           (items.empty() ||
            std::memcmp(items.data(), other.items.data(), items.size() * sizeof(items[0])) == 0);
  }
};

Snapshot snapshot(const at_output& out) {
  Snapshot shot;
  shot.stop = flat::stop_of(out);
  if (out.item_count != 0) shot.items.assign(out.items, out.items + out.item_count);
  if (out.text_len != 0) shot.text.assign(out.text, out.text_len);
  shot.root = out.root;
  return shot;
}

struct Case {
  const char* name;
  const char* macro;
  const char* source;
  std::uint64_t min_mallocs;  // the call's record and at least one chunk
};

// Between them they reach every stage: reading, each message, the size
// check, both tuple forms, the attributes, the arity literal (also before
// enumerated tuples), the encoder.
// The last one needs several chunks, so a chunk fails after others exist.
const Case CASES[] = {
    {"fake-variadic enumerated, arity 1 added", "all_tuples_enumerated",
     "#[doc(fake_variadic)] m, 2, 4, P, p", 2},
    {"fake-variadic plain, raw names", "all_tuples", "#[doc(fake_variadic)] r#m, 0, 3, r#P", 2},
    {"with size, no prefixes", "all_tuples_with_size", "m, 0, 3,", 2},
    {"invalid digit", "all_tuples", "#[doc(hidden)] m, 1usize, 3", 2},
    {"unexpected token", "all_tuples_with_size", "m, x, 3", 2},
    {"start after end", "all_tuples", "m, 5, 3, T", 2},
    {"end too large", "all_tuples_enumerated", "m, 0, 18446744073709551615, T", 2},
    {"fake-variadic enumerated with size", "all_tuples_enumerated_with_size",
     "#[doc(fake_variadic)] m, 0, 3, T", 2},
    {"several chunks", "all_tuples_with_size", "#[doc(fake_variadic)] m, 1, 40, P, p", 4},
    {"named, raw stem, arity 1 added", "all_tuples_named", "#[doc(fake_variadic)] m, 2, 4, r#fn, P, p", 2},
    {"missing stem", "all_tuples_named", "m, 5, 3,", 2},
};

TEST(FaultInjection, EveryAllocationOfACallFailsInTurnAndComesBackAsTheStop) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    const FlatInput input = lex(c.source);
    const std::int64_t live_before_reference = counters.live;
    arm(UINT64_MAX);
    const at_output reference = input.expand(c.macro);
    disarm();
    const std::uint64_t mallocs = counters.mallocs;
    const Snapshot expected = snapshot(reference);
    at_free(reference.owner);
    ASSERT_EQ(expected.stop, "");
    ASSERT_EQ(counters.live, live_before_reference) << "the complete run leaks";

    std::uint64_t points = 0;
    for (std::uint64_t fail_at = 0;; ++fail_at) {
      const std::int64_t live_before = counters.live;
      arm(fail_at);
      const at_output out = input.expand(c.macro);
      disarm();
      const bool failed = counters.failed;
      {
        const Snapshot got = snapshot(out);
        at_free(out.owner);
        if (failed) {
          ASSERT_EQ(got.stop, OUT_OF_MEMORY) << "failure point " << fail_at;
          EXPECT_TRUE(got.items.empty());
        } else {
          EXPECT_EQ(got, expected) << "the complete run differs";
        }
      }
      ASSERT_EQ(counters.live, live_before) << "leak when failure point " << fail_at << " failed";
      if (!failed) {
        points = fail_at;
        break;
      }
    }
    // Every case allocates: its tokens, its message or its expansion.
    EXPECT_GT(points, 3u);
    // Among the points that failed: the call's own record and every chunk.
    EXPECT_GE(mallocs, c.min_mallocs);
  }
}

// `m, start, 18446744073709551615, P0, P1, ...` with `prefixes` prefixes.
std::string huge_end(const char* attribute, const char* start, std::size_t prefixes) {
  std::string source = std::string(attribute) + " m, " + start + ", 18446744073709551615,";
  for (std::size_t i = 0; i < prefixes; ++i) source += " P" + std::to_string(i) + ",";
  return source;
}

TEST(SizeGuard, AHugeEndIsRefusedAllocatingOnlyInProportionToTheInput) {
  for (const char* attribute : {"", "#[doc(fake_variadic)]"}) {
    for (const char* start : {"0", "1", "2", "18446744073709551615"}) {
      for (std::size_t prefixes : {0, 1, 2, 64, 4096}) {
        for (const all_tuples::Macro& macro : all_tuples::MACROS) {
          const std::string source = flat::source_for(macro, huge_end(attribute, start, prefixes));
          SCOPED_TRACE(std::string(flat::name_of(macro)) + "!(" + source.substr(0, 64) + ")");
          const FlatInput input = lex(source);
          const std::size_t records = input.records.size();
          arm(UINT64_MAX);
          const at_output out = input.expand(flat::name_of(macro));
          disarm();
          const std::size_t largest = counters.largest;
          const std::uint64_t bytes = counters.bytes;
          const std::uint64_t malloc_bytes = counters.malloc_bytes;

          // The error stream sits at the `end` literal, its message says why.
          std::uint32_t end_span = 0;
          for (const at_input_record& token : input.records) {
            if (token.kind == AT_LITERAL) end_span = token.span;
          }
          ASSERT_EQ(flat::stop_of(out), "");
          ASSERT_GE(out.item_count, 5u);
          bool found_message = false;
          for (std::uint64_t i = 0; i < out.item_count; ++i) {
            const at_output_item& item = out.items[i];
            if (item.kind == AT_OUT_IDENT) {
              EXPECT_EQ(flat::text_of(out, item), "compile_error");
              EXPECT_EQ(item.span, end_span);
            }
            if (item.kind == AT_OUT_STRING) {
              found_message = flat::text_of(out, item).find("too large") != std::string::npos;
            }
          }
          EXPECT_TRUE(found_message);
          at_free(out.owner);

          EXPECT_LE(largest, 4096 + 64 * records);
          EXPECT_LE(bytes, 16384 + 512 * records);
          // Chunks double, so the arena holds at most about twice what it handed out.
          EXPECT_LE(malloc_bytes, 8192 + 2 * bytes + 2 * largest);
        }
      }
    }
  }
}

}  // namespace
