/*
 * Builds the shop screen and wires its parts together. The grid object carries the shop's logic,
 * the layout and the scroller, and the buttons' handlers hold these by reference, so they must
 * live as long as the buttons do. Parts are first made at their sideways places; a last step then
 * finds them by name and records both arrangements, so a renamed object must be renamed in those
 * lookups too. The shop and the advert share one coin label, which has to exist before the advert
 * is set up.
 */
#include "scenes/shop_scene.h"

#include <functional>
#include <memory>

#include "content/art.h"
#include "platform/arrangement.h"
#include "platform/grid_layout.h"
#include "profile/emoji_button.h"
#include "profile/emoji_system.h"
#include "profile/initialize_ad.h"
#include "profile/resource_storage.h"
#include "scenes/main_scene.h"
#include "scenes/scene_parts.h"
#include "scenes/widgets.h"

namespace qf {

// Object names, kept stable for scripts and the trace:
//   grid     "EmojiGrid", whose children are the emoji buttons "Emoji0", "Emoji1", ... (children
//            "<emoji>Picture" and "<emoji>Badge"); buttons "ScrollUp" "ScrollDown"
//   actions  buttons "SetVictory" "SetRound" "Buy"; previews "VictoryPreview" "RoundPreview";
//            label "ShopCoins", label "ShopMessage" (a refused purchase); the advert button's
//            clip "Nudge" points at it when the coins fall short
//   advert   button "WatchAd" (carries the InitializeAd), label "AdMessage"
//   other    "Back" (loads "Main"), "SoundOff" "SoundOn", "Title", "Main Camera", "Music",
//            "Effects", "Catalogue"

namespace {

using namespace widgets;

constexpr Vec2 kEmojiSize{72, 72};
constexpr int kColumns = 10;
constexpr int kVisibleRows = 5;
constexpr const char* kAdUnit = "house-shop-reward";

// Where the shop stands on each canvas: sideways the grid with the column of
// actions beside it; upright the grid (of fewer columns) at the top, its scroll
// buttons beneath it and the column of actions under them.
constexpr Spot kGridCardSpot{{470, 350}, {360, 360}};
constexpr Vec2 kGridCardSize{880, 440}, kUprightGridCardSize{680, 440};
// Buttons stand 80 apart, so ten columns from x 90 run to 810, centred on the viewport's 450;
// upright, eight run from 80 to 640, centred on 360. A change of origin, columns or spacing has to
// keep that match.
constexpr Arrangement::GridShape kGrid{{90, 190}, kColumns}, kUprightGrid{{80, 200}, 8};
constexpr CanvasRect kViewport{{450, 350}, {820, 400}}, kUprightViewport{{360, 360}, {640, 400}};
constexpr Spot kScrollUpSpot{{890, 240}, {290, 620}};
constexpr Spot kScrollDownSpot{{890, 480}, {430, 620}};
constexpr Spot kActionCardSpot{{1110, 400}, {360, 940}};  // the column's parts move with it
// A new part of the column needs its name here, or it keeps its sideways place when the screen is
// upright.
constexpr const char* kActionColumn[] = {"ActionCard",   "VictoryPreviewTitle", "VictoryPreview", "RoundPreviewTitle",
                                         "RoundPreview", "SetVictory",          "SetRound",       "Buy",
                                         "CoinIcon",     "ShopCoins",           "ShopMessage",    "WatchAd"};
constexpr Spot kAdMessageSpot{{490, 640}, {360, 1252}};
constexpr Vec2 kAdMessageSize{880, 40}, kUprightAdMessageSize{680, 40};
constexpr float kPreviewTitleSize = 22, kShopMessageSize = 20, kUprightSmallSize = 24;

// `y` is the button's centre; callers step it by 64, which leaves 12 between buttons 52 high.
Button& Action(Engine& e, const char* name, GameObject* parent, float y, const char* label, std::function<void()> act) {
  Button& b = Press(e, name, parent, {1110, y}, {260, 52}, label, std::move(act));
  b.interactable = false;  // nothing is selected yet
  return b;
}

// The title's name is built from `name`, and Arrange looks it up as "VictoryPreviewTitle" or
// "RoundPreviewTitle", so the suffix must stay. The picture's object is what the caller gets back.
GameObject& Preview(Engine& e, const char* name, const char* title, GameObject* parent, float x) {
  Label(e, std::string(name) + "Title", parent, {x, 150}, {130, 30}, title, kPreviewTitleSize);
  return Picture(e, name, parent, {x, 220}, {96, 96}).gameObject();
}

void AddScrolling(Engine& e, GameObject* parent, GridLayout& grid) {
  Press(e, "ScrollUp", parent, kScrollUpSpot.sideways, {60, 60}, "\xE2\x96\xB2", [&grid] { grid.ScrollBy(-1); });
  Press(e, "ScrollDown", parent, kScrollDownSpot.sideways, {60, 60}, "\xE2\x96\xBC", [&grid] { grid.ScrollBy(1); });
}

// The upright places of the shop's parts.
void Arrange(Engine& e, Arrangement& arrangement, GridLayout& grid, GridScroller& scroller) {
  // Lookups here are dereferenced at once, so each named object must exist by now and carry the
  // component asked for.
  arrangement.Place(*e.FindObject("GridCard", true)->GetComponent<Panel>(), {kGridCardSpot.sideways, kGridCardSize},
                    {kGridCardSpot.upright, kUprightGridCardSize});
  arrangement.LineUp(grid, kGrid, kUprightGrid);
  arrangement.Frame(scroller, kViewport, kUprightViewport);
  arrangement.Move(*e.FindObject("ScrollUp", true), kScrollUpSpot.sideways, kScrollUpSpot.upright);
  arrangement.Move(*e.FindObject("ScrollDown", true), kScrollDownSpot.sideways, kScrollDownSpot.upright);
  // The two spots are the card's, not the part's own; what counts is the step between them, (-750,
  // +540), which takes "Buy" from y 458 to 998.
  for (const char* part : kActionColumn)
    arrangement.Move(*e.FindObject(part, true), kActionCardSpot.sideways, kActionCardSpot.upright);
  for (const char* title : {"VictoryPreviewTitle", "RoundPreviewTitle"})
    arrangement.Letter(*e.FindObject(title, true)->GetComponent<Text>(), kPreviewTitleSize, kUprightSmallSize);
  arrangement.Letter(*e.FindObject("ShopMessage", true)->GetComponent<Text>(), kShopMessageSize, kUprightSmallSize);
  arrangement.Place(*e.FindObject("AdMessage", true)->GetComponent<Text>(), {kAdMessageSpot.sideways, kAdMessageSize},
                    {kAdMessageSpot.upright, kUprightAdMessageSize});
}

}  // namespace

void BuildShopScene(Engine& engine) {
  scene_parts::AddCatalogue(engine);
  scene_parts::AddSound(engine);
  scene_parts::AddScreenCamera(engine);
  // Needs AddCatalogue to have run, since the result is dereferenced at once.
  const auto& catalogue = *engine.FindObjectOfType<ResourceStorage>(true);

  GameObject& screen = engine.CreateObject("ShopScreen");
  auto& arrangement = screen.AddComponent<Arrangement>();
  scene_parts::AddScreenTop(engine, screen, arrangement, "Emoji shop", kMainSceneName);
  Box(engine, "GridCard", &screen, kGridCardSpot.sideways, kGridCardSize, scene_parts::kPanel).layer = -1;
  Box(engine, "ActionCard", &screen, kActionCardSpot.sideways, {300, 560}, scene_parts::kPanel).layer = -1;

  GameObject& grid = engine.CreateObject("EmojiGrid", &screen);
  auto& shop = grid.AddComponent<EmojiSystem>();
  shop.emojiSprites = catalogue.emojis;
  shop.frames = {scene_parts::kOptionFrame, scene_parts::kSelectedFrame, scene_parts::kOwnedBadge};
  auto made = std::make_shared<int>(0);  // copies are made in emoji order: a count names each after its index
  // Each call makes one button, with no parent yet. The count sits behind a shared pointer because
  // a std::function can be copied: all copies then go on with one count instead of each starting
  // at 0. The first call gives "Emoji0" with "Emoji0Picture" and "Emoji0Badge".
  shop.emojiBase = [made](Engine& e) -> GameObject& {
    const std::string name = "Emoji" + std::to_string((*made)++);
    // The badge sits over a corner: 26 out plus half its size is 39 from the centre, 3 past the
    // button's edge at 36 but short of the neighbour's at 44.
    GameObject& button = scene_parts::OptionButton(e, name, nullptr, kEmojiSize,
                                                   {{"Picture", {56, 56}}, {"Badge", {26, 26}, {26, -26}}});
    auto& emoji = button.AddComponent<EmojiButton>();
    auto* press = button.GetComponent<Button>();
    // The handler's EmojiButton sits on the same object as the button that holds the subscription,
    // so the two go together.
    press->Keep(press->onClick.Subscribe([&emoji] { emoji.EmojiSelected(); }));
    return button;
  };
  auto& layout = grid.AddComponent<GridLayout>();
  layout.origin = kGrid.origin;
  layout.spacing = {80, 80};
  layout.columns = kGrid.columns;
  // Five rows show 50 emojis sideways and 40 upright; further ones are reached by scrolling.
  layout.visibleRows = kVisibleRows;
  AddScrolling(engine, &screen, layout);
  auto& scroller = grid.AddComponent<GridScroller>();
  scroller.grid = &layout;
  scroller.viewportCenter = kViewport.center;
  scroller.viewportSize = kViewport.size;

  shop.finalEmojiUI = &Preview(engine, "VictoryPreview", "Victory", &screen, 1040);
  shop.roundEmojiUI = &Preview(engine, "RoundPreview", "Round", &screen, 1180);
  shop.victoryButton =
      &Action(engine, "SetVictory", &screen, 330, "Set as victory", [&shop] { shop.SetVictoryEmoji(); });
  shop.roundButton = &Action(engine, "SetRound", &screen, 394, "Set as round", [&shop] { shop.SetRoundEmoji(); });
  // The 5 is plain label text; no price is handed to the shop here, so the two have to be kept in
  // step by hand.
  shop.buyButton = &Action(engine, "Buy", &screen, 458, "Buy for 5", [&shop] { shop.BuyEmoji(); });

  Picture(engine, "CoinIcon", &screen, {1060, 540}, {44, 44}, art::Of(art::kCoin));
  shop.myCoins = &Label(engine, "ShopCoins", &screen, {1130, 540}, {120, 50}, {}, 36).gameObject();

  shop.shopMessage = &Label(engine, "ShopMessage", &screen, {1110, 500}, {280, 30}, {}, kShopMessageSize);
  shop.shopMessage->color = {1.0f, 0.78f, 0.35f, 1};
  // No handler yet: it needs the InitializeAd, which is added to this same button further down and
  // subscribed there.
  Button& watch = Press(engine, "WatchAd", &screen, {1110, 630}, {260, 56}, "Watch an advert: +5", {});
  auto& nudge = watch.gameObject().AddComponent<Animation>();
  AnimationClip pulse;
  pulse.name = "Nudge";
  pulse.length = 0.6f;
  // Two swells of 12 percent, back at full size at 0.3 and 0.6 s, so the button is left as it was
  // when the clip ends.
  pulse.scale = {
      {0, {1, 1, 1}}, {0.15f, {1.12f, 1.12f, 1}}, {0.3f, {1, 1, 1}}, {0.45f, {1.12f, 1.12f, 1}}, {0.6f, {1, 1, 1}}};
  nudge.clips = {pulse};
  nudge.defaultClip = pulse.name;
  shop.adNudge = &nudge;
  auto& advert = watch.gameObject().AddComponent<InitializeAd>();
  advert.adID = kAdUnit;
  advert.logAd = &Label(engine, "AdMessage", &screen, kAdMessageSpot.sideways, kAdMessageSize, {}, 26);
  advert.coinsText = shop.myCoins->GetComponent<Text>();
  watch.Keep(watch.onClick.Subscribe([&advert] { advert.UserChoseToWatchAd(); }));
  Arrange(engine, arrangement, layout, scroller);
}

}  // namespace qf
