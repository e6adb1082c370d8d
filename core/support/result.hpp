// A value or an error, for every operation that can fail.
#ifndef ALL_TUPLES_SUPPORT_RESULT_HPP
#define ALL_TUPLES_SUPPORT_RESULT_HPP

#include "support/check.hpp"

namespace all_tuples {

// A value or an error, for every operation that can fail; the value may be move-only.
template <class T, class E>
class Result {
 public:
  Result(T&& value) : value_(static_cast<T&&>(value)), ok_(true) {}  // NOLINT(google-explicit-constructor)
  Result(const T& value) : value_(value), ok_(true) {}              // NOLINT(google-explicit-constructor)
  Result(E error) : error_(error), ok_(false) {}                    // NOLINT(google-explicit-constructor)

  bool ok() const { return ok_; }
  T& value() {
    AT_ASSERT(ok_);
    return value_;
  }
  const T& value() const {
    AT_ASSERT(ok_);
    return value_;
  }
  const E& error() const {
    AT_ASSERT(!ok_);
    return error_;
  }
  E& error() {
    AT_ASSERT(!ok_);
    return error_;
  }

 private:
  T value_{};
  E error_{};
  bool ok_;
};

}  // namespace all_tuples

#endif  // ALL_TUPLES_SUPPORT_RESULT_HPP
