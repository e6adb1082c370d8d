// Expansions whose shared token runs chain as deep as `end` must be built,
// encoded and released without recursion: the compiler's thread has a bounded stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <string>

#include "../host/flat.hpp"

namespace {

using flat::FlatInput;
using flat::lex;

// Far below the compiler's stack, far above what a non-recursive call needs.
constexpr std::size_t SMALL_STACK = 256 * 1024;

struct Job {
  const FlatInput* input;
  std::string_view macro;
  std::string stop;
  std::uint64_t items = 0;
};

void* run(void* argument) {
  Job& job = *static_cast<Job*>(argument);
  const at_output out = job.input->expand(job.macro);
  job.stop = flat::stop_of(out);
  job.items = out.item_count;
  at_free(out.owner);
  return nullptr;
}

// Expands on a thread with a small stack; a recursion as deep as `end` crashes it.
Job expand_on_small_stack(const FlatInput& input, std::string_view macro) {
  Job job{&input, macro, {}, 0};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, SMALL_STACK);
  pthread_t thread;
  const int created = pthread_create(&thread, &attr, run, &job);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(created, 0);
  if (created == 0) pthread_join(thread, nullptr);
  return job;
}

struct Case {
  const char* source;
  std::uint64_t min_items;
};

TEST(DeepStreams, LongChainsOfSharedRunsNeedNoDeepStack) {
  const Case cases[] = {
      // One arity of 20000 tuples: a flat argument list, 20000 groups when enumerated.
      {"m, 20000, 20000, T", 20000},
      // Every arity of a range shares the runs of the shorter ones: a chain of
      // 2500 splices, about as deep as the size limit allows when enumerated.
      {"m, 1, 2500, T", 2500},
      {"#[doc(fake_variadic)] m, 2, 300, P, p", 300},
  };
  for (const Case& c : cases) {
    for (const all_tuples::Macro& macro : all_tuples::MACROS) {
      SCOPED_TRACE(std::string(flat::name_of(macro)) + "!(" + c.source + ")");
      const FlatInput input = lex(flat::source_for(macro, c.source));
      const Job job = expand_on_small_stack(input, flat::name_of(macro));
      EXPECT_EQ(job.stop, "");
      EXPECT_GE(job.items, c.min_items);
    }
  }
}

}  // namespace
