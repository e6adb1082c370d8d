// The memory of one call: an arena that every allocation of the core comes
// from and that is released as a whole, the growable array built on it, and
// read-only views of arrays. The arena also holds the call's internal stop.
#ifndef ALL_TUPLES_SUPPORT_ARENA_HPP
#define ALL_TUPLES_SUPPORT_ARENA_HPP

#include "support/c_library.hpp"
#include "support/check.hpp"
#include "support/messages.hpp"
#include "support/str.hpp"

namespace all_tuples {

// Hands out memory that lives until the arena is destroyed. A call that cannot
// go on (memory exhausted, malformed host input, a refused host callback) is
// stopped here, and the entry answers with the first reason; once stopped,
// the arena refuses every request, so that the call ends quickly.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  // Memory aligned for any type; null, and the call stopped, when exhausted.
  void* allocate(size_t bytes);
  // Memory handed out that nothing reads again: poisoned for AddressSanitizer.
  void discard(const void* memory, size_t bytes);
  // Ends the call abnormally; the first reason is kept.
  void stop(Str reason);
  bool stopped() const { return stopped_; }
  Str stop_reason() const { return reason_; }
  // The bytes handed out so far, rounded up as allocated.
  size_t allocated() const { return allocated_; }

 private:
  struct Chunk;
  Chunk* chunks_ = nullptr;
  char* free_ = nullptr;
  size_t left_ = 0;
  size_t next_chunk_ = 4096;
  size_t allocated_ = 0;
  bool stopped_ = false;
  Str reason_;
};

// A read-only view of elements that something else owns.
template <class T>
struct View {
  const T* data = nullptr;
  size_t size = 0;

  bool empty() const { return size == 0; }
  const T& operator[](size_t i) const {
    AT_ASSERT(i < size);
    return data[i];
  }
  const T& back() const { return (*this)[size - 1]; }
  const T* begin() const { return data; }
  const T* end() const { return data + size; }
  View first(size_t count) const {
    AT_ASSERT(count <= size);
    return View{data, count};
  }
};

// A growable array in an arena, for trivially copyable elements. It can be
// moved, not copied: `view()` lends its elements. A failed growth stops the
// call, leaves the array as it was and returns false.
template <class T>
class Vec {
  static_assert(trivially_copyable<T>, "elements are copied as bytes");

 public:
  Vec() = default;
  Vec(const Vec&) = delete;
  Vec& operator=(const Vec&) = delete;
  Vec(Vec&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.forget();
  }
  Vec& operator=(Vec&& other) noexcept {
    if (this != &other) {
      data_ = other.data_;
      size_ = other.size_;
      capacity_ = other.capacity_;
      other.forget();
    }
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  View<T> view() const { return View<T>{data_, size_}; }
  T& operator[](size_t i) {
    AT_ASSERT(i < size_);
    return data_[i];
  }
  const T& operator[](size_t i) const {
    AT_ASSERT(i < size_);
    return data_[i];
  }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  void pop_back() {
    AT_ASSERT(size_ > 0);
    --size_;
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
    arena.discard(data_, capacity_ * sizeof(T));
    data_ = static_cast<T*>(grown);
    capacity_ = capacity;
    return true;
  }
  bool push(Arena& arena, const T& value) {
    if (size_ == capacity_ && !reserve(arena, capacity_ < 4 ? 4 : 2 * capacity_)) return false;
    data_[size_++] = value;
    return true;
  }
  bool append(Arena& arena, View<T> values) {
    if (values.size > capacity_ - size_) {
      if (size_ + values.size < size_) return fail(arena);
      size_t wanted = capacity_ < 4 ? 4 : 2 * capacity_;
      // Geometric growth: an exact fit here makes repeated appends quadratic.
      if (wanted < size_ + values.size) wanted = size_ + values.size;
      if (!reserve(arena, wanted)) return false;
    }
    if (values.size != 0) memcpy(data_ + size_, values.data, values.size * sizeof(T));
    size_ += values.size;
    return true;
  }
  // NOLINTEND(bugprone-sizeof-expression)

 private:
  static bool fail(Arena& arena) {
    arena.stop(OUT_OF_MEMORY);
    return false;
  }
  void forget() {
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace all_tuples

#endif  // ALL_TUPLES_SUPPORT_ARENA_HPP
