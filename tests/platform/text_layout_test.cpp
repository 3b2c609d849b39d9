// A label's lines: its line breaks kept, and words wrapped to its width where it wraps.
#include "platform/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf8.h"

namespace qf {
namespace {

// Every character 10 wide: a width of 60 holds six.
float TenEach(std::string_view text) { return 10.0f * static_cast<float>(utf8::CharacterCount(text)); }

// One row of the table: the text and width go to LayOutLines, and the returned vector must equal
// lines in number, order and content.
struct LayoutCase {
  const char* what;
  std::string text;
  float width;  // 0: no wrapping
  std::vector<std::string> lines;
};

// With every character 10 wide, "ab cd" measures 50 and fits in 60, while adding " efg" would make
// 90, so the break falls before "efg". The space at a wrap belongs to neither line. The accented
// row has six characters in eleven bytes: it measures exactly 60 and stays whole, so a line may
// fill the width, whereas counting bytes would give 110 and wrap it.
TEST(TextLayout, KeepsLineBreaksAndWrapsBetweenWords) {
  const LayoutCase cases[] = {
      {"one line", "Room Created", 0, {"Room Created"}},
      {"a log of lines, the first empty",
       "\nNo Rooms to Join, creating one...\nRoom Created\nAnn is Joined",
       0,
       {"", "No Rooms to Join, creating one...", "Room Created", "Ann is Joined"}},
      {"a Windows line break counts once", "a\r\nb", 0, {"a", "b"}},
      {"a break at the end leaves an empty line", "a\n", 0, {"a", ""}},
      {"the empty text is one empty line", "", 0, {""}},
      {"words that fit stay together", "ab cd", 60, {"ab cd"}},
      {"wrapped before the word that would pass the width", "ab cd efg hi", 60, {"ab cd", "efg hi"}},
      {"a word wider than the width keeps a line of its own", "a abcdefghij b", 60, {"a", "abcdefghij", "b"}},
      {"each paragraph wraps on its own", "abc def\nghi", 50, {"abc", "def", "ghi"}},
      {"characters, not bytes, are measured",
       "\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9",
       60,
       {"\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9"}},
  };
  for (const LayoutCase& c : cases) {
    // Names the row in a failure message, since all rows share one expectation.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LayOutLines(c.text, c.width, TenEach), c.lines);
  }
}

// The valid rows cover sequences of one to four bytes. E2 96 B2, for example, carries the bits 2,
// 16 and 32 in hex, which join to 25B2.
TEST(Utf8Decode, GivesTheCodePointOrTheReplacementCharacter) {
  EXPECT_EQ(utf8::Decode("A"), U'A');
  EXPECT_EQ(utf8::Decode("\xC3\xA9"), U'\u00E9');
  EXPECT_EQ(utf8::Decode("\xE2\x96\xB2"), U'\u25B2');
  EXPECT_EQ(utf8::Decode("\xF0\x9F\x98\x80"), U'\U0001F600');
  EXPECT_EQ(utf8::Decode("\x80"), U'\uFFFD');      // a lone continuation byte
  EXPECT_EQ(utf8::Decode("\xE2\x82"), U'\uFFFD');  // cut short
  EXPECT_EQ(utf8::Decode("\n"), U'\n');
}

}  // namespace
}  // namespace qf
