// One rule for text that is not valid UTF-8: each byte that does not begin a
// whole, well-formed sequence is a character of its own, and every helper
// agrees on where characters begin.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qf {
namespace {

struct Row {
  const char* what;
  std::string bytes;
  std::vector<std::size_t> lengths;  // of each character, in order
};

const Row kRows[] = {
    {"ascii", "ab", {1, 1}},
    {"two three and four byte characters", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {2, 3, 4}},
    {"lone continuation byte",
     "a\x80"
     "b",
     {1, 1, 1}},
    {"two continuation bytes", "\x80\xBF", {1, 1}},
    {"sequence cut by the end", "a\xE2\x82", {1, 1, 1}},
    {"sequence cut by another character",
     "\xE2\x82"
     "a",
     {1, 1, 1}},
    {"overlong two byte form", "\xC0\xAF", {1, 1}},
    {"overlong three byte form", "\xE0\x80\xAF", {1, 1, 1}},
    {"surrogate", "\xED\xA0\x80", {1, 1, 1}},
    {"above the last code point", "\xF4\x90\x80\x80", {1, 1, 1, 1}},
    {"byte that never appears",
     "\xFF"
     "a",
     {1, 1}},
    {"last code point", "\xF4\x8F\xBF\xBF", {4}},
};

TEST(Utf8, EveryHelperFollowsTheSameRuleOnValidAndInvalidBytes) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    const std::string_view text = row.bytes;
    std::vector<std::size_t> lengths;
    for (std::size_t at = 0; at < text.size(); at += lengths.back()) lengths.push_back(utf8::CharacterLength(text, at));
    EXPECT_EQ(lengths, row.lengths);
    EXPECT_EQ(utf8::CharacterCount(text), static_cast<int>(row.lengths.size()));
    // Prefixes and cuts land on the same boundaries.
    std::size_t boundary = 0;
    for (std::size_t i = 0; i < row.lengths.size(); ++i) {
      EXPECT_EQ(utf8::PrefixBytes(text, static_cast<int>(i)), boundary);
      for (std::size_t inside = boundary; inside < boundary + row.lengths[i]; ++inside)
        EXPECT_EQ(utf8::BoundaryAtOrBefore(text, inside), boundary) << "cut at " << inside;
      boundary += row.lengths[i];
    }
    EXPECT_EQ(utf8::PrefixBytes(text, 99), text.size());
    EXPECT_EQ(utf8::BoundaryAtOrBefore(text, text.size()), text.size());
  }
}

}  // namespace
}  // namespace qf
