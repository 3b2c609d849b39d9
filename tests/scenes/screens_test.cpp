// The screens around the match: the menu's buttons lead to them and their Back
// buttons lead home; each plays its music and keeps the sound switch.
#include <gtest/gtest.h>

#include <string>

#include "support/scene_driver.h"

namespace qf {
namespace {

struct Screen {
  std::string opener;  // the menu's button
  std::string scene;
};
const Screen kScreens[] = {{"OpenAvatar", "Avatar"}, {"OpenShop", "Shop"}, {"OpenChallenge", "Challenge"}};

TEST(Screens, TheMenuOpensEachAndItsBackButtonReturnsToTheMenu) {
  for (const Screen& s : kScreens) {
    SCOPED_TRACE(s.scene);
    test::SceneDriver game;
    game.Open("Main");
    ASSERT_TRUE(game.Click(s.opener));
    game.Frames(1);
    EXPECT_EQ(game.engine->activeSceneName(), s.scene);
    ASSERT_TRUE(game.Click("Back"));
    game.Frames(1);
    EXPECT_EQ(game.engine->activeSceneName(), "Main");
  }
}

TEST(Screens, EachPlaysItsIntroAndItsSoundSwitchIsTheStoredOne) {
  for (const Screen& s : kScreens) {
    SCOPED_TRACE(s.scene);
    test::SceneDriver game;
    game.Open(s.scene);
    const auto music = game.Lines("music");
    ASSERT_EQ(music.size(), 1u);
    EXPECT_EQ(music[0]["role"], "intro");
    ASSERT_TRUE(game.Click("SoundOff"));
    EXPECT_TRUE(game.engine->audioPaused());
    EXPECT_EQ(game.prefs().GetInt("sound_on", 1), 0);
    EXPECT_TRUE(game.Shown("SoundOn"));

    game.Open(s.scene);  // the stored switch holds on the next visit
    EXPECT_TRUE(game.Shown("SoundOn"));
    EXPECT_FALSE(game.Shown("SoundOff"));
    ASSERT_TRUE(game.Click("SoundOn"));
    EXPECT_FALSE(game.engine->audioPaused());
  }
}

}  // namespace
}  // namespace qf
