// The attributes the fake-variadic expansion emits, as `render` shows them,
// and its documentation sentences: one home for the texts that the attribute
// and driver tests expect.
#ifndef ALL_TUPLES_TESTS_CORE_EXPECTED_ATTRS_HPP
#define ALL_TUPLES_TESTS_CORE_EXPECTED_ATTRS_HPP

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "host/fixture.hpp"

namespace all_tuples::expected {

// The documentation sentence of each range the tests use.
struct Sentence {
  std::size_t start, end;
  std::string text;
};
inline const Sentence SENTENCES[] = {
    {1, 15, "This trait is implemented for tuples down to 1 up to 15 items long."},
    {0, 15, "This trait is implemented for tuples up to 15 items long."},
    {1, 1, "This trait is implemented for tuple exactly 1 item long."},
    {2, 2, "This trait is implemented for tuple exactly 2 items long."},
    {5, 5, "This trait is implemented for tuple exactly 5 items long."},
    {0, 1, "This trait is implemented for tuples up to 1 item long."},
    {1, 2, "This trait is implemented for tuples down to 1 up to 2 items long."},
    {2, 3, "This trait is implemented for tuples down to 2 up to 3 items long."},
    {16, 20, "This trait is implemented for tuples down to 16 up to 20 items long."},
    {0, 0, "This trait is implemented for tuple exactly 0 item long."},
    {0, SIZE_MAX,
     "This trait is implemented for tuples up to " + fixture::word_max() + " items long."},
};

// The sentence of `start..=end` from `SENTENCES`; a test failure when it has none.
inline std::string sentence(std::size_t start, std::size_t end) {
  for (const Sentence& s : SENTENCES) {
    if (s.start == start && s.end == end) return s.text;
  }
  ADD_FAILURE() << "no expected sentence for " << start << "..=" << end;
  return "";
}

// On every arity above 1: hidden from documentation builds.
inline const std::string HIDDEN = "# [ cfg_attr ( any ( docsrs , docsrs_dep ) , doc ( hidden ) ) ]";
// On arity 1 inside the range: the marker, in documentation builds only.
inline const std::string CONDITIONAL_MARKER =
    "# [ cfg_attr ( any ( docsrs , docsrs_dep ) , doc ( fake_variadic ) ) ]";
// On arity 1 added after the range: the whole item exists in documentation builds only.
inline const std::string GATE = "# [ cfg ( any ( docsrs , docsrs_dep ) ) ]";
// The marker itself, behind `GATE`.
inline const std::string MARKER = "# [ doc ( fake_variadic ) ]";

// The documentation sentence, in documentation builds only.
inline std::string conditional_doc(std::string_view sentence) {
  return "# [ cfg_attr ( any ( docsrs , docsrs_dep ) , doc = \"" + std::string(sentence) +
         "\" ) ]";
}

// The documentation sentence, behind `GATE`.
inline std::string doc(std::string_view sentence) {
  return "# [ doc = \"" + std::string(sentence) + "\" ]";
}

}  // namespace all_tuples::expected

#endif  // ALL_TUPLES_TESTS_CORE_EXPECTED_ATTRS_HPP
