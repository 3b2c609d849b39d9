// The two advert buttons as a player meets them, for each outcome the house
// advert can give: the button, the message, the balance and the music.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/house_ads/house_adverts.h"
#include "profile/ad_initializator.h"
#include "support/scene_driver.h"

namespace qf {
namespace {

EngineServices With(AdFill fill) {
  return EngineServices{.seed = 1, .adverts = std::make_unique<HouseAdverts>(HouseAdSettings{.fill = fill})};
}

// ---- the shop's button ----------------------------------------------------------

struct ShopCase {
  const char* situation;
  AdFill fill;
  double pressAfter;              // seconds after the shop opens
  std::optional<double> closeAt;  // seconds after the press; none: never shown
  bool buttonOn;
  std::string message;
  int coins;                 // stored after it all; -1: never written
  std::vector<float> music;  // the music's levels from the press on
};

constexpr float kSceneLevel = 0.6f;  // the music source's level as the scenes set it

TEST(ShopAdvert, EachSituationLeavesItsButtonMessageBalanceAndMusic) {
  const ShopCase cases[] = {
      {"watched to the end", AdFill::Fill, 1.0, 5.5, false, "Come Back Later for more coins", 5, {0, kSceneLevel}},
      {"closed early", AdFill::Fill, 1.0, 2.0, true, "", -1, {0, kSceneLevel}},
      {"pressed before it loaded", AdFill::Fill, 0.5, std::nullopt, false, "Something was wrong, try later", -1, {}},
      {"no advert to load", AdFill::NoFill, 2.0, std::nullopt, false, "Something was wrong, try later", -1, {}},
      {"showing failed", AdFill::FailShow, 2.0, std::nullopt, true, "", -1, {0, kSceneLevel}},
  };
  for (const ShopCase& c : cases) {
    SCOPED_TRACE(c.situation);
    test::SceneDriver shop(With(c.fill));
    shop.Open("Shop");
    shop.Run(c.pressAfter);
    const std::size_t mark = shop.Mark();
    ASSERT_TRUE(shop.Click("WatchAd"));
    shop.Frames(1);
    EXPECT_EQ(shop.Shown("AdPanel"), c.closeAt.has_value());
    if (c.closeAt) {
      shop.Run(*c.closeAt);
      ASSERT_TRUE(shop.Click("AdClose"));
    }
    shop.Run(6.0);  // anything still to come, the late load included
    EXPECT_EQ(shop.Interactable("WatchAd"), c.buttonOn);
    EXPECT_EQ(shop.TextOf("AdMessage"), c.message);
    EXPECT_EQ(shop.prefs().GetInt("MyCoins", -1), c.coins);
    EXPECT_EQ(shop.Volumes(mark), c.music);
    const std::vector<std::string> shown =
        c.coins >= 0 ? std::vector<std::string>{std::to_string(c.coins)} : std::vector<std::string>{};
    EXPECT_EQ(shop.Texts("ShopCoins", mark), shown);
  }
}

TEST(ShopAdvert, OneRewardAddsFiveToTheStoredBalance) {
  test::SceneDriver shop(With(AdFill::Fill));
  shop.prefs().SetInt("MyCoins", 12);
  shop.Open("Shop");
  shop.Run(1.0);
  ASSERT_TRUE(shop.Click("WatchAd"));
  shop.Run(5.5);
  EXPECT_EQ(shop.prefs().GetInt("MyCoins"), 17);
  EXPECT_EQ(shop.TextOf("ShopCoins"), "17");
}

// ---- the menu's button -------------------------------------------------------------

struct MenuCase {
  const char* situation;
  AdFill fill;
  bool onWhenLoaded;  // after the load has answered
  bool press;         // pressed then, and left to run
  bool onAfter;
  std::string message;
  int coins;
};

TEST(MenuAdvert, EachSituationLeavesItsButtonMessageAndBalance) {
  const MenuCase cases[] = {
      {"loading failed", AdFill::NoFill, false, false, false, "Come back tomorrow for more coins.", -1},
      {"showing failed", AdFill::FailShow, true, true, true, "Something went wrong, come back later.", -1},
      {"watched and closed", AdFill::Fill, true, true, false, "Come back later for more coins.", 5},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.situation);
    test::SceneDriver menu(With(c.fill));
    menu.Open("Main");
    EXPECT_FALSE(menu.Interactable("MenuWatchAd"));  // off until an advert has loaded
    EXPECT_EQ(menu.TextOf("MenuCoins"), "0");
    menu.Run(1.0);
    EXPECT_EQ(menu.Interactable("MenuWatchAd"), c.onWhenLoaded);
    const std::size_t mark = menu.Mark();
    if (c.press) {
      ASSERT_TRUE(menu.Click("MenuWatchAd"));
      menu.Run(5.5);
      if (menu.Shown("AdPanel")) {
        ASSERT_TRUE(menu.Click("AdClose"));
      }
      menu.Frames(2);
    }
    EXPECT_EQ(menu.Interactable("MenuWatchAd"), c.onAfter);
    EXPECT_EQ(menu.TextOf("MenuAdMessage"), c.message);
    EXPECT_EQ(menu.prefs().GetInt("MyCoins", -1), c.coins);
    if (c.coins > 0) {
      EXPECT_EQ(menu.TextOf("MenuCoins"), std::to_string(c.coins));
      EXPECT_EQ(menu.Volumes(mark), (std::vector<float>{0, kSceneLevel}));
    }
  }
}

TEST(MenuAdvert, CountsDownInRealTimeWhileTheGameIsPaused) {
  test::SceneDriver menu(With(AdFill::Fill));
  menu.Open("Main");
  menu.engine->SetTimeScale(0);
  menu.Run(1.0);
  ASSERT_TRUE(menu.Click("MenuWatchAd"));
  menu.Run(5.5);
  EXPECT_EQ(menu.prefs().GetInt("MyCoins"), 5);
}

TEST(MenuAdvert, EveryRewardNotificationAddsFive) {
  test::SceneDriver menu;
  menu.Open("Main");
  auto* handler = menu.Get<AdInitializator>("MenuAdvert");
  ASSERT_NE(handler, nullptr);
  for (int i = 0; i < 3; ++i) handler->OnUserEarnedReward();
  EXPECT_EQ(menu.prefs().GetInt("MyCoins"), 15);
  EXPECT_EQ(menu.Texts("MenuCoins"), (std::vector<std::string>{"0", "5", "10", "15"}));
}

}  // namespace
}  // namespace qf
