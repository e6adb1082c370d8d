// Many threads expand invocations at once from the first call of the process
// on: the calls and the keyword matchers must share no mutable state. Built
// with ThreadSanitizer, which fails the run on a race; each test runs in a
// process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "../support/flat.hpp"
#include "reading/grammar.hpp"

namespace {

using flat::FlatInput;
using flat::lex;

constexpr int THREADS = 8;
constexpr int ROUNDS = 20;

// An answer as bytes, to compare answers across threads.
std::string serialize(const at_v2_output& out) {
  std::string bytes = flat::stop_of(out);
  if (out.item_count != 0) {
    bytes.append(reinterpret_cast<const char*>(out.items), out.item_count * sizeof(at_v2_output_item));
  }
  if (out.text_len != 0) bytes.append(out.text, out.text_len);
  return bytes + std::to_string(out.root);
}

// What one thread saw.
struct Seen {
  const void* doc = nullptr;
  const void* fake_variadic = nullptr;
  std::vector<std::string> answers;
};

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

// The keywords are compile-time constants: nothing builds them on a first call.
static_assert(all_tuples::KDoc::KEYWORDS[0].size == 3, "`doc` is a constant");
static_assert(all_tuples::KFakeVariadic::KEYWORDS[0].size == 13, "`fake_variadic` is a constant");

TEST(Concurrency, FirstReadingsOnManyThreadsShareOneMatcherOfEachKeyword) {
  // Each reaches the matchers: the attribute, its near misses, and none.
  const std::vector<FlatInput> inputs = {
      lex("#[doc(fake_variadic)] m, 1, 3, P, p"),
      lex("#[doc(fake_variadics)] m, 1, 3, P"),
      lex("#[Doc(fake_variadic)] m, 1, 3, P"),
      lex("#[doc(fake_variadic)] m, 2, 4, T"),
      lex("m, 0, 2, T"),
  };
  std::vector<Seen> seen(THREADS);
  run_together([&](int t) {
    for (int round = 0; round < ROUNDS; ++round) {
      for (const FlatInput& input : inputs) {
        for (std::uint32_t kind : {AT_ALL_TUPLES, AT_ALL_TUPLES_ENUMERATED, AT_ALL_TUPLES_WITH_SIZE}) {
          const at_v2_output out = input.expand(kind);
          seen[t].answers.push_back(serialize(out));
          at_v2_free(out.owner);
        }
      }
    }
    seen[t].doc = &all_tuples::KDoc::MATCHFN();
    seen[t].fake_variadic = &all_tuples::KFakeVariadic::MATCHFN();
  });

  // The same calls one after another, once the race is over.
  std::vector<std::string> serial;
  for (int round = 0; round < ROUNDS; ++round) {
    for (const FlatInput& input : inputs) {
      for (std::uint32_t kind : {AT_ALL_TUPLES, AT_ALL_TUPLES_ENUMERATED, AT_ALL_TUPLES_WITH_SIZE}) {
        const at_v2_output out = input.expand(kind);
        serial.push_back(serialize(out));
        at_v2_free(out.owner);
      }
    }
  }

  ASSERT_NE(seen[0].doc, nullptr);
  EXPECT_NE(seen[0].doc, seen[0].fake_variadic);
  for (int t = 0; t < THREADS; ++t) {
    EXPECT_EQ(seen[t].doc, seen[0].doc) << "thread " << t;
    EXPECT_EQ(seen[t].fake_variadic, seen[0].fake_variadic) << "thread " << t;
    EXPECT_EQ(seen[t].answers, serial) << "thread " << t;
  }
  EXPECT_TRUE(all_tuples::KDoc::matches("doc"));
  EXPECT_FALSE(all_tuples::KDoc::matches("r#doc"));
  EXPECT_TRUE(all_tuples::KFakeVariadic::matches("fake_variadic"));
}

TEST(Concurrency, EveryThreadSeesTheSameConstantMatchers) {
  std::vector<Seen> seen(THREADS);
  run_together([&](int t) {
    // Half the threads start with each keyword.
    if (t % 2 == 0) {
      seen[t].doc = &all_tuples::KDoc::MATCHFN();
      seen[t].fake_variadic = &all_tuples::KFakeVariadic::MATCHFN();
    } else {
      seen[t].fake_variadic = &all_tuples::KFakeVariadic::MATCHFN();
      seen[t].doc = &all_tuples::KDoc::MATCHFN();
    }
    seen[t].answers.push_back(all_tuples::KDoc::matches("doc") ? "doc" : "");
    seen[t].answers.push_back(all_tuples::KFakeVariadic::matches("fake_variadic") ? "fv" : "");
  });
  for (int t = 0; t < THREADS; ++t) {
    EXPECT_EQ(seen[t].doc, seen[0].doc) << "thread " << t;
    EXPECT_EQ(seen[t].fake_variadic, seen[0].fake_variadic) << "thread " << t;
    EXPECT_EQ(seen[t].answers, (std::vector<std::string>{"doc", "fv"})) << "thread " << t;
  }
  // Each matcher reads its keyword constant and nothing built at run time.
  EXPECT_EQ(all_tuples::KDoc::MATCHFN().words, all_tuples::KDoc::KEYWORDS);
  EXPECT_EQ(all_tuples::KFakeVariadic::MATCHFN().words, all_tuples::KFakeVariadic::KEYWORDS);
}

}  // namespace
