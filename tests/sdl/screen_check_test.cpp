// The frames of the README's screenshots, checked as drawn: no text the game
// draws falls back to a missing glyph (a box), nothing lies off the canvas, and
// the named widgets that must stay apart do not overlap.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "content/art_files.h"
#include "platform/engine.h"
#include "platform/headless/headless_backend.h"
#include "platform/house_ads/house_adverts.h"
#include "platform/run_loop.h"
#include "platform/sdl/offscreen_renderer.h"
#include "platform/sdl/sdl_session.h"
#include "scenes/main_scene.h"
#include "scenes/registry.h"
#include "script/script_parser.h"
#include "script/script_runner.h"

namespace qf {
namespace {

// Each line of the shot list becomes one test, which plays the named script against the real scene
// up to the shot's time and inspects the resulting draw list instead of comparing pixels. The same
// list feeds three checks: glyphs the text font lacks, rectangles outside the canvas, and pairs of
// named widgets that overlap. A last test runs the glyph and overlap checks on deliberately bad
// input, to show that they can fail.
struct Shot {
  std::string name, script;
  double at = 0;
};

// Called while the tests are being registered, before any of them runs. A line such as "menu intro
// 2.5" gives the name, the script without its ".txt", and the time. Blank lines and those starting
// with "#" are skipped, and a file that cannot be opened gives an empty list.
std::vector<Shot> Shots() {
  std::ifstream in(std::string(QF_SOURCE_DIR) + "/scripts/screenshots/shots.txt");
  std::vector<Shot> shots;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Shot s;
    words >> s.name >> s.script >> s.at;
    shots.push_back(s);
  }
  return shots;
}

// Pairs that must not overlap where both are drawn ("%" stands for 1, 2 and 3).
const std::vector<std::pair<std::string, std::string>> kApart = {
    {"IA%Emoji", "IA%Points"},
    {"IA%AvatarBody", "IA%Points"},
    {"IA%Name", "IA%Emoji"},
    {"IA%Name", "IA%AvatarBody"},
    {"PlayerEmoji", "PlayerPoints"},
    {"PlayerAvatarBody", "PlayerPoints"},
    {"PlayerNickname", "PlayerEmoji"},
    {"PlayerNickname", "PlayerAvatarBody"},
    {"IA%Seat", "ResultPanel"},
    {"PlayerSeat", "ResultPanel"},
    {"ResultTitle", "WinnerAvatarBody"},
    {"ResultTitle", "ResultStar"},
    {"WinnerAvatarBody", "WinnerEmoji"},
    {"ResultName1", "WinnerAvatarBody"},
    {"CoinsEarned", "Home"},
    {"ResultName4", "CoinsEarned"},
    {"ResultStar", "CoinIcon"},
    {"ResultStar", "CoinsEarnedText"},
    {"ProfileCard", "ModePanel"},
    {"ModePanel", "RewardCard"},
    {"MenuAvatarBody", "OpenAvatar"},
    {"RandomAvatarBody", "MenuAdMessage"},
    {"RandomAvatarBody", "MenuWatchAd"},
    {"MenuCoins", "MenuWatchAd"},
    {"ShopMessage", "Buy"},
    {"ShopMessage", "ShopCoins"},
    {"ShopMessage", "CoinIcon"},
    {"AdMessage", "GridCard"},
    {"GridCard", "ActionCard"},
    {"LobbyLog", "LobbyTitle"},
    {"LobbyLog", "PlayerCount"},
    {"PlayerCount", "Back"},
};

// Two rectangles overlap when their centres are closer than half the sum of their sizes on both
// axes. Doubling the distance avoids the halving: 40 apart with widths of 50 gives 80 < 100, an
// overlap, while 50 apart gives 100 < 100, which is false, so touching edges are allowed.
bool Overlap(const CanvasRect& a, const CanvasRect& b) {
  return std::abs(a.center.x - b.center.x) * 2 < a.size.x + b.size.x &&
         std::abs(a.center.y - b.center.y) * 2 < a.size.y + b.size.y;
}

// Writes the code point in hexadecimal without padding, not the encoded character: 0x4E2D becomes
// "U+4E2D" and a tab "U+9". The cast makes the stream print a number.
std::string Utf8(char32_t c) {
  std::ostringstream s;
  s << "U+" << std::hex << std::uppercase << static_cast<unsigned>(c);
  return s.str();
}

class ScreenCheck : public ::testing::TestWithParam<Shot> {
 protected:
  SdlSession session{SdlSession::Video::None};
  ArtFiles art{std::string(QF_SOURCE_DIR) + "/content/art"};
  OffscreenRenderer renderer{art, Screenshooter(std::nullopt), OffscreenRenderer::Paint::EveryFrame};
};

TEST_P(ScreenCheck, DrawsNoMissingGlyphAndKeepsNamedWidgetsApart) {
  ASSERT_TRUE(session.ok() && renderer.ok());
  ASSERT_TRUE(renderer.painter()->hasTextFont()) << "no text font: the check would see no glyphs";
  const Shot& shot = GetParam();
  // The seed is fixed so that random choices drawn from it repeat from run to run.
  Engine engine{EngineServices{.seed = 3, .adverts = std::make_unique<HouseAdverts>(HouseAdSettings{})}};
  RegisterScenes(engine);
  std::ifstream file(std::string(QF_SOURCE_DIR) + "/scripts/screenshots/" + shot.script + ".txt");
  std::stringstream text;
  text << file.rdbuf();
  ScriptParse parse = ParseScript(text.str(), shot.script);
  ASSERT_TRUE(parse.ok()) << parse.error;
  ScriptRunner runner(engine, std::move(parse.script));
  ASSERT_TRUE(engine.LoadSceneNow(kMainSceneName));
  HeadlessBackend backend;
  // The headless backend only drives the engine to the shot's time. The offscreen renderer paints
  // nothing in this test; its painter is asked about glyphs afterwards.
  RunLoop(engine, backend, {.until = shot.at});
  const DrawList& list = engine.BuildDrawList();
  // With nothing drawn, every loop below would pass without checking anything.
  ASSERT_FALSE(list.canvas.empty());

  for (const auto& [widget, character] : renderer.painter()->MissingGlyphs(list))
    ADD_FAILURE() << widget->gameObject().name() << " draws " << Utf8(character) << " as a box";

  std::map<std::string, CanvasRect> drawn;
  for (const CanvasItem& item : list.canvas) {
    const std::string& name = item.widget->gameObject().name();
    // Keyed by object name, so when several items share a name the last one drawn is the one
    // compared for overlap. The canvas check still sees each item.
    drawn[name] = item.rect;
    const CanvasRect& r = item.rect;
    // Half a unit of slack on each side: a widget centred at 640 may be 1281 wide, reaching from
    // -0.5 to 1280.5, but not 1282.
    EXPECT_TRUE(r.center.x - r.size.x / 2 >= -0.5f && r.center.x + r.size.x / 2 <= 1280.5f &&
                r.center.y - r.size.y / 2 >= -0.5f && r.center.y + r.size.y / 2 <= 720.5f)
        << name << " reaches past the canvas";
  }
  int pairs = 0;
  for (const auto& [first, second] : kApart)
    for (char n : std::string(first.find('%') == std::string::npos ? "-" : "123")) {
      // Both names get the same digit, so IA1Name is held against IA1Emoji and never against
      // IA2Emoji.
      auto named = [n](std::string s) {
        if (const auto at = s.find('%'); at != std::string::npos) s[at] = n;
        return s;
      };
      const auto a = drawn.find(named(first)), b = drawn.find(named(second));
      // A shot shows only some of the widgets, so a pair with one side absent is passed over. A
      // misspelt name in the table is therefore skipped silently too.
      if (a == drawn.end() || b == drawn.end()) continue;
      ++pairs;
      EXPECT_FALSE(Overlap(a->second, b->second)) << a->first << " overlaps " << b->first;
    }
  // Puts the number of pairs really compared into the test report. It is not itself checked.
  RecordProperty("pairs", pairs);
}

INSTANTIATE_TEST_SUITE_P(Screenshots, ScreenCheck, ::testing::ValuesIn(Shots()),
                         [](const ::testing::TestParamInfo<Shot>& shotInfo) {
                           std::string name = shotInfo.param.name;
                           // Test names may not contain a dash, so "menu-open" becomes
                           // "menu_open". Shot names must still differ after this change.
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// The check itself: a character the font lacks, a line break left in a line,
// and two widgets on one spot are all caught.
TEST(ScreenCheckItself, CatchesABoxAndAnOverlap) {
  SdlSession session{SdlSession::Video::None};
  ArtFiles art{std::string(QF_SOURCE_DIR) + "/content/art"};
  OffscreenRenderer renderer{art, Screenshooter(std::nullopt), OffscreenRenderer::Paint::EveryFrame};
  ASSERT_TRUE(session.ok() && renderer.ok() && renderer.painter()->hasTextFont());
  Engine engine;
  engine.RegisterScene("Boxes", [](Engine& e) {
    // Expected to give no box: the line break here separates two lines of text and is not a
    // character to draw.
    e.CreateObject("Fine").AddComponent<Text>().SetText("Room Created\nAnn is Joined \xE2\x96\xB2");
    e.CreateObject("Wide").AddComponent<Text>().SetText("Hi \xE4\xB8\xAD");  // not in the text font
    // A button's label is checked as well as Text, and a control character in it counts as
    // missing.
    e.CreateObject("Tab").AddComponent<Button>().label = "a\tb";
  });
  ASSERT_TRUE(engine.LoadSceneNow("Boxes"));
  engine.Frame(1.0 / 60);
  std::vector<std::string> boxes;
  for (const auto& [widget, character] : renderer.painter()->MissingGlyphs(engine.BuildDrawList()))
    boxes.push_back(widget->gameObject().name() + " " + Utf8(character));
  // Compared in order and in full, so an extra report, such as one for "Fine" or for the ordinary
  // letters beside the bad ones, fails as well.
  EXPECT_EQ(boxes, (std::vector<std::string>{"Wide U+4E2D", "Tab U+9"}));
  EXPECT_TRUE(Overlap({{100, 100}, {50, 50}}, {{140, 100}, {50, 50}}));
  EXPECT_FALSE(Overlap({{100, 100}, {50, 50}}, {{150, 100}, {50, 50}}));  // edges touching
}

}  // namespace
}  // namespace qf
