// Many threads expand invocations at once from the first call of the process
// on: the calls and the keyword matchers must share no mutable state. Built
// with ThreadSanitizer, which fails the run on a race; each test runs in a
// process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "../host/flat.hpp"

namespace {

using flat::FlatInput;
using flat::lex;

constexpr int THREADS = 8;
constexpr int ROUNDS = 20;

// An answer as bytes, to compare answers across threads.
std::string serialize(const at_output& out) {
  std::string bytes = flat::stop_of(out);
  if (out.item_count != 0) {
    bytes.append(reinterpret_cast<const char*>(out.items), out.item_count * sizeof(at_output_item));
  }
  if (out.text_len != 0) bytes.append(out.text, out.text_len);
  return bytes + std::to_string(out.root);
}

// Runs `work` on every thread, all released at the same moment.
template <class Work>
void run_together(Work work) {
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      work(t);
    });
  }
  while (ready.load() != THREADS) std::this_thread::yield();
  go.store(true);
  for (std::thread& thread : threads) thread.join();
}

TEST(Concurrency, FirstCallsOnManyThreadsGiveTheAnswersOfSerialCalls) {
  // Each reaches the matchers: the attribute, its near misses, and none.
  const char* const sources[] = {
      "#[doc(fake_variadic)] m, 1, 3, P, p",
      "#[doc(fake_variadics)] m, 1, 3, P",
      "#[Doc(fake_variadic)] m, 1, 3, P",
      "#[doc(fake_variadic)] m, 2, 4, T",
      "m, 0, 2, T",
  };
  // Every input through every macro, as that macro takes it.
  std::vector<std::pair<std::string_view, FlatInput>> calls;
  for (const char* source : sources) {
    for (const all_tuples::Macro& macro : all_tuples::MACROS) {
      calls.emplace_back(flat::name_of(macro), lex(flat::source_for(macro, source)));
    }
  }
  // Every call, ROUNDS times, each answer appended to `into`.
  const auto expand_all = [&](std::vector<std::string>& into) {
    for (int round = 0; round < ROUNDS; ++round) {
      for (const auto& [macro, input] : calls) {
        const at_output out = input.expand(macro);
        into.push_back(serialize(out));
        at_free(out.owner);
      }
    }
  };
  std::vector<std::vector<std::string>> answers(THREADS);
  run_together([&](int t) { expand_all(answers[t]); });

  // The same calls one after another, once the race is over.
  std::vector<std::string> serial;
  expand_all(serial);

  for (int t = 0; t < THREADS; ++t) {
    EXPECT_EQ(answers[t], serial) << "thread " << t;
  }
}

}  // namespace
