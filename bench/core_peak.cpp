// The core's own peak memory for one call: every byte it takes from malloc,
// arenas and the encoder's bookkeeping alike, counted through the linker's
// --wrap, against the size of the answer it returns. Used by bench/memory.py:
//   core_peak MACRO 'ARGUMENTS'   prints `peak_bytes answer_bytes` or the stop.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/host/flat.hpp"

namespace {

// Live and peak bytes of the core's blocks while a call runs; one thread.
struct Counted {
  bool on = false;
  std::size_t live = 0;
  std::size_t peak = 0;
};
Counted counted;

// Each block carries its size in front, so that free can count it.
constexpr std::size_t HEADER = alignof(std::max_align_t);

}  // namespace

extern "C" void* __real_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier)
extern "C" void __real_free(void* block);          // NOLINT(bugprone-reserved-identifier)

extern "C" void* __wrap_malloc(std::size_t size) {  // NOLINT(bugprone-reserved-identifier)
  char* block = static_cast<char*>(__real_malloc(size + HEADER));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = counted.on ? size : 0;
  counted.live += counted.on ? size : 0;
  if (counted.live > counted.peak) counted.peak = counted.live;
  return block + HEADER;
}

extern "C" void __wrap_free(void* memory) {  // NOLINT(bugprone-reserved-identifier)
  if (memory == nullptr) return;
  char* block = static_cast<char*>(memory) - HEADER;
  counted.live -= *reinterpret_cast<std::size_t*>(block);
  __real_free(block);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: core_peak MACRO 'ARGUMENTS'\n");
    return 2;
  }
  std::string error;
  const flat::FlatInput input = flat::lex(argv[2], &error);
  if (!error.empty()) {
    std::fprintf(stderr, "core_peak: %s\n", error.c_str());
    return 2;
  }
  counted.on = true;
  const at_output out = input.expand(argv[1]);
  counted.on = false;
  const std::string stop = flat::stop_of(out);
  const std::size_t answer = out.item_count * sizeof(at_output_item) + out.text_len;
  at_free(out.owner);
  if (!stop.empty()) {
    std::fprintf(stderr, "core_peak: %s\n", stop.c_str());
    return 1;
  }
  std::printf("%zu %zu\n", counted.peak, answer);
  return 0;
}
