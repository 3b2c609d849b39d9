// Two players who script their way from the menu into a duel and answer
// every card, as the end-to-end test's programs do, on the in-process hub.
#include <gtest/gtest.h>

#include <optional>

#include "duel_fixture.h"
#include "scenes/main_scene.h"
#include "script/script_parser.h"
#include "script/script_runner.h"

namespace qf::test {
namespace {

std::string Lines(double start, double reaction) {
  return std::to_string(start) + " click Duel\n" + std::to_string(start + 0.5) + " click Play\n" + "on NewCard +" +
         std::to_string(reaction) + " tap-answer\n" + "on IsGameOver*1 +3 quit\n";
}

TEST(ScriptedDuel, FromTheMenuToTheEndOfTenRounds) {
  RoomHub hub;
  hub.SetDelay(0.03);
  DuelPeer ann(hub, "", 1), bob(hub, "", 2);
  Script annLines = ParseScript(Lines(0.5, 0.6), "ann").script;
  // The program refuses a script whose events no controller raises: the duel's are known.
  EXPECT_EQ(CheckTriggerNames(annLines, ControllerEventNames(), ann.engine->SceneNames()), "");
  std::optional<ScriptRunner> annScript, bobScript;
  annScript.emplace(*ann.engine, std::move(annLines));
  bobScript.emplace(*bob.engine, ParseScript(Lines(2.0, 0.9), "bob").script);
  ann.engine->LoadSceneNow(kMainSceneName);
  bob.engine->LoadSceneNow(kMainSceneName);
  for (int i = 0; i < 120 * 60 && !(ann.engine->quitRequested() && bob.engine->quitRequested()); ++i) {
    if (!ann.engine->quitRequested()) ann.Frame();
    if (!bob.engine->quitRequested()) bob.Frame();
  }
  ASSERT_TRUE(ann.engine->quitRequested() && bob.engine->quitRequested());

  for (DuelPeer* p : {&ann, &bob}) {
    SCOPED_TRACE(p == &ann ? "Ann" : "Bob");
    for (const Json& j : p->Lines("script")) EXPECT_TRUE(j["ok"].get<bool>()) << j.dump();
    const auto screen = p->Texts("ScreenText");
    ASSERT_FALSE(screen.empty());
    EXPECT_TRUE(screen.back() == "Tie!" || screen.back().ends_with(" is the Champion!")) << screen.back();
    int rounds = 0;
    for (const std::string& t : screen) rounds += t.rfind("Point to ", 0) == 0 || t == "No points";
    EXPECT_EQ(rounds, 10);
    EXPECT_EQ(p->Calls("in", "StartDraw"), rounds);
    EXPECT_EQ(p->Calls("in", "DealCard"), rounds);
    EXPECT_EQ(p->Calls("in", "TheGameIsOver"), 1);
    EXPECT_EQ(p->Stores("MyCoins").size(), 1u);
    EXPECT_EQ(p->Texts("LobbyLog").back().ends_with("Player is Joined"), true);
  }
}

}  // namespace
}  // namespace qf::test
