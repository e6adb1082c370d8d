#include "support/arena.hpp"

#include "support/c_library.hpp"

#ifdef ALL_TUPLES_FAULT_INJECTION
// Provided by the fault-injection test: whether the next request must fail.
extern "C" bool at_test_refuse_allocation(size_t bytes);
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
  // Keeps the memory after the header aligned for any type.
  alignas(ALIGNMENT) char memory[1];
};

Arena::~Arena() {
  while (chunks_ != nullptr) {
    Chunk* previous = chunks_->previous;
    free(chunks_);
    chunks_ = previous;
  }
}

void* Arena::allocate(size_t bytes) {
#ifdef ALL_TUPLES_FAULT_INJECTION
  if (at_test_refuse_allocation(bytes)) {
    failed_ = true;
    return nullptr;
  }
#endif
  if (bytes > SIZE_MAX / 2) {
    failed_ = true;
    return nullptr;
  }
  bytes = round_up(bytes == 0 ? 1 : bytes);
  if (bytes <= left_) {
    allocated_ += bytes;
    void* out = free_;
    free_ += bytes;
    left_ -= bytes;
    return out;
  }
  // Chunks double up to a ceiling; a larger request gets a chunk of its own,
  // and the current chunk stays in use.
  const bool own = bytes > next_chunk_;
  const size_t size = own ? bytes : next_chunk_;
  void* block = malloc(offsetof(Chunk, memory) + size);
  if (block == nullptr) {
    failed_ = true;
    return nullptr;
  }
  allocated_ += bytes;
  Chunk* chunk = static_cast<Chunk*>(block);
  chunk->previous = chunks_;
  chunks_ = chunk;
  if (own) return chunk->memory;
  if (next_chunk_ < LARGEST_CHUNK) next_chunk_ *= 2;
  free_ = chunk->memory + bytes;
  left_ = size - bytes;
  return chunk->memory;
}

}  // namespace all_tuples
