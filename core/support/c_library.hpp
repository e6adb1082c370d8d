// What the core takes beyond the language: the C library's headers and the
// compiler's built-ins. It includes no C++ standard header, so that it builds
// with a compiler that has the C headers alone (-nostdinc++).
#ifndef ALL_TUPLES_SUPPORT_C_LIBRARY_HPP
#define ALL_TUPLES_SUPPORT_C_LIBRARY_HPP

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace all_tuples {

// Whether a `T` may be copied as bytes (g++, clang++ and cl all have the built-in).
template <typename T>
constexpr bool trivially_copyable = __is_trivially_copyable(T);

// A type of the strictest fundamental alignment. cl's C headers leave
// `max_align_t` to its C++ ones, which make it `double`.
#ifdef _MSC_VER
using MaxAlign = double;
#else
using MaxAlign = max_align_t;
#endif

// Tags the core's placement new, which builds an object in memory it already has.
struct InPlace {};

}  // namespace all_tuples

// The placement form of <new>, under a tag so that it never clashes with that header's.
inline void* operator new(size_t, void* memory, all_tuples::InPlace) noexcept { return memory; }
// Its pair, which cl wants (C4291); nothing is thrown, so it is never called.
inline void operator delete(void*, void*, all_tuples::InPlace) noexcept {}

#endif  // ALL_TUPLES_SUPPORT_C_LIBRARY_HPP
