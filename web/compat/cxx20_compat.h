// Forced into every file of the browser build (and only there): the few C++20 library parts the code
// uses that the browser build's C++ library (libc++ 13) does not have yet. A library that has them
// gets nothing from here.
#pragma once
#ifdef __cplusplus
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <iterator>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000

namespace std {

template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>) constexpr To
    bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}

namespace qf_compat {
// from_chars for floating point, general format, in the "C" locale: strtod on a copy, with what
// strtod takes and from_chars does not (white space, a '+', a hexadecimal prefix) turned away.
template <class F, F (*Parse)(const char*, char**)>
from_chars_result FloatFromChars(const char* first, const char* last, F& value) {
  const char* p = first;
  if (p != last && *p == '-') ++p;
  if (p == last || !(*p == '.' || (*p >= '0' && *p <= '9') || *p == 'i' || *p == 'I' || *p == 'n' || *p == 'N'))
    return {first, errc::invalid_argument};
  // "0x1p3" reads as the 0 alone, as in from_chars.
  const bool hex = p + 1 < last && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  const string text(first, hex ? p + 1 : last);
  char* end = nullptr;
  const int saved = errno;
  errno = 0;
  const F parsed = Parse(text.c_str(), &end);
  const bool range = errno == ERANGE;
  errno = saved;
  if (end == text.c_str()) return {first, errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  if (range) return {stop, errc::result_out_of_range};
  value = parsed;
  return {stop, errc{}};
}
inline double StrToD(const char* s, char** end) { return strtod(s, end); }
inline float StrToF(const char* s, char** end) { return strtof(s, end); }
}  // namespace qf_compat

inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  return qf_compat::FloatFromChars<double, qf_compat::StrToD>(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value) {
  return qf_compat::FloatFromChars<float, qf_compat::StrToF>(first, last, value);
}

namespace ranges {
struct qf_find_fn {
  template <class R, class T>
  constexpr auto operator()(R&& r, const T& value) const {
    return std::find(std::begin(r), std::end(r), value);
  }
};
inline constexpr qf_find_fn find{};

struct qf_equal_fn {
  template <class R1, class R2, class Pred = std::equal_to<>>
  constexpr bool operator()(R1&& a, R2&& b, Pred pred = {}) const {
    return std::equal(std::begin(a), std::end(a), std::begin(b), std::end(b), pred);
  }
};
inline constexpr qf_equal_fn equal{};
}  // namespace ranges

}  // namespace std

#endif
#endif
