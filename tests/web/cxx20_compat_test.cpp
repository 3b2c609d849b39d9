// The C++20 parts the browser build's library lacks, as the code uses them: they must behave as the
// standard's (on the desktop these are the standard library's own, and the same cases hold).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(Cxx20Compat, FloatingFromCharsReadsWhatTheStandardReadsAndStopsWhereItStops) {
  struct Case {
    std::string text;
    bool ok;
    double value;
    std::size_t used;
  };
  // `used` counts the characters read before parsing stops: "2.5s" gives 2.5 and stops at the s
  // after 3, while "0x10" gives 0 after 1, since the general format knows no hexadecimal prefix.
  // Its value and `value` are compared only where `ok` is true.
  const Case cases[] = {
      {"1.5", true, 1.5, 3}, {"-0.25", true, -0.25, 5}, {"3", true, 3, 1},    {"1e3", true, 1000, 3},
      {".5", true, 0.5, 2},  {"2.5s", true, 2.5, 3},    {"0x10", true, 0, 1}, {"", false, 0, 0},
      {" 1", false, 0, 0},   {"+1", false, 0, 0},       {"abc", false, 0, 0}, {"-", false, 0, 0},
  };
  for (const Case& c : cases) {
    // No case parses to -7, so finding it afterwards shows that a failed read did not write to the
    // variable.
    double v = -7;
    auto [ptr, ec] = std::from_chars(c.text.data(), c.text.data() + c.text.size(), v);
    EXPECT_EQ(ec == std::errc(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
      EXPECT_EQ(static_cast<std::size_t>(ptr - c.text.data()), c.used) << c.text;
    } else {
      EXPECT_EQ(v, -7) << "left alone: " << c.text;
    }
  }
  double v = 1;
  const std::string huge = "1e999";
  // A number too large for a double is a different error from text that is no number, yet it too
  // must leave `v` at 1.
  EXPECT_EQ(std::from_chars(huge.data(), huge.data() + huge.size(), v).ec, std::errc::result_out_of_range);
  EXPECT_EQ(v, 1);
  const std::string inf = "inf";
  ASSERT_EQ(std::from_chars(inf.data(), inf.data() + inf.size(), v).ec, std::errc());
  EXPECT_TRUE(std::isinf(v));
}

TEST(Cxx20Compat, BitCastAndTheRangesAlgorithms) {
  // 1.0f has sign 0, exponent field 127 and an empty fraction, and 127 << 23 is 0x3F800000.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(1.0f), 0x3F800000u);
  EXPECT_EQ(std::bit_cast<float>(0xC0000000u), -2.0f);
  const std::vector<int> v{3, 1, 4};
  EXPECT_EQ(std::ranges::find(v, 4) - v.begin(), 2);
  EXPECT_EQ(std::ranges::find(v, 9), v.end());
  const std::string a = "Return", b = "return";
  auto same = [](char x, char y) { return std::tolower(x) == std::tolower(y); };
  EXPECT_TRUE(std::ranges::equal(a, b, same));
  // The first five letters match under `same`, so only the difference in length, 6 against 5, can
  // make this false.
  EXPECT_FALSE(std::ranges::equal(a, std::string("retur"), same));
  EXPECT_FALSE(std::ranges::equal(a, b));
}

}  // namespace
