// The ways into and out of a game on the real scene "Main", played by the
// input script as the program plays it: the name panel, the pause button and
// the pause panel's way home.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "match/game_controller.h"
#include "menus/pause.h"
#include "menus/play_button.h"
#include "platform/headless/headless_backend.h"
#include "platform/json/json_trace_format.h"
#include "platform/run_loop.h"
#include "scenes/main_scene.h"
#include "scenes/registry.h"
#include "script/script_parser.h"
#include "script/script_runner.h"
#include "support/trace_lines.h"

namespace qf {
namespace {

using Json = nlohmann::json;

struct Command {
  double t;
  std::string command;
  bool ok;
  std::string reason;
};

class ScriptedMain {
 public:
  explicit ScriptedMain(const std::string& script) {
    OpenJsonTrace(engine.trace(), &out);
    RegisterScenes(engine);
    ScriptParse parse = ParseScript(script, "test.qfs");
    EXPECT_TRUE(parse.ok()) << parse.error;
    runner.emplace(engine, std::move(parse.script));
    EXPECT_TRUE(engine.LoadSceneNow(kMainSceneName));
  }
  ~ScriptedMain() { engine.trace().Open(nullptr); }

  void RunUntil(double seconds) {
    HeadlessBackend backend;
    RunLoop(engine, backend, {.until = seconds});
  }

  bool Shown(const std::string& name) const {
    const GameObject* o = engine.FindObject(name);
    return o && o->activeInHierarchy();
  }
  std::vector<Json> Lines(const std::string& kind) const { return test::TraceLines(out.str(), kind); }
  std::vector<Command> Commands() const {
    std::vector<Command> commands;
    for (const Json& j : Lines("script"))
      commands.push_back({j["t"], j["command"], j["ok"], j.value("reason", std::string())});
    return commands;
  }
  // The first run of a command, or one that says it never ran.
  Command CommandOf(const std::string& text) const {
    for (const Command& c : Commands())
      if (c.command == text) return c;
    return {-1, text, false, "never ran"};
  }
  std::vector<std::string> Texts(const std::string& object) const {
    std::vector<std::string> texts;
    for (const Json& j : Lines("text"))
      if (j["object"] == object) texts.push_back(j["text"]);
    return texts;
  }
  // Times of the trace lines of a kind, as the trace gives them.
  std::vector<double> Times(const std::string& kind) const {
    std::vector<double> times;
    for (const Json& j : Lines(kind)) times.push_back(j["t"]);
    return times;
  }
  std::vector<double> TimeScales() const {
    std::vector<double> scales;
    for (const Json& j : Lines("timescale")) scales.push_back(j["value"]);
    return scales;
  }

  std::ostringstream out;  // outlives the engine, which may trace while it goes
  Engine engine{EngineServices{.seed = 1}};
  std::optional<ScriptRunner> runner;
};

// ---- the name panel ---------------------------------------------------------

// The first-run prompt is modal: presses anywhere on the screen, Play and the
// mode buttons included, reach nothing until a name is confirmed, and a blank
// name confirms nothing.
TEST(NamePanel, TakesEveryPressUntilANameIsConfirmed) {
  ScriptedMain s(
      "0.5 tap Play\n"      // outside the prompt's card
      "0.6 tap Rounds30\n"  // beneath it
      "0.7 tap NameConfirm\n"
      "0.9 key Return\n"  // with nothing typed
      "1.5 type NameField Ada\n"
      "1.6 key Return\n"
      "2 tap Rounds30\n"
      "2.1 tap Play\n");
  s.RunUntil(1.4);
  for (const char* taken : {"tap Play", "tap Rounds30", "tap NameConfirm", "key Return"})
    EXPECT_TRUE(s.CommandOf(taken).ok) << taken;  // the presses were made, and the prompt took them
  EXPECT_TRUE(s.Shown("NamePanel"));
  EXPECT_FALSE(s.Shown("TheGame"));
  const PlayButton& play = *s.engine.FindObjectOfType<PlayButton>();
  EXPECT_EQ(play.modeKey, "15rounds");
  EXPECT_EQ(s.engine.prefs().GetString("PlayerName", "<absent>"), "<absent>");

  s.RunUntil(5);
  EXPECT_FALSE(s.Shown("NamePanel"));
  EXPECT_EQ(s.engine.prefs().GetString("PlayerName", "<absent>"), "Ada");
  EXPECT_EQ(s.Texts("Greeting").back(), "Welcome Ada");
  const GameController& controller = *s.engine.FindObjectOfType<GameController>(true);
  EXPECT_EQ(controller.roundsToPlay, 30);
  EXPECT_EQ(controller.keyMode, "30rounds");
  EXPECT_EQ(s.Texts("PlayerNickname"), std::vector<std::string>{"Ada"});
}

// ---- the pause button -------------------------------------------------------

TEST(PauseButton, IsNotOnTheMenuSoTheNextMatchStartsRunning) {
  ScriptedMain s(
      "0.2 key Escape\n"
      "0.3 click Pause\n"
      "0.5 click Play\n");
  s.RunUntil(0.4);
  EXPECT_FALSE(s.Shown("Pause"));
  EXPECT_FALSE(s.Shown("PausePanel"));
  s.RunUntil(5);

  EXPECT_FALSE(s.CommandOf("click Pause").ok);
  EXPECT_EQ(s.TimeScales(), std::vector<double>{1.0});  // the controller's set-up alone
  EXPECT_TRUE(s.Shown("Pause"));
  EXPECT_FALSE(s.Shown("PausePanel"));
  // "Ready?" at 0.5, the first card 4 s after Play.
  ASSERT_EQ(s.Times("card").size(), 1u);
  EXPECT_NEAR(s.Times("card")[0], 4.5, 0.02);
}

TEST(PauseButton, EscapeOnTheTableShowsThePanelAndAgainResumes) {
  ScriptedMain s(
      "0.5 click Play\n"
      "on NewCard*1 +0.3 key Escape\n"
      "on NewCard*1 +5.3 key Escape\n");
  s.RunUntil(4.5 + 1);  // paused in the first pick window
  EXPECT_TRUE(s.Shown("PausePanel"));
  EXPECT_TRUE(s.Shown("Resume"));
  EXPECT_TRUE(s.Shown("PauseHome"));
  EXPECT_FALSE(s.Shown("Pause"));
  EXPECT_TRUE(s.engine.FindObjectOfType<GameController>(true)->pickPhase);

  s.RunUntil(4.5 + 5.3 + 2.5);  // resumed: the window's last 2.2 s and the result
  EXPECT_FALSE(s.Shown("PausePanel"));
  EXPECT_TRUE(s.Shown("Pause"));
  EXPECT_EQ(s.TimeScales(), (std::vector<double>{1.0, 0.0, 1.0}));
  EXPECT_EQ(s.Texts("ScreenText").back().rfind("Point to ", 0), 0u);
}

TEST(PauseButton, TheScreenGoingAwayPausesOnlyAMatchInPlay) {
  ScriptedMain s("0.5 click Play\n");
  s.RunUntil(0.4);
  PauseWhatPlays(s.engine);  // the menu: nothing to pause
  s.RunUntil(5);
  PauseWhatPlays(s.engine);
  PauseWhatPlays(s.engine);  // paused already: it stays so, the panel up
  s.RunUntil(6);
  EXPECT_EQ(s.TimeScales(), (std::vector<double>{1.0, 0.0}));
  EXPECT_TRUE(s.Shown("PausePanel"));
  EXPECT_FALSE(s.Shown("Pause"));
  ASSERT_EQ(s.Times("card").size(), 1u);  // dealt at 4.5 s, and held there
}

// ---- the way home -----------------------------------------------------------

struct LeaveCase {
  const char* name;
  std::string start;  // script lines that start the game and pause it
  friend void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }
};

class PauseHome : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(PauseHome, LeavesForAFreshMenuThatRunsAndStoresNothing) {
  // A named player: a nameless one is asked for a name again on the menu.
  ScriptedMain s("0.2 type NameField Alex\n0.3 click NameConfirm\n" + GetParam().start +
                 "20 click PauseHome\n"
                 "21 click Play\n");
  s.RunUntil(19.9);
  ASSERT_TRUE(s.Shown("PausePanel"));
  ASSERT_EQ(s.engine.timeScale(), 0);
  const std::size_t cardsBefore = s.Lines("card").size();

  s.RunUntil(20.5);  // back on the menu
  EXPECT_TRUE(s.CommandOf("click PauseHome").ok);
  ASSERT_EQ(s.Lines("scene").size(), 2u);
  EXPECT_EQ(s.Lines("scene").back()["name"], kMainSceneName);
  EXPECT_EQ(s.engine.timeScale(), 1);
  EXPECT_TRUE(s.Shown("ModePanel"));
  for (const char* hidden : {"TheGame", "Pause", "PausePanel", "NamePanel"}) EXPECT_FALSE(s.Shown(hidden)) << hidden;
  for (const Json& j : s.Lines("store"))
    EXPECT_TRUE(j["key"] == "FirstTime" || j["key"] == "PlayerName") << "left a game and kept " << j.dump();

  // Play again a second after the reload: a 15-rounds match that deals on time.
  s.RunUntil(20 + 1 + 4.2);
  const GameController* controller = s.engine.FindObjectOfType<GameController>(true);
  EXPECT_EQ(controller->keyMode, "15rounds");
  EXPECT_EQ(controller->dealtCards(), 1);
  EXPECT_EQ(s.Lines("card").size(), cardsBefore + 1);
}

INSTANTIATE_TEST_SUITE_P(From, PauseHome,
                         ::testing::Values(LeaveCase{"PracticeAwaitingAPick",
                                                     "0.5 click Practice\n0.6 click Play\n10 click Pause\n"},
                                           LeaveCase{"AMatchInItsPickWindow",
                                                     "0.5 click Rounds30\n0.6 click Play\n"
                                                     "9.9 key Escape\n"}),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace qf
