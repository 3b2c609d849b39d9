// The game's own advert provider: when each notification arrives, the panel's
// countdown in real time, and adverts or panels that go early.
#include "platform/house_ads/house_adverts.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {
namespace {

constexpr double kFrame = 1.0 / 60;

struct Heard {
  int loaded = 0, failedToLoad = 0, opening = 0, failedToShow = 0, reward = 0, closed = 0;
};

class HouseAdvertsTest : public ::testing::Test {
 protected:
  void Make(AdFill fill) { MakeWith(std::make_unique<HouseAdverts>(HouseAdSettings{.fill = fill})); }
  // A null service: the engine's own default.
  void MakeWith(std::unique_ptr<AdvertService> service) {
    engine = std::make_unique<Engine>(EngineServices{.adverts = std::move(service)});
    engine->RegisterScene("Empty", [](Engine&) {});
    engine->LoadSceneNow("Empty");
    ad = engine->adverts().CreateRewardedAd("unit");
    ad->OnAdLoaded.Subscribe([this] { ++heard.loaded; });
    ad->OnAdFailedToLoad.Subscribe([this] { ++heard.failedToLoad; });
    ad->OnAdOpening.Subscribe([this] { ++heard.opening; });
    ad->OnAdFailedToShow.Subscribe([this] { ++heard.failedToShow; });
    ad->OnUserEarnedReward.Subscribe([this](const AdReward&) { ++heard.reward; });
    ad->OnAdClosed.Subscribe([this] { ++heard.closed; });
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->Frame(kFrame);
  }
  void Run(double seconds) { Frames(static_cast<int>(seconds * 60 + 0.5)); }
  GameObject* Panel() const { return engine->FindObject("AdPanel"); }
  std::string Countdown() const { return engine->FindObject("AdCountdown")->GetComponent<Text>()->text(); }
  bool Close() { return engine->FindObject("AdClose")->GetComponent<Button>()->Press(); }
  // Loaded and shown, with the opening heard.
  void Shown() {
    ad->LoadAd(AdRequest{});
    Run(1.0);
    ASSERT_TRUE(ad->IsLoaded());
    ad->Show();
    Frames(1);
    ASSERT_NE(Panel(), nullptr);
  }

  std::unique_ptr<Engine> engine;
  std::unique_ptr<RewardedAd> ad;  // goes before the engine
  Heard heard;
};

TEST_F(HouseAdvertsTest, AFilledAdvertLoadsOneSecondAfterItsRequestAndPaysAfterFiveSecondsOfRealTime) {
  Make(AdFill::Fill);
  ad->LoadAd(AdRequest{});
  Run(59.0 / 60);
  EXPECT_FALSE(ad->IsLoaded());
  EXPECT_EQ(heard.loaded, 0);
  Frames(1);
  EXPECT_TRUE(ad->IsLoaded());
  EXPECT_EQ(heard.loaded, 1);

  ad->Show();
  ASSERT_NE(Panel(), nullptr);
  EXPECT_EQ(heard.opening, 0);  // notifications come on the next pass of the loop, not inside Show
  Frames(1);
  EXPECT_EQ(heard.opening, 1);
  EXPECT_FALSE(ad->IsLoaded());  // a shown advert is used up

  engine->SetTimeScale(0);  // the countdown runs on while the game is paused
  Run(4.0);
  EXPECT_EQ(Countdown(), "Reward in 1");
  EXPECT_EQ(heard.reward, 0);
  Run(1.0);
  EXPECT_EQ(heard.reward, 1);
  EXPECT_EQ(Countdown(), "Reward earned");
  EXPECT_EQ(heard.closed, 0);  // it stays until closed

  ASSERT_TRUE(Close());
  Frames(1);
  EXPECT_EQ(heard.closed, 1);
  EXPECT_EQ(Panel(), nullptr);
  Run(6.0);
  EXPECT_EQ(heard.reward, 1);
  EXPECT_EQ(heard.closed, 1);

  ad->LoadAd(AdRequest{});  // a closed advert loads again
  Run(1.0);
  EXPECT_EQ(heard.loaded, 2);
}

// Pressed where they are drawn: the panel takes every press but its close button's.
TEST_F(HouseAdvertsTest, ThePanelKeepsPressesFromTheScreenBeneathAndClosedEarlyPaysNothing) {
  Make(AdFill::Fill);
  Button& beneath = engine->CreateObject("Beneath").AddComponent<Button>();
  beneath.center = {640, 360};
  beneath.size = {1280, 720};
  int pressed = 0;
  beneath.onClick.Subscribe([&] { ++pressed; });
  Shown();
  Run(2.0);
  engine->input().PressAt(engine->CanvasToScreen({640, 360}));
  Frames(1);
  EXPECT_EQ(pressed, 0);
  const Vec2 close = engine->FindObject("AdClose")->GetComponent<Button>()->center;
  engine->input().PressAt(engine->CanvasToScreen(close));
  Frames(1);
  EXPECT_EQ(pressed, 0);
  EXPECT_EQ(Panel(), nullptr);
  Run(5.0);
  EXPECT_EQ(heard.closed, 1);
  EXPECT_EQ(heard.reward, 0);
}

TEST_F(HouseAdvertsTest, NoFillFailsEveryLoadAndFailShowRefusesEveryShow) {
  Make(AdFill::NoFill);
  ad->LoadAd(AdRequest{});
  Run(1.0);
  EXPECT_EQ(heard.failedToLoad, 1);
  EXPECT_FALSE(ad->IsLoaded());
  ad->Show();
  Frames(1);
  EXPECT_EQ(heard.failedToShow, 1);
  EXPECT_EQ(Panel(), nullptr);

  heard = {};
  Make(AdFill::FailShow);
  ad->LoadAd(AdRequest{});
  Run(1.0);
  EXPECT_EQ(heard.loaded, 1);
  ad->Show();
  Frames(1);
  EXPECT_EQ(heard.failedToShow, 1);
  EXPECT_EQ(heard.opening, 0);
  EXPECT_EQ(Panel(), nullptr);
}

TEST_F(HouseAdvertsTest, AnAdvertThatGoesWhileLoadingOrShowingIsNotCalledBack) {
  Make(AdFill::Fill);
  ad->LoadAd(AdRequest{});
  ad.reset();
  Run(1.5);  // its load comes due with nobody to tell

  Make(AdFill::Fill);
  Shown();
  ad.reset();
  Run(5.5);  // the reward comes due
  ASSERT_TRUE(Close());
  Frames(1);
  EXPECT_EQ(Panel(), nullptr);
}

TEST_F(HouseAdvertsTest, APanelThatGoesWithItsSceneClosesTheAdvert) {
  Make(AdFill::Fill);
  Shown();
  ASSERT_TRUE(engine->LoadSceneNow("Empty"));
  Frames(1);
  EXPECT_EQ(heard.closed, 1);
  EXPECT_EQ(heard.reward, 0);
}

TEST(AdFillNames, AreTheCommandLineWords) {
  EXPECT_EQ(AdFillFromName("fill"), AdFill::Fill);
  EXPECT_EQ(AdFillFromName("no-fill"), AdFill::NoFill);
  EXPECT_EQ(AdFillFromName("fail-show"), AdFill::FailShow);
  EXPECT_EQ(AdFillFromName("Fill"), std::nullopt);
}

TEST_F(HouseAdvertsTest, WithoutAServiceEveryAdvertFailsInTheNextPollAndNeverShows) {
  MakeWith(nullptr);
  bool initialized = false;
  engine->adverts().Initialize([&] { initialized = true; });
  ad->LoadAd(AdRequest{});
  ad->Show();
  EXPECT_FALSE(initialized);  // never inside the call
  EXPECT_EQ(heard.failedToLoad + heard.failedToShow, 0);
  Frames(1);
  EXPECT_TRUE(initialized);
  EXPECT_FALSE(ad->IsLoaded());
  EXPECT_EQ(heard.failedToLoad, 1);
  EXPECT_EQ(heard.failedToShow, 1);
  EXPECT_EQ(heard.loaded + heard.opening + heard.reward + heard.closed, 0);
  EXPECT_EQ(Panel(), nullptr);
  ad->LoadAd(AdRequest{});
  ad.reset();  // gone before its note
  Frames(1);
  EXPECT_EQ(heard.failedToLoad, 1);
}

}  // namespace
}  // namespace qf
