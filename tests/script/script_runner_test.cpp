// The script runner on the demo scene: when commands run, what they do, and
// how refusals are traced.
#include "script/script_runner.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "match/figures.h"
#include "match/game_controller.h"
#include "platform/headless/headless_backend.h"
#include "platform/json/json_trace_format.h"
#include "platform/physics.h"
#include "platform/run_loop.h"
#include "platform/ui.h"
#include "scenes/demo_scene.h"
#include "scenes/demo_tap_reporter.h"
#include "script/script_parser.h"
#include "support/trace_lines.h"

namespace qf {
namespace {

using Json = nlohmann::json;

struct ScriptLine {
  std::int64_t frame;
  std::string command;
  bool ok;
  std::string reason;
};

// A scene run by a script, from which the tests read back what happened. The constructor wires
// trace, scene and runner to one engine, RunUntil drives it, and the readers below take their
// answers from the trace text, or for FieldText from the live scene. out is declared before engine
// and runner after it, so the runner is destroyed first and the stream the trace writes to last.
struct ScriptedScene {
  std::ostringstream out;
  Engine engine;
  std::optional<ScriptRunner> runner;

  explicit ScriptedScene(const std::string& script, FigureBoardLookup board = FindMatchBoard,
                         const std::string& scene = kDemoSceneName, SceneBuilder build = BuildDemoScene) {
    OpenJsonTrace(engine.trace(), &out);
    engine.RegisterScene(scene, std::move(build));
    ScriptParse parse = ParseScript(script, "test.qfs");
    // EXPECT rather than ASSERT: gtest's ASSERT returns from the function, which a constructor
    // does not allow.
    EXPECT_TRUE(parse.ok()) << parse.error;
    // The runner has to exist before the scene loads, or an "on scene:Demo" line would miss this
    // first load.
    runner.emplace(engine, std::move(parse.script), std::move(board));
    EXPECT_TRUE(engine.LoadSceneNow(scene));
  }
  std::int64_t RunUntil(double seconds) {
    HeadlessBackend backend;
    return RunLoop(engine, backend, {.until = seconds});
  }

  std::vector<Json> Lines(const std::string& kind) const { return test::TraceLines(out.str(), kind); }
  std::vector<ScriptLine> Commands() const {
    std::vector<ScriptLine> lines;
    for (const Json& j : Lines("script"))
      lines.push_back({j["f"].get<std::int64_t>(), j["command"], j["ok"], j.value("reason", std::string())});
    return lines;
  }
  // Gives each text the object was set to, in order, not just the last: eight typed characters
  // give eight entries.
  std::vector<std::string> TextsOf(const std::string& object) const {
    std::vector<std::string> texts;
    for (const Json& j : Lines("text"))
      if (j["object"] == object) texts.push_back(j["text"]);
    return texts;
  }
  // Looks the field up anew each time, so after a reload it reads the new scene's field. The scene
  // must have a Name Field with an InputField.
  std::string FieldText() const { return engine.FindObject("Name Field")->GetComponent<InputField>()->text(); }
};

TEST(ScriptRunner, TimedCommandsRunOnTheFirstFrameAtOrAfterTheirTimeInFileOrder) {
  ScriptedScene s(
      "0 type \"Name Field\" a\n"
      "0.5 type \"Name Field\" c\n"
      "0.49 type \"Name Field\" d\n"  // also due on frame 30 (0.5 s), after the line above
      "0.1 type \"Name Field\" b\n");
  s.RunUntil(1);
  // At 60 frames a second 0.49 s is 29.4 frames, so d waits for frame 30, where c is due too. File
  // order then decides; order by time would give abdc.
  EXPECT_EQ(s.FieldText(), "abcd");
  const auto lines = s.Commands();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].frame, 2);  // frame 1 is drawn before anything can act on it
  EXPECT_EQ(lines[1].frame, 6);
  EXPECT_EQ(lines[1].command, "type \"Name Field\" b");
  EXPECT_EQ(lines[2].frame, 30);
  EXPECT_EQ(lines[2].command, "type \"Name Field\" c");
  EXPECT_EQ(lines[3].frame, 30);
  EXPECT_EQ(lines[3].command, "type \"Name Field\" d");
}

// A frame carries one pointer press: a crowd of taps is spread over the frames
// after it, in order, and never holds back the other commands.
TEST(ScriptRunner, TapsDueTogetherDoNotHoldBackTheCommandsAfterThem) {
  std::string script;
  for (int i = 0; i < 100; ++i) script += "5 tap Blue Ball\n";
  script += "5 type \"Name Field\" a\n5.5 quit\n";
  ScriptedScene s(script);
  s.RunUntil(60);
  std::vector<std::int64_t> taps;
  std::int64_t typed = -1, quit = -1;
  for (const ScriptLine& l : s.Commands()) {
    if (l.command == "tap Blue Ball") taps.push_back(l.frame);
    if (l.command.starts_with("type")) typed = l.frame;
    if (l.command == "quit") quit = l.frame;
  }
  // 5 s is frame 300. The typing comes after 100 taps in the file and yet runs on that frame,
  // while the taps queue.
  EXPECT_EQ(typed, 300);
  EXPECT_EQ(quit, 330);
  // Frames 300 to 330 are 31, the last shared with the quit; the other 69 taps are still waiting
  // when the run ends and leave no trace.
  ASSERT_EQ(taps.size(), 31u);  // one a frame from 5 s, up to the quit's frame
  for (std::size_t i = 0; i < taps.size(); ++i) EXPECT_EQ(taps[i], 300 + static_cast<std::int64_t>(i));
}

TEST(ScriptRunner, OnEventActsAfterEachRaisingAndStarNLimitsItToTheFirstN) {
  // The clock ticks every 0.5 s from its first frame: frames 31, 61, 91, 121.
  ScriptedScene s(
      "on Tick*2 +0.1 type \"Name Field\" x\n"
      "on Tick +0 type \"Name Field\" -\n");
  s.RunUntil(2.1);
  EXPECT_EQ(s.TextsOf("Clock Label").size(), 4u);
  // After a tick the dash comes one frame later and the x six, although the x line stands first in
  // the script. Ticks three and four add only a dash, as *2 is used up.
  EXPECT_EQ(s.FieldText(), "-x-x--");
  std::vector<std::int64_t> limitedFrames;
  std::vector<std::int64_t> everyFrames;
  for (const ScriptLine& l : s.Commands()) (l.command.ends_with("x") ? limitedFrames : everyFrames).push_back(l.frame);
  // +0 waits for the next frame's input phase; +0.1 for the first frame at or after it.
  EXPECT_EQ(everyFrames, (std::vector<std::int64_t>{32, 62, 92, 122}));
  EXPECT_EQ(limitedFrames, (std::vector<std::int64_t>{37, 67}));
}

TEST(ScriptRunner, OnSceneActsAfterEveryLoadOfThatScene) {
  ScriptedScene s(
      "on scene:Demo +0.1 type \"Name Field\" x\n"
      "on scene:Elsewhere +0 quit\n");
  s.RunUntil(0.5);
  EXPECT_EQ(s.FieldText(), "x");
  s.engine.LoadScene(kDemoSceneName);  // at the end of the next frame
  s.RunUntil(1);
  EXPECT_EQ(s.FieldText(), "x");  // the new scene's own field
  const auto lines = s.Commands();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].frame, 6);
  // The reload takes effect at the end of frame 31, and the 0.1 s delay counts from there; the
  // first load came before frame 1, hence frame 6 above.
  EXPECT_EQ(lines[1].frame, 31 + 6);
  // The Elsewhere line would quit at once, so this shows that another scene's load does not set it
  // off.
  EXPECT_FALSE(s.engine.quitRequested());
}

TEST(ScriptRunner, QuitEndsTheRunAndNothingAfterItRuns) {
  ScriptedScene s(
      "on scene:Demo +0.25 quit\n"
      "on scene:Demo +0.25 type \"Name Field\" late\n"  // the same frame, after the quit
      "0.5 type \"Name Field\" later\n");
  // 0.25 s is frame 15, and RunLoop's result is the number of frames run, far short of the 600
  // that 10 s would take.
  EXPECT_EQ(s.RunUntil(10), 15);
  EXPECT_TRUE(s.engine.quitRequested());
  EXPECT_EQ(s.FieldText(), "");
  ASSERT_EQ(s.Commands().size(), 1u);
}

TEST(ScriptRunner, ACommandThatCannotBeCarriedOutIsTracedAsRefusedAndTheRunGoesOn) {
  struct Refusal {
    std::string command;
    std::string reason;
  };
  const Refusal refusals[] = {
      {"click Nobody", "no object named \"Nobody\""},
      {"click Sleeping Ball", "\"Sleeping Ball\" is hidden"},
      {"click Red Cube", "\"Red Cube\" is not a button"},
      {"click Locked Button", "\"Locked Button\" is not interactable"},
      {"tap Nobody", "no object named \"Nobody\""},
      {"tap Sleeping Ball", "\"Sleeping Ball\" is hidden"},
      {"tap Clock", "\"Clock\" has no collider or widget to tap"},
      {"type \"Red Cube\" hi", "\"Red Cube\" is not an input field"},
      {"type Nobody hi", "no object named \"Nobody\""},
      {"tap-answer", "no game controller is active"},
      {"tap-wrong", "no game controller is active"},
  };
  std::string script;
  for (const Refusal& r : refusals) script += "0.1 " + r.command + "\n";
  script += "0.2 click Stop Button\n";
  ScriptedScene s(script);
  s.RunUntil(0.5);

  const auto lines = s.Commands();
  ASSERT_EQ(lines.size(), std::size(refusals) + 1);
  for (std::size_t i = 0; i < std::size(refusals); ++i) {
    SCOPED_TRACE(refusals[i].command);
    // Matching by position also shows that a refused tap does not use up the frame's one press:
    // otherwise the next tap would move to a later frame and behind the type lines.
    EXPECT_EQ(lines[i].command, refusals[i].command);
    EXPECT_FALSE(lines[i].ok);
    EXPECT_EQ(lines[i].reason, refusals[i].reason);
  }
  EXPECT_TRUE(lines.back().ok);
  EXPECT_EQ(s.TextsOf("Clock Label"), (std::vector<std::string>{"stopped at 0"}));
  EXPECT_TRUE(s.TextsOf("Tap Label").empty());  // no refused tap pressed the pointer
}

TEST(ScriptRunner, ACommandWhoseHandlerThrowsRunsOnceAndIsTracedAsFailedWithTheReason) {
  int presses = 0;
  // The demo scene with one more button, whose handler counts its calls before it throws, so that
  // a command tried again on a later frame would show as a second press.
  ScriptedScene s("0.1 click Boom\n0.2 click Stop Button\n", FindMatchBoard, kDemoSceneName, [&](Engine& e) {
    BuildDemoScene(e);
    e.CreateObject("Boom").AddComponent<Button>().onClick.Subscribe([&] {
      ++presses;
      throw std::runtime_error("no such seat");
    });
  });
  s.RunUntil(1);
  EXPECT_EQ(presses, 1);
  const auto lines = s.Commands();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(lines[0].ok);
  EXPECT_EQ(lines[0].reason, "failed: no such seat");
  EXPECT_TRUE(lines[1].ok);  // the run goes on
}

TEST(ScriptRunner, ClickPressesTheButtonAsThePointerWould) {
  ScriptedScene s("0.1 click Stop Button\n1.2 click Start Button\n");
  s.RunUntil(2);
  // Stopped at 0.1, begun again at 1.2: the first tick is 0.5 s after that.
  EXPECT_EQ(s.TextsOf("Clock Label"), (std::vector<std::string>{"stopped at 0", "tick 1"}));
  // Only the stop and one tick: the click at 1.2 s is frame 72, the tick follows 30 frames later,
  // and the next would be due at frame 132, after the run's end at 120.
  ASSERT_EQ(s.Lines("event").size(), 2u);
  EXPECT_EQ(s.Lines("event")[0]["name"], "Stopped");
  EXPECT_EQ(s.Lines("event")[1]["f"], 72 + 30);
}

TEST(ScriptRunner, TypeEntersOneCharacterAtATimeUpToTheFieldsLimit) {
  ScriptedScene s(
      "0.1 type \"Name Field\" Zoë Ångström\n"  // 12 characters; the field takes 8
      "0.2 type \"Name Field\" x\n");
  s.RunUntil(0.5);
  // The limit counts characters, not bytes: these 8 take 10 bytes in UTF-8, as ë and Å need two
  // each.
  EXPECT_EQ(s.FieldText(), "Zoë Ångs");
  EXPECT_EQ(s.TextsOf("Name Field").size(), 8u);
  EXPECT_EQ(s.TextsOf("Name Field").front(), "Z");
  const auto lines = s.Commands();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(lines[0].ok);
  EXPECT_EQ(lines[0].reason, "\"Name Field\" takes at most 8 characters; 8 of 12 were typed");
  EXPECT_FALSE(lines[1].ok);
  EXPECT_EQ(lines[1].reason, "\"Name Field\" takes at most 8 characters; 0 of 1 were typed");
}

TEST(ScriptRunner, TapPressesThePointerWhereTheColliderIsDrawnAndTheRayTestDecides) {
  ScriptedScene s(
      "0.1 tap Blue Ball\n"
      "0.2 tap Ball Behind Cube\n");  // drawn behind the cube, which takes the hit
  s.RunUntil(0.5);
  EXPECT_EQ(s.TextsOf("Tap Label"), (std::vector<std::string>{"tapped Blue Ball", "tapped Red Cube"}));
  // The second tap is ok too, although the cube took it: the command promises a press at the
  // ball's place, not a hit on the ball.
  for (const ScriptLine& l : s.Commands()) EXPECT_TRUE(l.ok) << l.command;
}

TEST(ScriptRunner, ASecondPressInOneFrameWaitsForTheNextFrameAndWhatFollowsItDoesNot) {
  ScriptedScene s(
      "0.1 tap Blue Ball\n"
      "0.1 tap Red Cube\n"
      "0.1 type \"Name Field\" a\n");
  s.RunUntil(0.5);
  EXPECT_EQ(s.TextsOf("Tap Label"), (std::vector<std::string>{"tapped Blue Ball", "tapped Red Cube"}));
  const auto lines = s.Commands();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].frame, 6);
  EXPECT_EQ(lines[1].command, "type \"Name Field\" a");
  EXPECT_EQ(lines[1].frame, 6);
  EXPECT_EQ(lines[2].frame, 7);
}

TEST(ScriptRunner, TapAnswerAndTapWrongTapTheFiguresTheBoardNames) {
  // A board made by hand: the answer, the figures and an empty problem. The runner gets its board
  // through this look-up, so the demo scene needs no game controller here.
  auto board = [](Engine& e) {
    return FigureBoard{"Blue Ball", {e.FindObject("Red Cube"), e.FindObject("Blue Ball")}, {}};
  };
  ScriptedScene s("0.1 tap-answer\n0.2 tap-wrong\n", board);
  s.RunUntil(0.5);
  EXPECT_EQ(s.TextsOf("Tap Label"), (std::vector<std::string>{"tapped Blue Ball", "tapped Red Cube"}));

  // Here the answer is the only figure, so tap-answer works and tap-wrong has nothing to choose.
  ScriptedScene unsolvable("0.1 tap-answer\n0.1 tap-wrong\n", [](Engine& e) {
    return FigureBoard{"Red Cube", {e.FindObject("Red Cube")}, {}};
  });
  unsolvable.RunUntil(0.5);
  const auto lines = unsolvable.Commands();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ok);
  EXPECT_EQ(lines[1].reason, "every figure on the board is the answer \"Red Cube\"");
}

// A match table cut down to what the board look-up reads: a controller with an
// answer, and a board whose slots each hold one figure.
void BuildBoardScene(Engine& engine) {
  // Taps go through the camera, so the scene needs one: 6 up, 6 back and tilted 45 degrees, it
  // looks at the origin, where the slots lie.
  GameObject& camera = engine.CreateObject("Main Camera");
  camera.SetLocalPosition({0, 6, -6});
  camera.SetLocalRotation(Quat::Euler(45, 0, 0));
  camera.AddComponent<Camera>();
  engine.CreateObject("Game Controller").AddComponent<GameController>().theAnswer = "Star";
  GameObject& board = engine.CreateObject("Figures");
  board.AddComponent<Figures>();
  const char* names[] = {"Moon", "Star", "Sun"};
  for (int i = 0; i < 3; ++i) {
    GameObject& slot = engine.CreateObject("Slot " + std::to_string(i), &board);
    // Slots at x = -1.5, 0 and 1.5 keep the 0.4 colliders clear of each other, so each tap has one
    // figure to hit.
    slot.SetLocalPosition({static_cast<float>(i - 1) * 1.5f, 0, 0});
    engine.CreateObject(names[i], &slot).AddComponent<SphereCollider>(0.4f);
  }
  Text* label = &engine.CreateObject("Tap Label").AddComponent<Text>();
  engine.FindObject("Tap Label")->AddComponent<DemoTapReporter>().label = label;
}

TEST(ScriptRunner, TheMatchBoardLookUpFindsTheControllersAnswerAmongTheSlotsFigures) {
  ScriptedScene s("0 tap-answer\n0.1 tap-wrong\n", FindMatchBoard, "Board", BuildBoardScene);
  // Before the board's first frame its slot list is empty: the look-up reads its children.
  const FigureBoard before = FindMatchBoard(s.engine);
  EXPECT_EQ(before.answer, "Star");
  ASSERT_EQ(before.figures.size(), 3u);
  EXPECT_EQ(before.figures[0]->name(), "Moon");
  s.RunUntil(0.5);
  EXPECT_EQ(s.TextsOf("Tap Label"), (std::vector<std::string>{"tapped Star", "tapped Moon"}));

  // With the answer emptied the look-up reports a problem text; it is called directly, so no
  // script command is involved.
  s.engine.FindObjectOfType<GameController>()->theAnswer.clear();
  EXPECT_EQ(FindMatchBoard(s.engine).problem, "the game controller has no current answer");
}

}  // namespace
}  // namespace qf
