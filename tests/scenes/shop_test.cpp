// The emoji shop as a player meets it: owned badges, the balance, the three
// actions and the selected frames.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "content/art.h"
#include "platform/grid_layout.h"
#include "platform/house_ads/house_adverts.h"
#include "platform/input.h"
#include "scenes/scene_parts.h"
#include "support/scene_driver.h"

namespace qf {
namespace {

const Sprite kNormal = scene_parts::kOptionFrame;
const Sprite kSelected = scene_parts::kSelectedFrame;
const Sprite kBadge = scene_parts::kOwnedBadge;

std::string Emoji(int i) { return "Emoji" + std::to_string(i); }

bool OwnedIn(const test::SceneDriver& shop, int i) { return shop.SpriteOf(Emoji(i) + "Badge") == kBadge; }
// The three actions as they stand: set-victory, set-round, buy.
std::string ActionsIn(const test::SceneDriver& shop) {
  auto on = [&](const char* name) { return shop.Interactable(name) ? '1' : '0'; };
  return {on("SetVictory"), on("SetRound"), on("Buy")};
}
// A profile holding `coins` ("MyCoins" absent when none), then the shop.
void OpenShop(test::SceneDriver& shop, std::optional<int> coins) {
  if (coins) shop.prefs().SetInt("MyCoins", *coins);
  shop.Open("Shop");
}

class Shop : public ::testing::Test {
 protected:
  void Open(std::optional<int> coins = std::nullopt) { OpenShop(shop, coins); }
  bool Owned(int i) const { return OwnedIn(shop, i); }
  std::string Actions() const { return ActionsIn(shop); }

  test::SceneDriver shop;
};

// The shop reads the balance as every other reader does: a fresh profile has
// no coins, and the shop says so.
TEST_F(Shop, FreshProfileShowsNoCoinsOwnsTheFirstTwoAndOffersNoAction) {
  Open();
  EXPECT_EQ(shop.TextOf("ShopCoins"), "0");
  EXPECT_EQ(shop.prefs().GetInt("Emoji0"), 1);
  EXPECT_EQ(shop.prefs().GetInt("Emoji1"), 1);
  EXPECT_TRUE(Owned(0));
  EXPECT_TRUE(Owned(1));
  for (int i = 2; i < art::kEmojiCount; ++i) EXPECT_FALSE(Owned(i)) << i;
  EXPECT_EQ(shop.SpriteOf("VictoryPreview"), (Sprite{"emojis", 0}));
  EXPECT_EQ(shop.SpriteOf("RoundPreview"), (Sprite{"emojis", 0}));
  EXPECT_EQ(Actions(), "000");
}

TEST_F(Shop, TheFirstTwoAreOwnedAgainWhateverWasStored) {
  shop.prefs().SetInt("Emoji0", 0);
  shop.prefs().SetInt("Emoji1", 7);
  Open();
  EXPECT_EQ(shop.prefs().GetInt("Emoji0"), 1);
  EXPECT_EQ(shop.prefs().GetInt("Emoji1"), 1);
  EXPECT_TRUE(Owned(1));
}

// The actions are refused while nothing is selected; should a scene leave them
// on, a press still changes nothing.
TEST_F(Shop, ActionsBeforeAnySelectionChangeNothing) {
  Open(20);
  const std::size_t mark = shop.Mark();
  for (const char* action : {"Buy", "SetVictory", "SetRound"}) {
    EXPECT_FALSE(shop.Click(action)) << action;
    shop.Get<Button>(action)->interactable = true;
    EXPECT_TRUE(shop.Click(action)) << action;
  }
  shop.Frames(1);
  EXPECT_EQ(shop.StoreWrites(mark), 0);
  EXPECT_TRUE(shop.Texts("ShopCoins", mark).empty());
  EXPECT_EQ(shop.prefs().GetInt("MyCoins"), 20);
}

struct PurchaseCase {
  std::optional<int> stored;
  bool bought;
  std::string label;  // the balance shown after the press
};

// A refused purchase says why and points at the advert; a paid one clears the message.
TEST(ShopPurchase, NeedsFiveCoinsReadWithDefaultZero) {
  const PurchaseCase cases[] = {
      {std::nullopt, false, "0"}, {0, false, "0"}, {4, false, "4"}, {5, true, "0"}, {12, true, "7"}};
  for (const PurchaseCase& c : cases) {
    SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "absent");
    test::SceneDriver shop;
    OpenShop(shop, c.stored);
    ASSERT_TRUE(shop.Click(Emoji(7)));
    EXPECT_EQ(ActionsIn(shop), "001");
    const std::size_t mark = shop.Mark();
    ASSERT_TRUE(shop.Click("Buy"));
    EXPECT_EQ(shop.TextOf("ShopCoins"), c.label);
    EXPECT_EQ(shop.TextOf("ShopMessage"), c.bought ? "" : "Not enough coins");
    const auto nudges = shop.Lines("anim", mark);
    EXPECT_EQ(nudges.size(), c.bought ? 0u : 1u);
    if (!nudges.empty()) {
      EXPECT_EQ(nudges[0]["object"], "WatchAd");
    }
    EXPECT_EQ(shop.prefs().GetInt("Emoji7"), c.bought ? 1 : 0);
    EXPECT_EQ(OwnedIn(shop, 7), c.bought);
    EXPECT_EQ(ActionsIn(shop), c.bought ? "110" : "001");
    // A refused purchase writes nothing, not even the balance it read.
    EXPECT_EQ(shop.prefs().GetInt("MyCoins", -1), c.bought ? std::stoi(c.label) : c.stored.value_or(-1));
  }
}

TEST_F(Shop, SelectingMovesTheFrameAndOffersWhatFitsOwnership) {
  Open();
  ASSERT_TRUE(shop.Click(Emoji(1)));
  EXPECT_EQ(shop.SpriteOf(Emoji(1)), kSelected);
  EXPECT_EQ(Actions(), "110");
  ASSERT_TRUE(shop.Click(Emoji(40)));
  EXPECT_EQ(shop.SpriteOf(Emoji(1)), kNormal);
  EXPECT_EQ(shop.SpriteOf(Emoji(40)), kSelected);
  EXPECT_EQ(Actions(), "001");
}

TEST_F(Shop, ABoughtEmojiIsOfferedAsOwnedWhenSelectedAgain) {
  Open(5);
  ASSERT_TRUE(shop.Click(Emoji(3)));
  ASSERT_TRUE(shop.Click("Buy"));
  ASSERT_TRUE(shop.Click(Emoji(4)));
  EXPECT_EQ(Actions(), "001");
  ASSERT_TRUE(shop.Click(Emoji(3)));
  EXPECT_EQ(Actions(), "110");

  shop.Open("Shop");  // and on the next visit, from the store
  EXPECT_TRUE(Owned(3));
  ASSERT_TRUE(shop.Click(Emoji(3)));
  EXPECT_EQ(Actions(), "110");
}

TEST_F(Shop, SettingTheRoundEmojiLeavesTheVictoryEmoji) {
  Open();
  ASSERT_TRUE(shop.Click(Emoji(1)));
  ASSERT_TRUE(shop.Click("SetRound"));
  EXPECT_EQ(shop.prefs().GetInt("RoundEmoji"), 1);
  EXPECT_EQ(shop.SpriteOf("RoundPreview"), (Sprite{"emojis", 1}));
  EXPECT_EQ(shop.SpriteOf("VictoryPreview"), (Sprite{"emojis", 0}));
  EXPECT_EQ(shop.prefs().GetInt("FinalEmoji", -1), -1);

  ASSERT_TRUE(shop.Click(Emoji(0)));
  ASSERT_TRUE(shop.Click("SetVictory"));
  EXPECT_EQ(shop.prefs().GetInt("FinalEmoji", -1), 0);
  EXPECT_EQ(shop.SpriteOf("RoundPreview"), (Sprite{"emojis", 1}));
}

TEST_F(Shop, StoredEmojisOutsideTheListPreviewEntryZero) {
  shop.prefs().SetInt("RoundEmoji", art::kEmojiCount);
  shop.prefs().SetInt("FinalEmoji", -3);
  Open();
  EXPECT_EQ(shop.SpriteOf("RoundPreview"), (Sprite{"emojis", 0}));
  EXPECT_EQ(shop.SpriteOf("VictoryPreview"), (Sprite{"emojis", 0}));
}

TEST_F(Shop, TheGridScrollsByRowsWithinItsRows) {
  Open();
  auto center = [&](int i) { return shop.Get<Button>(Emoji(i))->center; };
  const Vec2 top = center(0);
  const int last = art::kEmojiCount - 1;
  EXPECT_TRUE(shop.Shown(Emoji(49)));
  EXPECT_FALSE(shop.Shown(Emoji(50)));
  ASSERT_TRUE(shop.Click("ScrollUp"));  // already at the top: nothing moves
  EXPECT_EQ(center(0), top);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(shop.Click("ScrollDown"));
  EXPECT_FALSE(shop.Shown(Emoji(29)));
  EXPECT_TRUE(shop.Shown(Emoji(30)));
  EXPECT_TRUE(shop.Shown(Emoji(last)));
  EXPECT_EQ(center(30).y, top.y);  // the row moved up, with its pictures
  EXPECT_EQ(shop.Get<Image>(Emoji(30) + "Picture")->center.y, top.y);
  ASSERT_TRUE(shop.Click("ScrollDown"));  // no further rows: nothing moves
  EXPECT_EQ(center(30).y, top.y);
  // A button scrolled back into view works as before.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(shop.Click("ScrollUp"));
  EXPECT_EQ(center(0), top);
  ASSERT_TRUE(shop.Click(Emoji(0)));
  EXPECT_EQ(Actions(), "110");
}

TEST_F(Shop, TheWheelOverTheGridADragAndTheKeysScrollIt) {
  Open();
  Input& input = shop.engine->input();
  const auto* grid = shop.Get<GridLayout>("EmojiGrid");
  ASSERT_NE(grid, nullptr);
  const Vec2 overGrid = shop.engine->CanvasToScreen({450, 330});
  auto after = [&](const std::function<void()>& act) {
    act();
    shop.Frames(1);
    return grid->firstRow();
  };
  EXPECT_EQ(after([&] {
              input.pointer = shop.engine->CanvasToScreen({1110, 600});
              input.Wheel(-1);
            }),
            0);
  EXPECT_EQ(after([&] {
              input.pointer = overGrid;
              input.Wheel(-1);
            }),
            1);
  EXPECT_EQ(after([&] { input.Wheel(2); }), 0);
  EXPECT_EQ(after([&] { input.PressKey(KeyCode::End); }), 3);
  EXPECT_EQ(after([&] { input.PressKey(KeyCode::Up); }), 2);
  EXPECT_EQ(after([&] { input.PressKey(KeyCode::Home); }), 0);
  EXPECT_EQ(after([&] { input.PressKey(KeyCode::Down); }), 1);
  // Dragged up by two rows and a bit, then let go: two rows on.
  EXPECT_EQ(after([&] { input.PressAt(overGrid); }), 1);
  EXPECT_EQ(after([&] { input.pointer = overGrid - Vec2{0, 100}; }), 2);
  EXPECT_EQ(after([&] { input.pointer = overGrid - Vec2{0, 200}; }), 3);
  EXPECT_EQ(after([&] { input.ReleaseAt(overGrid - Vec2{0, 200}); }), 3);
  EXPECT_EQ(after([&] { input.pointer = overGrid; }), 3);  // no longer held: no drag
}

// The advert's panel covers the shop: what the player does over it moves
// nothing beneath, and once it is closed the grid scrolls again.
TEST(ShopUnderTheAdvert, NoKeyWheelOrDragReachesTheGrid) {
  test::SceneDriver shop(EngineServices{.seed = 1, .adverts = std::make_unique<HouseAdverts>(HouseAdSettings{})});
  shop.Open("Shop");
  shop.Run(1.0);
  ASSERT_TRUE(shop.Click("WatchAd"));
  shop.Frames(1);
  ASSERT_TRUE(shop.Shown("AdPanel"));
  Input& input = shop.engine->input();
  const auto* grid = shop.Get<GridLayout>("EmojiGrid");
  const Vec2 overGrid = shop.engine->CanvasToScreen({450, 330});
  const std::function<void()> acts[] = {
      [&] { input.PressKey(KeyCode::End); },
      [&] { input.PressKey(KeyCode::Down); },
      [&] {
        input.pointer = overGrid;
        input.Wheel(-1);
      },
      [&] { input.PressAt(overGrid); },
      [&] {
        input.pointer = overGrid - Vec2{0, 200};
      },
      [&] {
        input.ReleaseAt(overGrid - Vec2{0, 200});
      },
  };
  for (std::size_t i = 0; i < std::size(acts); ++i) {
    SCOPED_TRACE(i);
    acts[i]();
    shop.Frames(1);
    EXPECT_EQ(grid->firstRow(), 0);
  }
  ASSERT_TRUE(shop.Click("AdClose"));
  shop.Frames(1);
  input.PressKey(KeyCode::End);
  shop.Frames(1);
  EXPECT_EQ(grid->firstRow(), 3);
}

}  // namespace
}  // namespace qf
