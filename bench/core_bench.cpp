// The C++ core alone, through its boundary entry: the workloads of bench.py as
// the host flattens them, expanded and encoded, with the output token trees
// (as the compiler ends up holding them) per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../tests/host/flat.hpp"
#include "tokens/abi.h"

namespace {

// The host's records for `name, 1, end, prefixes...`, all on one line.
flat::FlatInput make_input(const char* name, std::uint64_t end, const std::vector<std::string>& prefixes) {
  flat::FlatInput input;
  auto push = [&input](std::uint8_t kind, const std::string& text) {
    input.leaf(kind, text, flat::Position{1, input.text.size()}, "Token(" + text + ")");
  };
  push(AT_IDENT, name);
  push(AT_PUNCT, ",");
  push(AT_LITERAL, "1");
  push(AT_PUNCT, ",");
  push(AT_LITERAL, std::to_string(end));
  for (const std::string& prefix : prefixes) {
    push(AT_PUNCT, ",");
    push(AT_IDENT, prefix);
  }
  return input;
}

// Token trees of the root stream with every splice and group expanded, as the
// compiler holds them once it has rebuilt the answer.
std::uint64_t count_output_trees(const at_output& out) {
  std::vector<std::uint64_t> trees;
  std::uint64_t current = 0;
  for (std::uint64_t i = 0; i < out.item_count; ++i) {
    const at_output_item& item = out.items[i];
    if (item.kind == AT_OUT_END) {
      trees.push_back(current);
      current = 0;
    } else if (item.kind == AT_OUT_SPLICE) {
      current += trees[item.stream];
    } else if (item.kind == AT_OUT_GROUP) {
      current += 1 + trees[item.stream];
    } else {
      current += 1;
    }
  }
  return out.root < trees.size() ? trees[out.root] : 0;
}

void expand(benchmark::State& state, const char* name, std::uint64_t end,
            std::vector<std::string> prefixes) {
  const flat::FlatInput input = make_input(name, end, prefixes);
  std::uint64_t trees = 0;
  std::uint64_t items = 0;
  for (auto _ : state) {
    at_output out = input.expand("all_tuples");
    if (out.stop_len != 0) {
      state.SkipWithError(std::string(out.stop, out.stop_len).c_str());
      at_free(out.owner);
      break;
    }
    if (trees == 0) {
      trees = count_output_trees(out);
      items = out.item_count;
    }
    benchmark::DoNotOptimize(out.items);
    at_free(out.owner);
  }
  state.counters["trees"] = static_cast<double>(trees);
  state.counters["boundary_items"] = static_cast<double>(items);
  state.counters["trees_per_s"] = benchmark::Counter(
      static_cast<double>(trees), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK_CAPTURE(expand, sink2_16, "sink", 16, {"P", "p"});
BENCHMARK_CAPTURE(expand, sink2_64, "sink", 64, {"P", "p"});
BENCHMARK_CAPTURE(expand, sink2_256, "sink", 256, {"P", "p"});
BENCHMARK_CAPTURE(expand, sink1_1024, "sink", 1024, {"T"});
BENCHMARK_CAPTURE(expand, trait_16, "impl_describe", 16, {"T", "t"});
BENCHMARK_CAPTURE(expand, trait_64, "impl_describe", 64, {"T", "t"});

BENCHMARK_MAIN();
