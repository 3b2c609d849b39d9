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
#include "platform/physics.h"
#include "platform/run_loop.h"
#include "platform/sdl/offscreen_renderer.h"
#include "platform/sdl/sdl_session.h"
#include "scenes/main_scene.h"
#include "scenes/offline_table.h"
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
    {"ProfileCard", "RewardCard"},
    {"Title", "SoundOn"},
    {"Title", "SoundOff"},
    {"NameCard", "SoundOn"},
    {"NameCard", "SoundOff"},
    {"ShopMessage", "Buy"},
    {"ShopMessage", "ShopCoins"},
    {"ShopMessage", "CoinIcon"},
    {"AdMessage", "GridCard"},
    {"GridCard", "ActionCard"},
    {"LobbyLog", "LobbyTitle"},
    {"LobbyLog", "PlayerCount"},
    {"PlayerCount", "Back"},
    {"Seat1Panel", "Seat2Panel"},
    {"AvatarCard", "RandomCard"},
    {"Title", "Back"},
    {"Body0", "FacePreview"},
    {"Face0", "HairPreview"},
    {"Hair0", "KitPreview"},
    {"Hair7", "KitTitle"},
    {"AdMessage", "ActionCard"},
    {"ScrollDown", "ActionCard"},
    {"Score%", "Avatar%Body"},
    {"Score%", "Emoji%"},
    {"ScreenText", "SoundOn"},
    {"ScreenText", "SoundOff"},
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

// Plays the shot's script up to its time and checks its frame: no text drawn
// as boxes, nothing past the canvas. Returns where each named widget is drawn.
std::map<std::string, CanvasRect> DrawnAt(Engine& engine, const Shot& shot, OffscreenRenderer& renderer) {
  RegisterScenes(engine);
  std::ifstream file(std::string(QF_SOURCE_DIR) + "/scripts/screenshots/" + shot.script + ".txt");
  std::stringstream text;
  text << file.rdbuf();
  ScriptParse parse = ParseScript(text.str(), shot.script);
  EXPECT_TRUE(parse.ok()) << parse.error;
  ScriptRunner runner(engine, std::move(parse.script));
  EXPECT_TRUE(engine.LoadSceneNow(kMainSceneName));
  HeadlessBackend backend;
  RunLoop(engine, backend, {.until = shot.at});
  const DrawList& list = engine.BuildDrawList();
  EXPECT_FALSE(list.canvas.empty());

  for (const auto& [widget, character] : renderer.painter()->MissingGlyphs(list))
    ADD_FAILURE() << widget->gameObject().name() << " draws " << Utf8(character) << " as a box";

  const Vec2 canvas = engine.canvasSize();
  std::map<std::string, CanvasRect> drawn;
  for (const CanvasItem& item : list.canvas) {
    const std::string& name = item.widget->gameObject().name();
    drawn[name] = item.rect;
    const CanvasRect& r = item.rect;
    EXPECT_TRUE(r.center.x - r.size.x / 2 >= -0.5f && r.center.x + r.size.x / 2 <= canvas.x + 0.5f &&
                r.center.y - r.size.y / 2 >= -0.5f && r.center.y + r.size.y / 2 <= canvas.y + 0.5f)
        << name << " reaches past the canvas";
  }
  return drawn;
}

// The pairs of kApart drawn in the frame must not overlap; returns how many were drawn.
int CheckApart(const std::map<std::string, CanvasRect>& drawn) {
  int pairs = 0;
  for (const auto& [first, second] : kApart)
    for (char n : std::string(first.find('%') == std::string::npos ? "-" : "123")) {
      auto named = [n](std::string s) {
        if (const auto at = s.find('%'); at != std::string::npos) s[at] = n;
        return s;
      };
      const auto a = drawn.find(named(first)), b = drawn.find(named(second));
      if (a == drawn.end() || b == drawn.end()) continue;
      ++pairs;
      EXPECT_FALSE(Overlap(a->second, b->second)) << a->first << " overlaps " << b->first;
    }
  return pairs;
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
  Engine engine{EngineServices{.seed = 3, .adverts = std::make_unique<HouseAdverts>(HouseAdSettings{})}};
  const std::map<std::string, CanvasRect> drawn = DrawnAt(engine, shot, renderer);
  RecordProperty("pairs", CheckApart(drawn));
}

std::string ShotName(const ::testing::TestParamInfo<Shot>& shotInfo) {
  std::string name = shotInfo.param.name;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Screenshots, ScreenCheck, ::testing::ValuesIn(Shots()), ShotName);

// Every screen on a screen taller than wide, as a phone held upright
// or a tall desktop window has them: laid out upright, with what the sideways
// check asks, text that stays readable on a 390 px wide phone, and each figure
// of the table in sight, clear of the seats, and hit where it is drawn.
class UprightScreenCheck : public ScreenCheck {};

// Every screenshot's screen, and the name prompt (not among the screenshots).
std::vector<Shot> UprightShots() {
  std::vector<Shot> shots = Shots();
  shots.push_back({"name-prompt", "name-prompt", 3.5});
  return shots;
}

TEST_P(UprightScreenCheck, LaysTheScreenOutUpright) {
  ASSERT_TRUE(session.ok() && renderer.ok() && renderer.painter()->hasTextFont());
  Engine engine{EngineServices{.seed = 3, .adverts = std::make_unique<HouseAdverts>(HouseAdSettings{})}};
  engine.SetScreenUpright(true);
  const std::map<std::string, CanvasRect> drawn = DrawnAt(engine, GetParam(), renderer);
  ASSERT_TRUE(engine.upright());
  ASSERT_EQ(engine.canvasSize().x, Engine::kUprightCanvas.x);
  CheckApart(drawn);

  // 12 CSS px where the canvas's 720 px are 390 CSS px wide.
  constexpr float kSmallestText = 12.0f * 720 / 390;
  for (const CanvasItem& item : engine.BuildDrawList().canvas) {
    const auto* text = item.kind == WidgetKind::Text ? static_cast<const Text*>(item.widget) : nullptr;
    if (!text || text->text().empty() || text->text() == " ") continue;
    EXPECT_GE(renderer.painter()->DrawnTextSize(*text, item.rect.size), kSmallestText)
        << item.widget->gameObject().name() << " \"" << text->text() << "\" is too small to read upright";
  }

  const Camera* camera = engine.mainCamera();
  ASSERT_NE(camera, nullptr);
  for (const FigureLook& look : kFigureLooks) {
    const GameObject* figure = engine.FindObject(look.name);
    if (!figure) continue;  // the table is covered (paused)
    const auto at = camera->WorldToScreenPoint(figure->GetComponent<SphereCollider>()->WorldCenter());
    ASSERT_TRUE(at) << look.name << " is behind the camera";
    const Vec2 canvas = engine.ScreenToCanvas(*at);
    EXPECT_TRUE(canvas.x > 30 && canvas.x < 690 && canvas.y > 0 && canvas.y < 1280)
        << look.name << " is off the screen";
    for (const auto& [name, rect] : drawn) {
      const bool seat = name.ends_with("Seat") || (name.starts_with("Seat") && name.ends_with("Panel"));
      EXPECT_FALSE(seat && rect.Contains(canvas)) << look.name << " is under " << name;
    }
    const auto hit = engine.RaycastFromScreen(*at);
    ASSERT_TRUE(hit) << "a tap on " << look.name << " hits nothing";
    EXPECT_EQ(hit->collider->gameObject().name(), look.name);
  }
}

INSTANTIATE_TEST_SUITE_P(Screenshots, UprightScreenCheck, ::testing::ValuesIn(UprightShots()), ShotName);

// Turned upright and back mid-match, the screen is as if it had never turned,
// and the match played on as it would have.
TEST(UprightScreenCheckTurn, TurningBackLeavesTheMatchAsItWas) {
  SdlSession session{SdlSession::Video::None};
  ArtFiles art{std::string(QF_SOURCE_DIR) + "/content/art"};
  OffscreenRenderer renderer{art, Screenshooter(std::nullopt), OffscreenRenderer::Paint::EveryFrame};
  ASSERT_TRUE(session.ok() && renderer.ok());
  const Shot shot{"late", "late", 7.4};
  Engine still{EngineServices{.seed = 3}};
  const std::map<std::string, CanvasRect> sideways = DrawnAt(still, shot, renderer);

  // Upright from the first card until the round is taken.
  Engine turned{EngineServices{.seed = 3}};
  bool wasUpright = false;
  ScopedConnection turn = turned.eventRaised.Subscribe([&](std::string_view name) {
    if (name == "NewCard") turned.SetScreenUpright(true);
    if (name == "SomeoneAnsweredCorrectly") {
      wasUpright = turned.upright();
      turned.SetScreenUpright(false);
    }
  });
  const std::map<std::string, CanvasRect> back = DrawnAt(turned, shot, renderer);
  EXPECT_TRUE(wasUpright);
  EXPECT_FALSE(turned.upright());
  for (const char* label : {"ScreenText", "PlayerPoints", "IA1Points", "IA2Points", "IA3Points"})
    EXPECT_EQ(turned.FindObject(label)->GetComponent<Text>()->text(),
              still.FindObject(label)->GetComponent<Text>()->text())
        << label;
  ASSERT_EQ(back.size(), sideways.size());
  for (const auto& [name, rect] : sideways) {
    const auto it = back.find(name);
    ASSERT_NE(it, back.end()) << name << " is not drawn after turning back";
    EXPECT_NEAR(it->second.center.x, rect.center.x, 0.01f) << name;
    EXPECT_NEAR(it->second.center.y, rect.center.y, 0.01f) << name;
    EXPECT_NEAR(it->second.size.x, rect.size.x, 0.01f) << name;
  }
}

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
