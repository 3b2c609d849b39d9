/*
 * Builds the emoji shop: a scrolling grid of emoji buttons, a column of previews and actions, and
 * an advert button that also carries its own component. EmojiSystem is the hub: it is given the
 * sprites, frames, button factory, previews, labels and nudge animation, and the presses call back
 * into it. The catalogue must be created first, because its emoji list is read while the scene is
 * being built. The shop and the advert share a single coin label.
 */
#include "scenes/shop_scene.h"

#include <functional>
#include <memory>

#include "content/art.h"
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

// The three actions stand 64 apart and are 52 high, which leaves gaps of 12. They start disabled,
// so something else must enable them once an emoji is chosen.
Button& Action(Engine& e, const char* name, GameObject* parent, float y, const char* label, std::function<void()> act) {
  Button& b = Press(e, name, parent, {1110, y}, {260, 52}, label, std::move(act));
  b.interactable = false;  // nothing is selected yet
  return b;
}

// Returns the picture's object, not the title's; the picture has no sprite until one is set.
GameObject& Preview(Engine& e, const char* name, const char* title, GameObject* parent, float x) {
  Label(e, std::string(name) + "Title", parent, {x, 150}, {130, 30}, title, 22);
  return Picture(e, name, parent, {x, 220}, {96, 96}).gameObject();
}

// The handlers keep a reference to the layout, so the grid must live as long as these buttons. The
// buttons start at x 860, where the scroller's viewport ends.
void AddScrolling(Engine& e, GameObject* parent, GridLayout& grid) {
  Press(e, "ScrollUp", parent, {890, 240}, {60, 60}, "\xE2\x96\xB2", [&grid] { grid.ScrollBy(-1); });
  Press(e, "ScrollDown", parent, {890, 480}, {60, 60}, "\xE2\x96\xBC", [&grid] { grid.ScrollBy(1); });
}

}  // namespace

void BuildShopScene(Engine& engine) {
  scene_parts::AddCatalogue(engine);
  scene_parts::AddSound(engine);
  scene_parts::AddScreenCamera(engine);
  // Dereferenced without a test: AddCatalogue above has just created the object.
  const auto& catalogue = *engine.FindObjectOfType<ResourceStorage>(true);

  GameObject& screen = engine.CreateObject("ShopScreen");
  Label(engine, "Title", &screen, {640, 50}, {600, 64}, "Emoji shop", 48).bold = true;
  scene_parts::SceneButton(engine, "Back", &screen, {80, 40}, {120, 52}, "Back", kMainSceneName);
  scene_parts::AddSoundSwitch(engine, &screen, {1220, 40});
  Box(engine, "GridCard", &screen, {470, 350}, {880, 440}, scene_parts::kPanel).layer = -1;
  Box(engine, "ActionCard", &screen, {1110, 400}, {300, 560}, scene_parts::kPanel).layer = -1;

  GameObject& grid = engine.CreateObject("EmojiGrid", &screen);
  auto& shop = grid.AddComponent<EmojiSystem>();
  shop.emojiSprites = catalogue.emojis;
  shop.frames = {scene_parts::kOptionFrame, scene_parts::kSelectedFrame, scene_parts::kOwnedBadge};
  // Shared through a pointer, so copies of the factory go on with one count and do not each
  // restart at 0. The count is not reset: a second run over the list after "Emoji29" would begin
  // at "Emoji30".
  auto made = std::make_shared<int>(0);  // copies are made in emoji order: a count names each after its index
  shop.emojiBase = [made](Engine& e) -> GameObject& {
    const std::string name = "Emoji" + std::to_string((*made)++);
    // The badge overhangs the upper right corner a little: centred 26 out and 13 to its edge, it
    // reaches 39, while the frame ends at 36.
    GameObject& button = scene_parts::OptionButton(e, name, nullptr, kEmojiSize,
                                                   {{"Picture", {56, 56}}, {"Badge", {26, 26}, {26, -26}}});
    auto& emoji = button.AddComponent<EmojiButton>();
    // Not null, as OptionButton puts a Button on the object it returns.
    auto* press = button.GetComponent<Button>();
    press->Keep(press->onClick.Subscribe([&emoji] { emoji.EmojiSelected(); }));
    return button;
  };
  auto& layout = grid.AddComponent<GridLayout>();
  // Steps of 80 leave 8 between buttons of 72. With ten columns and five visible rows, centres run
  // from x 90 to 810 and y 190 to 510, so their middle is {450, 350}, the viewport centre set
  // below. Change spacing, counts and viewport together.
  layout.origin = {90, 190};
  layout.spacing = {80, 80};
  layout.columns = kColumns;
  layout.visibleRows = kVisibleRows;
  AddScrolling(engine, &screen, layout);
  auto& scroller = grid.AddComponent<GridScroller>();
  scroller.grid = &layout;
  scroller.viewportCenter = {450, 350};
  scroller.viewportSize = {820, 400};

  shop.finalEmojiUI = &Preview(engine, "VictoryPreview", "Victory", &screen, 1040);
  shop.roundEmojiUI = &Preview(engine, "RoundPreview", "Round", &screen, 1180);
  shop.victoryButton =
      &Action(engine, "SetVictory", &screen, 330, "Set as victory", [&shop] { shop.SetVictoryEmoji(); });
  shop.roundButton = &Action(engine, "SetRound", &screen, 394, "Set as round", [&shop] { shop.SetRoundEmoji(); });
  // The 5 is label text; no price is passed to the shop here, so the two must be kept in step by
  // hand. The same holds for the "+5" on the advert button.
  shop.buyButton = &Action(engine, "Buy", &screen, 458, "Buy for 5", [&shop] { shop.BuyEmoji(); });

  Picture(engine, "CoinIcon", &screen, {1060, 540}, {44, 44}, art::Of(art::kCoin));
  shop.myCoins = &Label(engine, "ShopCoins", &screen, {1130, 540}, {120, 50}, {}, 36).gameObject();

  shop.shopMessage = &Label(engine, "ShopMessage", &screen, {1110, 500}, {280, 30}, {}, 20);
  shop.shopMessage->color = {1.0f, 0.78f, 0.35f, 1};
  // Made without a handler, because the component that answers the press is added to this same
  // button further down and subscribed last.
  Button& watch = Press(engine, "WatchAd", &screen, {1110, 630}, {260, 56}, "Watch an advert: +5", {});
  auto& nudge = watch.gameObject().AddComponent<Animation>();
  AnimationClip pulse;
  pulse.name = "Nudge";
  pulse.length = 0.6f;
  // Two swells of 12 percent, peaking at 0.15 and 0.45. The last key returns to full size at 0.6,
  // the clip's length, so the button is not left enlarged.
  pulse.scale = {
      {0, {1, 1, 1}}, {0.15f, {1.12f, 1.12f, 1}}, {0.3f, {1, 1, 1}}, {0.45f, {1.12f, 1.12f, 1}}, {0.6f, {1, 1, 1}}};
  nudge.clips = {pulse};
  // The default is matched by name, so it is taken from the clip and not typed again.
  nudge.defaultClip = pulse.name;
  shop.adNudge = &nudge;
  auto& advert = watch.gameObject().AddComponent<InitializeAd>();
  advert.adID = kAdUnit;
  advert.logAd = &Label(engine, "AdMessage", &screen, {490, 640}, {880, 40}, {}, 26);
  // The label whose object the shop holds as myCoins, so myCoins must be set before this line.
  advert.coinsText = shop.myCoins->GetComponent<Text>();
  watch.Keep(watch.onClick.Subscribe([&advert] { advert.UserChoseToWatchAd(); }));
}

}  // namespace qf
