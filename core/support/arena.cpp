#include "support/arena.hpp"

#include "support/c_library.hpp"

#ifdef ALL_TUPLES_FAULT_INJECTION
// Provided by the fault-injection test: whether the next request must fail.
extern "C" bool at_test_refuse_allocation(size_t bytes);
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AT_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define AT_ADDRESS_SANITIZER 1
#endif

#ifdef AT_ADDRESS_SANITIZER
extern "C" void __asan_poison_memory_region(void const volatile* addr, size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile* addr, size_t size);
#define AT_POISON(memory, bytes) __asan_poison_memory_region((memory), (bytes))
#define AT_UNPOISON(memory, bytes) __asan_unpoison_memory_region((memory), (bytes))
#else
#define AT_POISON(memory, bytes) ((void)(memory), (void)(bytes))
#define AT_UNPOISON(memory, bytes) ((void)(memory), (void)(bytes))
#endif

namespace all_tuples {

namespace {

constexpr size_t ALIGNMENT = alignof(MaxAlign);
// Small enough that the unused end of the last chunk is little beside what a
// large call holds; large enough that chunks are few.
constexpr size_t LARGEST_CHUNK = size_t{1} << 16;

size_t round_up(size_t bytes) { return (bytes + ALIGNMENT - 1) & ~(ALIGNMENT - 1); }

}  // namespace

struct Arena::Chunk {
  Chunk* previous;
  size_t size;
  // Keeps the memory after the header aligned for any type.
  alignas(ALIGNMENT) char memory[1];
};

Arena::~Arena() {
  while (chunks_ != nullptr) {
    Chunk* previous = chunks_->previous;
    AT_UNPOISON(chunks_->memory, chunks_->size);
    free(chunks_);
    chunks_ = previous;
  }
}

void Arena::stop(Str reason) {
  if (stopped_) return;
  stopped_ = true;
  reason_ = reason;
}

void Arena::discard(const void* memory, size_t bytes) {
  if (memory != nullptr) AT_POISON(memory, bytes);
}

void* Arena::allocate(size_t bytes) {
  bool refused = stopped_ || bytes > SIZE_MAX / 2;
#ifdef ALL_TUPLES_FAULT_INJECTION
  refused = refused || at_test_refuse_allocation(bytes);
#endif
  if (refused) {
    stop(OUT_OF_MEMORY);
    return nullptr;
  }
  const size_t asked = bytes == 0 ? 1 : bytes;
  bytes = round_up(asked);
  char* out = nullptr;
  if (bytes <= left_) {
    out = free_;
    free_ += bytes;
    left_ -= bytes;
  } else {
    // Chunks double up to a ceiling; a larger request gets a chunk of its own,
    // and the current chunk stays in use.
    const bool own = bytes > next_chunk_;
    const size_t size = own ? bytes : next_chunk_;
    Chunk* chunk = static_cast<Chunk*>(malloc(offsetof(Chunk, memory) + size));
    if (chunk == nullptr) {
      stop(OUT_OF_MEMORY);
      return nullptr;
    }
    chunk->previous = chunks_;
    chunk->size = size;
    chunks_ = chunk;
    // Unused memory is unreadable until it is handed out, to the byte.
    AT_POISON(chunk->memory, size);
    out = chunk->memory;
    if (!own) {
      if (next_chunk_ < LARGEST_CHUNK) next_chunk_ *= 2;
      free_ = chunk->memory + bytes;
      left_ = size - bytes;
    }
  }
  allocated_ += bytes;
  AT_UNPOISON(out, asked);
  AT_ASSERT(reinterpret_cast<uintptr_t>(out) % ALIGNMENT == 0);
  return out;
}

}  // namespace all_tuples
