// The memory of one call: an arena that every allocation of the core comes
// from and that is released as a whole, and the growable array built on it.
// The core uses nothing of the C++ library beyond its support headers, so
// that it compiles quickly and links against the C library alone.
#ifndef ALL_TUPLES_SUPPORT_ARENA_HPP
#define ALL_TUPLES_SUPPORT_ARENA_HPP

#include "support/c_library.hpp"

namespace all_tuples {

// Hands out memory that lives until the arena is destroyed. A request that
// cannot be met returns null and marks the arena: the entry then answers
// "out of memory" for the whole call, whatever the logic made of the null.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  // Memory aligned for any type, or null.
  void* allocate(size_t bytes);
  bool failed() const { return failed_; }
  void mark_failed() { failed_ = true; }
  // The bytes handed out so far, rounded up as allocated.
  size_t allocated() const { return allocated_; }

 private:
  struct Chunk;
  Chunk* chunks_ = nullptr;
  char* free_ = nullptr;
  size_t left_ = 0;
  size_t next_chunk_ = 4096;
  size_t allocated_ = 0;
  bool failed_ = false;
};

// A growable array in an arena, for trivially copyable elements. Copies share
// the elements; a failed growth leaves the array as it was and returns false.
template <class T>
class Vec {
  static_assert(trivially_copyable<T>, "elements are copied as bytes");

 public:
  Vec() = default;
  // A copy gets no spare room, so that growing it never writes where the original grows.
  Vec(const Vec& other) : data_(other.data_), size_(other.size_), capacity_(other.size_) {}
  Vec& operator=(const Vec& other) {
    if (this != &other) {
      data_ = other.data_;
      size_ = other.size_;
      capacity_ = other.size_;
    }
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  void pop_back() { --size_; }
  // A copy of `count` elements from `from`, sharing them.
  Vec slice(size_t from, size_t count) const {
    Vec out;
    out.data_ = data_ + from;
    out.size_ = count;
    out.capacity_ = count;
    return out;
  }
  void clear() { size_ = 0; }

  // sizeof(T) is meant for pointer elements too, which clang-tidy takes for a mistake.
  // NOLINTBEGIN(bugprone-sizeof-expression)
  bool reserve(Arena& arena, size_t capacity) {
    if (capacity <= capacity_) return true;
    if (capacity > SIZE_MAX / sizeof(T)) return fail(arena);
    void* grown = arena.allocate(capacity * sizeof(T));
    if (grown == nullptr) return false;
    if (size_ != 0) memcpy(grown, data_, size_ * sizeof(T));
    data_ = static_cast<T*>(grown);
    capacity_ = capacity;
    return true;
  }
  bool push(Arena& arena, const T& value) {
    if (size_ == capacity_ && !reserve(arena, capacity_ < 4 ? 4 : 2 * capacity_)) return false;
    data_[size_++] = value;
    return true;
  }
  bool append(Arena& arena, const T* values, size_t count) {
    if (count > capacity_ - size_) {
      size_t wanted = capacity_ < 4 ? 4 : 2 * capacity_;
      // Geometric growth: an exact fit here makes repeated appends quadratic.
      if (wanted < size_ + count) wanted = size_ + count;
      if (size_ + count < size_) return fail(arena);
      if (!reserve(arena, wanted)) return false;
    }
    if (count != 0) memcpy(data_ + size_, values, count * sizeof(T));
    size_ += count;
    return true;
  }
  bool append(Arena& arena, const Vec& other) { return append(arena, other.data_, other.size_); }
  // NOLINTEND(bugprone-sizeof-expression)

 private:
  static bool fail(Arena& arena) {
    arena.mark_failed();
    return false;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace all_tuples

#endif  // ALL_TUPLES_SUPPORT_ARENA_HPP
