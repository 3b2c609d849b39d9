// The real scene "Main", driven as a player meets it: buttons pressed by name,
// figures tapped where they are drawn, and the trace read back.
#include "scenes/main_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "match/figure.h"
#include "match/game_controller.h"
#include "match/game_modes.h"
#include "match/ia.h"
#include "match/player_control.h"
#include "menus/initial_logo.h"
#include "platform/engine.h"
#include "platform/json/json_trace_format.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "scenes/registry.h"
#include "script/script_parser.h"
#include "script/script_runner.h"
#include "support/trace_lines.h"

namespace qf {
namespace {

using Json = nlohmann::json;

// Plays the real "Main" scene on an engine stepped frame by frame, and judges it by the live
// objects and by a JSON trace captured in a string. The fixture opens the trace, registers the
// scenes, loads the menu and runs one frame, so each test begins with a menu that takes input.
// Helpers press buttons by name, tap figures through the camera and wait for a given card. Taking
// a Mark before an action limits later trace reads to what followed it. Reloads replace the
// scene's objects, so the helpers look them up on each call instead of holding pointers.
constexpr double kFrame = 1.0 / 60;
constexpr int kAnswerDelayFrames = 24;  // 0.4 s after the deal: well before any opponent
// The order matters: entry n - 1 is the figure expected in Slot n. Elsewhere the list serves to
// find a wrong answer or to visit each figure's mark.
const std::vector<std::string> kFigures = {"Whale", "Fox", "Duck", "Crow", "Plum"};

class MainScene : public ::testing::Test {
 protected:
  MainScene() {
    // Opened before the load, so that lines written during the launch are captured too; the logo
    // test counts an activation from that time.
    OpenJsonTrace(engine.trace(), &out);
    RegisterScenes(engine);
    // EXPECT and not ASSERT, because GoogleTest's fatal assertions return from the function and
    // can't be used in a constructor.
    EXPECT_TRUE(engine.LoadSceneNow(kMainSceneName));
    Frames(1);  // the menu as the player first sees it: its first frame has run
  }
  ~MainScene() override { engine.trace().Open(nullptr); }

  // A count of zero runs nothing, so UntilDealt's default delay adds no frame.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(kFrame);
  }
  // Rounds to the nearest frame instead of truncating: 4.1 s stays 246 frames even if the product
  // lands just below that, and 0.24 s, which is 14.4 frames, becomes 14.
  void Run(double seconds) { Frames(static_cast<int>(std::lround(seconds * 60))); }

  // An active object of that name, else a hidden one.
  GameObject* Object(const std::string& name) const {
    if (GameObject* o = engine.FindObject(name)) return o;
    return engine.FindObject(name, true);
  }
  // Takes the parents into account: a button inside a hidden panel is not shown. An unknown name
  // also gives false, so check the spelling when you expect something to be hidden.
  bool Shown(const std::string& name) const {
    const GameObject* o = Object(name);
    return o && o->activeInHierarchy();
  }
  // A press as the pointer gives it; false when the button refuses it.
  bool Click(const std::string& name) {
    // Presses the component directly, with no pointer and no frame, so effects that wait for a
    // frame need one from the caller. A missing object or button is reported as a failure as well
    // as giving false, which keeps a misspelt name from passing as a refused press.
    GameObject* o = Object(name);
    EXPECT_NE(o, nullptr) << name;
    Button* button = o ? o->GetComponent<Button>() : nullptr;
    EXPECT_NE(button, nullptr) << name;
    return button && button->Press();
  }
  // One frame with the pointer pressed where the figure's collider centre is drawn.
  void Tap(const std::string& figure) {
    GameObject* o = Object(figure);
    ASSERT_NE(o, nullptr) << figure;
    const auto* collider = o->GetComponent<Collider>();
    ASSERT_NE(collider, nullptr) << figure;
    // Projecting the collider's centre through the main camera makes the tap follow the figure
    // wherever the board puts it. No value means there is no screen point to press, and the helper
    // stops.
    const auto point = engine.mainCamera()->WorldToScreenPoint(collider->WorldCenter());
    ASSERT_TRUE(point.has_value()) << figure;
    // The press is read by the game in the frame that follows, so points and marks can be checked
    // as soon as Tap returns.
    engine.input().PressAt(*point);
    Frames(1);
  }
  // Typed one character at a time, as the keyboard gives them; returns how many were taken.
  int Type(const std::string& field, const std::string& text) {
    auto* input = Object(field)->GetComponent<InputField>();
    int taken = 0;
    // Sends one byte at a time, so the text must be ASCII; a multi-byte character would be cut
    // apart. Each accepted character adds one to the count.
    for (char c : text) taken += input->Type(std::string(1, c));
    return taken;
  }
  std::string FieldText(const std::string& field) const { return Object(field)->GetComponent<InputField>()->text(); }

  // Dereferences the search result, so call it only in a scene that holds a GameController.
  // Looking it up each time keeps it right after a reload.
  GameController& Controller() const { return *engine.FindObjectOfType<GameController>(true); }
  std::string Answer() const { return Controller().theAnswer; }
  // Includes hidden objects, since the table is hidden in the menu and practice hides the
  // opponents' seats.
  std::vector<IA*> Opponents() const { return engine.FindObjectsOfType<IA>(true); }

  // Runs until the controller has dealt `cards` in all, then `delay` frames more.
  void UntilDealt(int cards, int delay = 0) {
    // `cards` is the total for the match, not a number still to come. The guard gives up after
    // 3600 frames, a minute of frame time, and the equality below then fails on a card that never
    // came as well as on a count already past the one wanted.
    for (int guard = 0; Controller().dealtCards() < cards && guard < 60 * 60; ++guard) Frames(1);
    ASSERT_EQ(Controller().dealtCards(), cards);
    Frames(delay);
  }
  // Runs a rounds match from Play to its result, with `onCard` called for each card as it is dealt.
  void PlayMatch(const std::function<void()>& onCard) {
    ASSERT_TRUE(Click("Play"));
    // Read after Play, because a fresh menu holds 0 here until Play applies the chosen mode.
    const int rounds = Controller().roundsToPlay;
    for (int card = 1; card <= rounds; ++card) {
      UntilDealt(card);
      onCard();
    }
    // The last round's results and the ending still have to run after the final card. Home marks
    // the end of them, and the wait is limited to 600 frames, or ten seconds.
    for (int guard = 0; !Shown("Home") && guard < 60 * 10; ++guard) Frames(1);
    ASSERT_TRUE(Shown("Home"));
  }

  // Trace lines of a kind (all kinds when empty), from a mark on.
  std::size_t Mark() const { return out.str().size(); }
  std::vector<Json> Lines(const std::string& kind = {}, std::size_t from = 0) const {
    // The capture only grows, so an offset taken by Mark stays valid for the rest of the test.
    return test::TraceLines(out.str().substr(from), kind);
  }
  // Returns the texts in the order they were set, so back() is the latest one. It needs at least
  // one entry: a label not written since `from` gives an empty list.
  std::vector<std::string> Texts(const std::string& object, std::size_t from = 0) const {
    std::vector<std::string> texts;
    for (const Json& j : Lines("text", from))
      if (j["object"] == object) texts.push_back(j["text"]);
    return texts;
  }
  int Count(const std::vector<std::string>& texts, const std::string& prefix) const {
    int n = 0;
    // rfind with position 0 matches at the start alone, so "Point to " counts the line whoever's
    // name follows it.
    for (const std::string& t : texts) n += t.rfind(prefix, 0) == 0;
    return n;
  }
  // Returns one entry for each traced write, so a size of 1 shows that the key was written once,
  // which reading the preference back couldn't tell.
  std::vector<Json> Stores(const std::string& key, std::size_t from = 0) const {
    std::vector<Json> stores;
    for (const Json& j : Lines("store", from))
      if (j["key"] == key) stores.push_back(j);
    return stores;
  }

  std::ostringstream out;  // outlives the engine, which may trace while it goes
  // Each test gets its own engine, and so begins as a first run. Preferences live in the engine
  // and not in the scene, so they survive the reloads made within a test.
  Engine engine{EngineServices{.seed = 1}};
};

// ---- the objects scripts and the trace name ---------------------------------

// Every object of the scene, found from the objects that carry components.
std::vector<GameObject*> AllObjects(const Engine& engine) {
  // Climbing to the root and walking down again also finds objects that carry no component,
  // provided something in their tree does. The set keeps a root reached from many components
  // single, so no object is listed twice.
  std::set<GameObject*> roots;
  for (Component* c : engine.FindObjectsOfType<Component>(true)) {
    GameObject* o = &c->gameObject();
    while (o->parent()) o = o->parent();
    roots.insert(o);
  }
  std::vector<GameObject*> all;
  // Held as a std::function because the lambda has to call itself by name.
  std::function<void(GameObject*)> walk = [&](GameObject* o) {
    all.push_back(o);
    for (GameObject* child : o->children()) walk(child);
  };
  for (GameObject* root : roots) walk(root);
  return all;
}

// Object asks for no more than existence. Figure asks for a Collider as well, which Tap needs in
// order to aim.
enum class Is { Object, Button, Label, Field, Figure };

struct Named {
  std::string name;
  Is is;
  // An ancestor at any height will do, whereas childIndex counts among the direct children of the
  // immediate parent.
  std::string parent;   // "" for any
  int childIndex = -1;  // its place under the parent, where the name promises one
};

TEST_F(MainScene, EveryNamedObjectIsThereOnceWithWhatItsNamePromises) {
  std::vector<Named> table = {
      {"Rounds15", Is::Button, "ModePanel"},
      {"Rounds30", Is::Button, "ModePanel"},
      {"Rounds50", Is::Button, "ModePanel"},
      {"Duel", Is::Button, "ModePanel"},
      {"Practice", Is::Button, "ModePanel"},
      {"Play", Is::Button, "ModePanel"},
      {"Pause", Is::Button, "TheGame"},
      {"PausePanel", Is::Object, "TheGame"},
      {"Resume", Is::Button, "PausePanel"},
      {"PauseHome", Is::Button, "PausePanel"},
      {"SoundOff", Is::Button, ""},
      {"SoundOn", Is::Button, ""},
      {"NameConfirm", Is::Button, "NamePanel"},
      {"NameField", Is::Field, "NamePanel"},
      {"Greeting", Is::Label, ""},
      {"ModePanel", Is::Object, ""},
      {"Star", Is::Object, "ModePanel", 0},
      {"NamePanel", Is::Object, "ModePanel"},
      {"Logo", Is::Object, ""},
      {"Decoration", Is::Object, ""},
      {"TheGame", Is::Object, ""},
      {"Board", Is::Object, "TheGame"},
      {"Player", Is::Object, "TheGame"},
      {"PlayerNickname", Is::Label, "Player"},
      {"PlayerEmoji", Is::Object, "Player"},
      {"PlayerPoints", Is::Label, "Player"},
      {"ScreenText", Is::Label, ""},
      {"CoinsEarned", Is::Object, ""},
      {"CoinsEarnedText", Is::Label, "CoinsEarned", 0},
      {"Home", Is::Button, ""},
      {"Main Camera", Is::Object, ""},
      {"Music", Is::Object, ""},
      {"Effects", Is::Object, ""},
      {"Catalogue", Is::Object, ""},
      {"GameController", Is::Object, ""},
  };
  // Slot n is child n - 1 of the board and has its figure as first child: Slot3 sits at index 2
  // and holds Duck.
  for (int n = 1; n <= 5; ++n) {
    table.push_back({"Slot" + std::to_string(n), Is::Object, "Board", n - 1});
    table.push_back({kFigures[static_cast<std::size_t>(n - 1)], Is::Figure, "Slot" + std::to_string(n), 0});
  }
  // The order under a seat is fixed too: IA2 has IA2Name at 0, IA2Points at 1, IA2Avatar at 2 and
  // IA2Emoji at 3, so a child inserted among them fails the test.
  for (int n = 1; n <= 3; ++n) {
    const std::string id = "IA" + std::to_string(n);
    table.push_back({id, Is::Object, "TheGame"});
    table.push_back({id + "Name", Is::Label, id, 0});
    table.push_back({id + "Points", Is::Label, id, 1});
    table.push_back({id + "Avatar", Is::Object, id, 2});
    table.push_back({id + "Emoji", Is::Object, id, 3});
  }

  const std::vector<GameObject*> all = AllObjects(engine);
  for (const Named& want : table) {
    SCOPED_TRACE(want.name);
    int copies = 0;
    // FindObject returns a single match and would hide a duplicate, so copies are counted over the
    // full walk.
    for (const GameObject* o : all) copies += o->name() == want.name;
    EXPECT_EQ(copies, 1);
    const GameObject* o = Object(want.name);
    ASSERT_NE(o, nullptr);
    switch (want.is) {
      case Is::Button:
        EXPECT_NE(o->GetComponent<Button>(), nullptr);
        break;
      case Is::Label:
        EXPECT_NE(o->GetComponent<Text>(), nullptr);
        break;
      case Is::Field:
        EXPECT_NE(o->GetComponent<InputField>(), nullptr);
        break;
      case Is::Figure:
        EXPECT_NE(o->GetComponent<Figure>(), nullptr);
        EXPECT_NE(o->GetComponent<Collider>(), nullptr);
        break;
      case Is::Object:
        break;
    }
    if (!want.parent.empty()) {
      bool under = false;
      for (const GameObject* p = o->parent(); p && !under; p = p->parent()) under = p->name() == want.parent;
      EXPECT_TRUE(under) << "not under " << want.parent;
    }
    if (want.childIndex >= 0) {
      EXPECT_EQ(o->parent()->GetChild(static_cast<std::size_t>(want.childIndex)), o);
    }
  }
  EXPECT_EQ(Object("Main Camera")->GetComponent<Camera>(), engine.mainCamera());

  // At launch: the menu shows, the table and the end-of-match objects wait hidden.
  for (const char* name : {"ModePanel", "Play", "Greeting", "Logo", "Decoration"}) EXPECT_TRUE(Shown(name)) << name;
  // Star lies inside ModePanel, which is shown, so it has to be switched off by itself.
  for (const char* name : {"TheGame", "Home", "CoinsEarned", "Pause", "PausePanel", "Star"})
    EXPECT_FALSE(Shown(name)) << name;
  // The two must differ: exactly one of the sound buttons shows at a time.
  EXPECT_NE(Shown("SoundOff"), Shown("SoundOn"));
}

// ---- a whole match ----------------------------------------------------------

TEST_F(MainScene, AnsweringEveryCardFirstWinsFifteenRoundsWithTheStarAndTwoCoins) {
  // Each tap comes after the deal but ahead of the opponents, so all fifteen rounds go to the
  // player and the opponents stay at 0.
  PlayMatch([&] {
    Frames(kAnswerDelayFrames);
    Tap(Answer());
  });
  // Traces one more second, so a star or coin written a second time just after the end would upset
  // the exact counts below.
  Run(1);

  const std::vector<std::string> screen = Texts("ScreenText");
  ASSERT_GE(screen.size(), 2u);
  EXPECT_EQ(screen[0], "Ready?");
  EXPECT_EQ(screen[1], "Go!");
  EXPECT_EQ(Count(screen, "Draw Phase"), 15);
  EXPECT_EQ(Count(screen, "Point to "), 15);
  EXPECT_EQ(Lines("card").size(), 15u);
  EXPECT_EQ(Controller().dealtCards(), 15);
  ASSERT_GE(screen.size(), 2u);
  EXPECT_EQ(screen[screen.size() - 2], "The Winner is... ");
  EXPECT_EQ(screen.back(), "You are the Champion!");

  EXPECT_EQ(Controller().playerPoints, 15);
  EXPECT_EQ(Texts("PlayerPoints").back(), "15");
  for (const IA* ia : Opponents()) EXPECT_EQ(ia->iaPoints, 0) << ia->iaName;
  EXPECT_TRUE(Shown("CoinsEarned"));
  EXPECT_EQ(Texts("CoinsEarnedText"), std::vector<std::string>{"+2"});
  ASSERT_EQ(Stores("15rounds").size(), 1u);
  EXPECT_EQ(Stores("15rounds")[0]["int"], 1);
  ASSERT_EQ(Stores("MyCoins").size(), 1u);
  EXPECT_EQ(Stores("MyCoins")[0]["int"], 2);
  EXPECT_EQ(engine.prefs().GetInt("MyCoins", -1), 2);

  // Home brings the menu back, now with the 15-rounds star.
  ASSERT_TRUE(Click("Home"));
  Frames(2);
  EXPECT_TRUE(Shown("ModePanel"));
  EXPECT_FALSE(Shown("TheGame"));
  // The scene has been rebuilt, so the star has to come from the "15rounds" value that the match
  // stored.
  EXPECT_TRUE(Shown("Star"));
}

TEST_F(MainScene, APlayerWhoNeverTapsLosesOrTiesAndNothingIsStored) {
  PlayMatch([] {});
  Run(1);

  int total = 0;
  int best = 0;
  std::vector<const IA*> leaders;
  for (const IA* ia : Opponents()) {
    total += ia->iaPoints;
    // A higher score drops the leaders gathered so far, and the next test then adds the new one;
    // an equal score joins them. Points of 6, 6 and 3 leave two leaders and must read "Tie!",
    // while 7, 5 and 3 leave one, whose name is the result.
    if (ia->iaPoints > best) {
      leaders.clear();
      best = ia->iaPoints;
    }
    if (ia->iaPoints == best) leaders.push_back(ia);
  }
  EXPECT_EQ(total, 15);  // every round had an opponent's answer
  EXPECT_EQ(Controller().playerPoints, 0);
  const std::string result = Texts("ScreenText").back();
  EXPECT_EQ(result, leaders.size() == 1 ? leaders[0]->iaName : std::string("Tie!"));
  EXPECT_TRUE(Shown("Home"));
  EXPECT_FALSE(Shown("CoinsEarned"));
  EXPECT_TRUE(Stores("15rounds").empty());
  EXPECT_TRUE(Stores("MyCoins").empty());
  EXPECT_TRUE(Texts("CoinsEarnedText").empty());
}

// ---- modes ------------------------------------------------------------------

struct ModeCase {
  // Empty means that no mode is pressed, so Play has to fall back on 15 rounds.
  std::string button;
  int rounds;
  std::string key;
  friend void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << (c.button.empty() ? "no button" : c.button) << ", " << c.rounds << " rounds under \"" << c.key << "\"";
  }
};

class RoundsChoice : public MainScene, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(RoundsChoice, SetsTheMatchThatPlayStarts) {
  if (!GetParam().button.empty()) {
    ASSERT_TRUE(Click(GetParam().button));
  }
  ASSERT_TRUE(Click("Play"));
  EXPECT_EQ(Controller().roundsToPlay, GetParam().rounds);
  EXPECT_EQ(Controller().matchRounds(), GetParam().rounds);
  EXPECT_EQ(Controller().keyMode, GetParam().key);
  EXPECT_TRUE(Shown("TheGame"));
  // The menu's title, greeting and decoration leave the table to the match.
  for (const char* menu : {"ModePanel", "Title", "Greeting", "Decoration"}) EXPECT_FALSE(Shown(menu)) << menu;
  // The first card is dealt at 4 s, after 3 s of intro and 1 s of draw. The extra tenth leaves six
  // frames of margin and is far too short for a second card.
  Run(4.1);
  EXPECT_EQ(Controller().dealtCards(), 1);
}

// Test names are made from the round counts, so each row needs a count of its own: GoogleTest
// rejects duplicate names.
INSTANTIATE_TEST_SUITE_P(Modes, RoundsChoice,
                         ::testing::Values(ModeCase{"", 15, "15rounds"}, ModeCase{"Rounds30", 30, "30rounds"},
                                           ModeCase{"Rounds50", 50, "50rounds"}),
                         [](const auto& c) { return "Rounds" + std::to_string(c.param.rounds); });

// Each row of the mode table has its button in the menu, and a mode with a
// scene of its own opens that scene.
TEST_F(MainScene, EveryModeHasItsButtonAndAModeWithItsOwnSceneOpensIt) {
  // Walks the mode table itself, so a row added there is checked here without touching the test.
  for (const GameMode& mode : kGameModes) {
    SCOPED_TRACE(mode.key);
    GameObject* object = Object(mode.button);
    ASSERT_NE(object, nullptr);
    const Button* button = object->GetComponent<Button>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->label, mode.label);
    if (!mode.HasSceneOfItsOwn()) continue;
    ASSERT_TRUE(Click(mode.button));
    // A button on the mode panel only chooses the mode and Play starts it; for the other modes the
    // button alone must open the scene.
    if (mode.onModePanel) {
      ASSERT_TRUE(Click("Play"));
    }
    Frames(1);
    EXPECT_EQ(engine.activeSceneName(), mode.scene);
    // Back to Main before the next row, whose button is looked up there.
    ASSERT_TRUE(engine.LoadSceneNow(kMainSceneName));
    Frames(1);
  }
}

TEST_F(MainScene, PracticeHasNoOpponentsAndShowsTheAnswerAfterEachPick) {
  ASSERT_TRUE(Click("Practice"));
  ASSERT_TRUE(Click("Play"));
  for (int n = 1; n <= 3; ++n) {
    const std::string id = "IA" + std::to_string(n);
    EXPECT_FALSE(Shown(id)) << id;
    EXPECT_FALSE(Shown(id + "Seat")) << id;
  }
  UntilDealt(1);
  // The whole list is compared, so no other text may have appeared since launch. The last entry is
  // a single space, which clears the label when the card is dealt.
  EXPECT_EQ(Texts("ScreenText"), (std::vector<std::string>{"Practice Mode", "Take your time", "Draw Phase", " "}));

  // No clock: the card waits as long as the player does.
  Run(20);
  // Twenty seconds would cover four rounds of a timed match, yet no second card comes. The pick
  // phase flag stays off in practice, so it can't be used to tell whether a pick is accepted.
  EXPECT_FALSE(Controller().pickPhase);
  EXPECT_EQ(Controller().dealtCards(), 1);
  EXPECT_EQ(Texts("ScreenText").back(), " ");

  // A wrong pick, then a right one on the next card: both show the answer.
  std::string wrong;
  for (const std::string& f : kFigures)
    if (f != Answer()) wrong = f;
  // Copied before the tap, because Answer() follows the controller's current card and changes with
  // the next deal.
  const std::string first = Answer();
  Tap(wrong);
  EXPECT_EQ(Texts("ScreenText").back(), "The correct answer is " + first);
  UntilDealt(2, kAnswerDelayFrames);
  const std::string second = Answer();
  Tap(second);
  EXPECT_EQ(Texts("ScreenText").back(), "The correct answer is " + second);
  // The second pick was right, and still no point or coin follows: practice scores nothing.
  EXPECT_EQ(Controller().playerPoints, 0);
  EXPECT_TRUE(Stores("MyCoins").empty());
  for (const IA* ia : Opponents()) EXPECT_EQ(ia->iaPoints, 0);
}

TEST_F(MainScene, DuelLoadsTheMultiplayerSceneAndItsBackButtonReturns) {
  ASSERT_TRUE(Click("Duel"));
  ASSERT_TRUE(Click("Play"));
  Frames(1);
  EXPECT_EQ(engine.activeSceneName(), "Multiplayer");
  EXPECT_EQ(Lines("scene").back()["name"], "Multiplayer");
  // This scene has no GameController, so Controller() and the helpers built on it must not be used
  // until Main is back.
  EXPECT_EQ(engine.FindObjectOfType<GameController>(true), nullptr);
  ASSERT_TRUE(Click("Back"));
  Frames(1);
  EXPECT_EQ(engine.activeSceneName(), "Main");
  EXPECT_TRUE(Shown("ModePanel"));
}

// ---- pause ------------------------------------------------------------------

struct PauseCase {
  const char* phase;
  double afterPlay;  // seconds
  std::string next;  // the screen text that comes once resumed
  friend void PrintTo(const PauseCase& c, std::ostream* os) {
    *os << c.phase << ", " << c.afterPlay << " s after Play";
  }
};

class PauseInEveryPhase : public MainScene, public ::testing::WithParamInterface<PauseCase> {};

// The first round: intro 0-3 s, draw 3-4, pick 4-6.5, results 6.5-8, then the next draw.
TEST_P(PauseInEveryPhase, HoldsTheGameUntilResume) {
  ASSERT_TRUE(Click("Play"));
  Run(GetParam().afterPlay);
  const std::string before = Texts("ScreenText").back();
  const int points = Controller().playerPoints;
  ASSERT_TRUE(Click("Pause"));
  EXPECT_EQ(engine.timeScale(), 0);
  EXPECT_TRUE(Shown("Resume"));
  EXPECT_TRUE(Shown("PauseHome"));
  EXPECT_FALSE(Shown("Pause"));

  // Taken after the press on Pause, so the lines of the panel opening aren't counted. The ten
  // seconds that follow are longer than any phase, so a timer that ignored the time scale would
  // leave a line behind.
  const std::size_t paused = Mark();
  const double gameTime = engine.time();
  Run(10);
  EXPECT_EQ(Lines("", paused), std::vector<Json>{}) << "something moved while paused";
  EXPECT_EQ(engine.time(), gameTime);
  // Only the cases that pause at 4.5 and 6 s lie between 4 and 6.5 s, so no other case can try
  // this tap.
  if (Controller().pickPhase) {
    Tap(Answer());  // a frozen table takes no answer
    EXPECT_EQ(Controller().playerPoints, points);
  }

  ASSERT_TRUE(Click("Resume"));
  EXPECT_EQ(engine.timeScale(), 1);
  EXPECT_TRUE(Shown("Pause"));
  EXPECT_FALSE(Shown("PausePanel"));
  const std::size_t resumed = Mark();
  // Five seconds of game time are a whole round, enough for the next text to come in each of the
  // phases.
  Run(5);
  const std::vector<std::string> after = Texts("ScreenText", resumed);
  ASSERT_FALSE(after.empty()) << "still frozen after " << before;
  // Only the beginning is compared, because the name after "Point to " depends on who took the
  // round.
  EXPECT_EQ(after[0].substr(0, GetParam().next.size()), GetParam().next);
}

// The times follow the first round. Paused in the draw at 3.5 s, for example, the next text is the
// single space that comes with the card at 4 s.
INSTANTIATE_TEST_SUITE_P(Phases, PauseInEveryPhase,
                         ::testing::Values(PauseCase{"Ready", 1.0, "Go!"}, PauseCase{"Go", 2.5, "Draw Phase"},
                                           PauseCase{"Draw", 3.5, " "},
                                           PauseCase{"PickBeforeOpponents", 4.5, "Point to "},
                                           PauseCase{"PickAfterAnOpponent", 6.0, "Point to "},
                                           PauseCase{"Results", 7.0, "Draw Phase"}),
                         [](const auto& c) { return std::string(c.param.phase); });

TEST_F(MainScene, PauseHoldsTheMatchEndAndHomeFromTheResultReloadsTheMenu) {
  ASSERT_TRUE(Click("Play"));
  // Three seconds of intro, then fifteen rounds of 5 s (1 draw, 2.5 pick, 1.5 results) make 78 s;
  // the half second more falls between the ending's two texts.
  Run(3 + 15 * 5 + 0.5);  // "The Winner is... " is on the screen
  ASSERT_EQ(Texts("ScreenText").back(), "The Winner is... ");
  ASSERT_TRUE(Click("Pause"));
  Run(5);
  EXPECT_EQ(Texts("ScreenText").back(), "The Winner is... ");
  EXPECT_FALSE(Shown("Home"));
  ASSERT_TRUE(Click("Resume"));
  // The pause used up none of the ending's time, so Home appears only after this further second of
  // play.
  Run(1.1);
  ASSERT_TRUE(Shown("Home"));

  // The result panel has no pause button; home gives a fresh menu that runs.
  EXPECT_FALSE(Shown("Pause"));
  EXPECT_TRUE(Shown("ResultPanel"));
  const std::size_t home = Mark();
  ASSERT_TRUE(Click("Home"));
  Frames(1);
  ASSERT_FALSE(Lines("scene", home).empty());
  EXPECT_EQ(Lines("scene", home).back()["name"], "Main");
  EXPECT_EQ(engine.timeScale(), 1);
  EXPECT_TRUE(Shown("ModePanel"));
  EXPECT_FALSE(Shown("Pause"));
  EXPECT_FALSE(Shown("PausePanel"));
  EXPECT_FALSE(Shown("TheGame"));
  // Both counts are back at 0, so the next match starts from its own first card and doesn't
  // continue the finished one.
  EXPECT_EQ(Controller().roundsToPlay, 0);
  EXPECT_EQ(Controller().dealtCards(), 0);
  ASSERT_TRUE(Click("Play"));
  Run(4.1);
  EXPECT_EQ(Controller().dealtCards(), 1);
}

TEST_F(MainScene, AModeChosenOnTheFirstFrameAfterAReloadIsTheModePlayed) {
  // The rounds controller finds its play button in its first-frame call: a
  // choice made before that would be lost, and Play would start 15 rounds.
  ScriptParse parse = ParseScript("on scene:Main +0 click Practice\non scene:Main +0 click Play\n", "reload.qfs");
  ASSERT_TRUE(parse.ok()) << parse.error;
  // Created before the load, so both script lines are already waiting when Main comes up. They
  // share the offset +0 and must run in the order written, or Play would start before the mode is
  // chosen.
  ScriptRunner runner(engine, std::move(parse.script));
  engine.LoadScene(kMainSceneName);
  Frames(3);
  EXPECT_EQ(runner.pendingCount(), 0u);
  EXPECT_EQ(Controller().keyMode, "Practice");
  EXPECT_TRUE(Shown("TheGame"));
}

TEST_F(MainScene, TheEmojiPulseGrowsAndShrinksWhatIsDrawnAndHit) {
  ASSERT_TRUE(Click("Play"));
  Frames(1);
  // Measures the draw list rather than the widget, so scaling applied for drawing is included. The
  // result is 0 when the emoji isn't drawn, which the ASSERT_GT below catches.
  auto drawnSize = [&] {
    for (const CanvasItem& item : engine.BuildDrawList().canvas)
      if (item.widget->gameObject().name() == "PlayerEmoji") return item.rect.size.x;
    return 0.0f;
  };
  const float rest = drawnSize();
  ASSERT_GT(rest, 0);
  engine.FindObjectOfType<PlayerControl>()->PlayRoundEmoji();
  Run(0.6 * 0.4);  // the clip's peak
  // The peak falls at 14.4 frames but 14 are run, so the sample lies slightly beside it; the five
  // percent allows for that.
  EXPECT_NEAR(drawnSize(), rest * 1.5f, rest * 0.05f);
  // By now 44 frames, about 0.73 s, have passed since the start, and the size must be exactly back
  // at rest.
  Run(0.5);
  EXPECT_FLOAT_EQ(drawnSize(), rest);
}

// ---- sound, name, logo ------------------------------------------------------

class SoundSwitchAcrossAReload : public MainScene, public ::testing::WithParamInterface<bool> {
 protected:
  void Reload() {
    // Both ways rebuild the scene, and the switch has to survive each. The scene change and the
    // new menu's first frame are covered by the two frames below.
    if (GetParam()) {
      Controller().ResetGame();  // what the Home button does
    } else {
      engine.LoadScene(kMainSceneName);
    }
    Frames(2);
    ASSERT_EQ(engine.activeSceneName(), kMainSceneName);
  }
};

TEST_P(SoundSwitchAcrossAReload, StaysWhereThePlayerSetIt) {
  Frames(1);
  // Each button is named after what pressing it does, so SoundOff shows while the sound is on.
  ASSERT_TRUE(Shown("SoundOff"));
  ASSERT_TRUE(Click("SoundOff"));
  EXPECT_TRUE(engine.audioPaused());
  // The fallback of -1 tells a stored 0 from a key that was never written.
  EXPECT_EQ(engine.prefs().GetInt("sound_on", -1), 0);
  EXPECT_TRUE(Shown("SoundOn"));
  EXPECT_FALSE(Shown("SoundOff"));

  Reload();
  EXPECT_TRUE(engine.audioPaused());
  EXPECT_EQ(engine.prefs().GetInt("sound_on", -1), 0);
  EXPECT_TRUE(Shown("SoundOn"));
  EXPECT_FALSE(Shown("SoundOff"));

  ASSERT_TRUE(Click("SoundOn"));
  EXPECT_FALSE(engine.audioPaused());
  Reload();
  EXPECT_FALSE(engine.audioPaused());
  EXPECT_EQ(engine.prefs().GetInt("sound_on", -1), 1);
  EXPECT_TRUE(Shown("SoundOff"));
  EXPECT_FALSE(Shown("SoundOn"));
}

INSTANTIATE_TEST_SUITE_P(Reloads, SoundSwitchAcrossAReload, ::testing::Bool(),
                         [](const auto& c) { return c.param ? "ResetGame" : "LoadScene"; });

TEST_F(MainScene, TheFirstRunAsksForANameOnceAndGreetsWithIt) {
  Frames(1);
  ASSERT_TRUE(Shown("NamePanel"));
  EXPECT_EQ(engine.prefs().GetInt("FirstTime", 0), 1);
  EXPECT_EQ(Texts("Greeting").back(), "Welcome Player");

  // Ten letters are offered and seven taken, which leaves "Bernade".
  EXPECT_EQ(Type("NameField", "Bernadette"), 7);
  EXPECT_EQ(FieldText("NameField"), "Bernade");
  // Emptied first, because a full field would refuse the letters of "Tonto" and the filter would
  // never see the word.
  Object("NameField")->GetComponent<InputField>()->SetText({});
  const std::size_t typed = Mark();
  Type("NameField", "Tonto");
  EXPECT_EQ(FieldText("NameField"), "");
  const std::vector<Json> logs = Lines("log", typed);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0]["text"], "Palabra prohibida encontrada: Tonto");

  // The filter has just emptied the field, so "Ada" becomes the whole name.
  Type("NameField", "Ada");
  ASSERT_TRUE(Click("NameConfirm"));
  EXPECT_EQ(engine.prefs().GetString("PlayerName", "?"), "Ada");
  EXPECT_EQ(Texts("Greeting").back(), "Welcome Ada");
  EXPECT_FALSE(Shown("NamePanel"));

  engine.LoadScene(kMainSceneName);
  Frames(2);
  EXPECT_FALSE(Shown("NamePanel"));
  EXPECT_EQ(Texts("Greeting").back(), "Welcome Ada");
}

TEST_F(MainScene, TheSeatShowsTheConfirmedNameAndARoundTakenIsPointedToIt) {
  Frames(1);
  // The field is at hand without any press because a first run opens the name panel by itself.
  Type("NameField", "Ada");
  ASSERT_TRUE(Click("NameConfirm"));
  ASSERT_TRUE(Click("Play"));
  Frames(1);
  EXPECT_EQ(Texts("PlayerNickname"), std::vector<std::string>{"Ada"});
  UntilDealt(1, kAnswerDelayFrames);
  Tap(Answer());
  EXPECT_EQ(Controller().playerPoints, 1);
  // The tap fell about 0.4 s into the pick phase, so 2.5 s later the match is in its results, at
  // roughly 6.9 s of the 6.5 to 8 s in which the round's taker is named.
  Run(2.5);
  EXPECT_EQ(Texts("ScreenText").back(), "Point to Ada");
}

TEST_F(MainScene, TheLogoShowsOncePerLaunchAcrossReloads) {
  auto logoShown = [&] {
    int n = 0;
    // Counts activations over the whole launch, so a logo shown again after a reload is caught
    // even if it was hidden before the check.
    for (const Json& j : Lines("active")) n += j["object"] == "Logo" && j["value"] == true;
    return n;
  };
  EXPECT_TRUE(Shown("Logo"));
  Run(1);
  engine.LoadScene(kMainSceneName);  // while it still shows
  Frames(1);
  // A single InitialLogo after the reload, together with the single activation counted at the end,
  // means the first one carries on and no second stays beside it.
  EXPECT_EQ(engine.FindObjectsOfType<InitialLogo>(true).size(), 1u);
  EXPECT_TRUE(Shown("Logo"));
  // The logo must be gone about 3.1 s after launch: one second before the reload and 2.1 after it.
  Run(2.1);
  EXPECT_FALSE(Shown("Logo"));
  engine.LoadScene(kMainSceneName);
  Run(4);
  EXPECT_FALSE(Shown("Logo"));
  EXPECT_EQ(engine.FindObjectsOfType<InitialLogo>(true).size(), 1u);
  EXPECT_EQ(logoShown(), 1);
}

// ---- what a pick and a match end show ----------------------------------------

// The clips a frame played, as "object:clip".
std::vector<std::string> Clips(const std::vector<Json>& anims) {
  std::vector<std::string> clips;
  for (const Json& j : anims) clips.push_back(j["object"].get<std::string>() + ":" + j["clip"].get<std::string>());
  return clips;
}
bool Has(const std::vector<std::string>& all, const std::string& one) {
  return std::find(all.begin(), all.end(), one) != all.end();
}

struct PickCase {
  const char* mode;  // the mode button pressed before Play
  bool right;
  std::vector<std::string> marked;  // "figure:clip" of the marks, "" for the picked figure
};

// The mark shows in the very frame of the tap, a wrong pick also shakes its
// figure, and practice marks the answer beside a wrong pick; the next round
// starts with no marks.
TEST_F(MainScene, APickIsMarkedOnItsFigureInTheFrameOfTheTap) {
  const PickCase cases[] = {
      {"Rounds15", true, {":Right"}},
      {"Rounds15", false, {":Wrong"}},
      {"Practice", true, {":Right"}},
      {"Practice", false, {":Wrong", "answer:Right"}},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.right ? " right" : " wrong"));
    // All cases share one fixture, so each reloads the scene to start on a fresh table.
    engine.LoadScene(kMainSceneName);
    Frames(2);
    ASSERT_TRUE(Click(c.mode));
    ASSERT_TRUE(Click("Play"));
    UntilDealt(1, kAnswerDelayFrames);
    std::string picked = Answer();
    if (!c.right)
      for (const std::string& f : kFigures)
        if (f != Answer()) picked = f;
    // Taken right before the tap, which runs one frame, so the clips read back are those of that
    // frame alone.
    const std::size_t tap = Mark();
    Tap(picked);
    const std::vector<std::string> clips = Clips(Lines("anim", tap));
    for (const std::string& mark : c.marked) {
      // Splits the entry at the colon: nothing before it stands for the picked figure, "answer"
      // for the right one. With Fox picked and Duck as the answer, a wrong practice pick expects
      // "FoxMark:Wrong" and "DuckMark:Right".
      const bool onAnswer = mark.rfind("answer", 0) == 0;
      const std::string figure = onAnswer ? Answer() : picked;
      const std::string clip = mark.substr(mark.find(':') + 1);
      EXPECT_TRUE(Has(clips, figure + "Mark:" + clip)) << figure << " " << clip;
      EXPECT_TRUE(Shown(figure + "Mark"));
    }
    // This clip plays on the figure itself and is the shake, apart from the clip of the same name
    // on its mark. It must play for a wrong pick and for no other.
    EXPECT_EQ(Has(clips, picked + ":Wrong"), !c.right);
    int shown = 0;
    for (const std::string& f : kFigures) shown += Shown(f + "Mark");
    // Comparing the total catches a mark on a figure that should have none.
    EXPECT_EQ(shown, static_cast<int>(c.marked.size()));
    UntilDealt(2);
    for (const std::string& f : kFigures) EXPECT_FALSE(Shown(f + "Mark")) << f;
  }
}

struct LateCase {
  const char* when;
  bool pickedWrongFirst;  // the tapped figure was picked wrongly in the window
  double afterDeal;       // seconds from the first deal to the tap
  bool markedLate;
};

// Once the round is decided a tap changes nothing, but it is answered: "Too
// late" pops up over the figure for a moment. A figure that shows its own pick
// keeps it, and a tap in the next draw phase, before its card, is not late.
TEST_F(MainScene, ATapAfterTheRoundIsDecidedIsMarkedTooLateAndChangesNothing) {
  const LateCase cases[] = {
      {"just after an opponent took the round", false, 1.9, true},
      {"in the round's result", false, 3.2, true},
      {"on the figure the player picked wrongly", true, 1.9, false},
      {"in the next draw phase", false, 4.5, false},
  };
  for (const LateCase& c : cases) {
    SCOPED_TRACE(c.when);
    engine.LoadScene(kMainSceneName);
    Frames(2);
    ASSERT_TRUE(Click("Play"));
    UntilDealt(1);
    std::string figure = Answer();
    if (c.pickedWrongFirst) {
      figure = Answer() == kFigures[0] ? kFigures[1] : kFigures[0];
      Frames(kAnswerDelayFrames);
      Tap(figure);
      Run(c.afterDeal - (kAnswerDelayFrames + 1) / 60.0);
    } else {
      Run(c.afterDeal);
    }
    ASSERT_FALSE(Controller().pickPhase);
    ASSERT_EQ(Controller().dealtCards(), 1);
    const int playerPoints = Controller().playerPoints;
    const std::string winner = Controller().roundWinner;
    const std::size_t tap = Mark();
    Tap(figure);
    EXPECT_EQ(Shown(figure + "Late"), c.markedLate);
    if (c.markedLate) {
      const Vec2 label = Object(figure + "Late")->GetComponent<Panel>()->center;
      const auto drawn = engine.mainCamera()->WorldToScreenPoint(Object(figure)->position());
      ASSERT_TRUE(drawn.has_value());
      const Vec2 at = engine.ScreenToCanvas(*drawn);
      EXPECT_NEAR(label.x, at.x, 8) << "straight over its figure";
      EXPECT_LT(label.y, at.y - 40);
    }
    EXPECT_EQ(Has(Clips(Lines("anim", tap)), figure + "Late:Late"), c.markedLate);
    const GameObject* word = Object(figure + "LateText");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->GetComponent<Text>()->text(), "Too late");
    EXPECT_TRUE(Lines("sound", tap).empty());
    EXPECT_EQ(Shown(figure + "Mark"), c.pickedWrongFirst) << "a pick shown stays";
    EXPECT_EQ(Controller().playerPoints, playerPoints);
    EXPECT_EQ(Controller().roundWinner, winner);
    Run(1);
    EXPECT_FALSE(Shown(figure + "Late")) << "only for a moment";
    int shownAndHidden = 0;
    for (const Json& j : Lines("active", tap)) shownAndHidden += j["object"] == figure + "Late";
    EXPECT_EQ(shownAndHidden, c.markedLate ? 2 : 0);
  }
}

TEST_F(MainScene, TheSeatThatTakesARoundLightsUp) {
  ASSERT_TRUE(Click("Play"));
  UntilDealt(1, kAnswerDelayFrames);
  Tap(Answer());
  EXPECT_TRUE(Shown("PlayerGlow"));
  for (int n = 1; n <= 3; ++n) EXPECT_FALSE(Shown("IA" + std::to_string(n) + "Glow"));
  Run(1.5);
  EXPECT_FALSE(Shown("PlayerGlow"));
  UntilDealt(2);  // left to the opponents: one of them takes it
  // UntilDealt returns at the deal, so this is 1.8 s into a pick phase of 2.5 s: an opponent has
  // taken the round and its light is still on. Which seat it is doesn't matter, only that there is
  // exactly one.
  Run(1.8);
  int lit = 0;
  for (int n = 1; n <= 3; ++n) lit += Shown("IA" + std::to_string(n) + "Glow");
  EXPECT_EQ(lit, 1);
}

// A won match ends on the result panel: the player's own avatar and victory
// emoji, the scores best first, the coins, the star only when this match
// earned it, and no pause button.
TEST_F(MainScene, AWonMatchEndsOnTheResultPanelWithTheStarItEarned) {
  // The fixture's menu is already loaded by now; the reload at the start of the loop lets the
  // scene be built with these values.
  engine.prefs().SetInt("Body", 3);
  engine.prefs().SetInt("Kit", 2);
  engine.prefs().SetInt("FinalEmoji", 7);
  engine.prefs().SetString("PlayerName", "Ada");
  // Both wins run on one engine, so the "15rounds" value stored by the first is still there for
  // the second: the coins are paid again, but the star is not shown as earned.
  for (bool first : {true, false}) {
    SCOPED_TRACE(first ? "first win" : "second win");
    engine.LoadScene(kMainSceneName);
    Frames(2);
    PlayMatch([&] {
      Frames(kAnswerDelayFrames);
      Tap(Answer());
    });
    EXPECT_TRUE(Shown("ResultPanel"));
    EXPECT_FALSE(Shown("Pause"));
    EXPECT_FALSE(Shown("ScreenText"));
    EXPECT_EQ(Texts("ResultTitle").back(), "You are the Champion!");
    EXPECT_EQ(Object("WinnerAvatarBody")->GetComponent<Image>()->sprite(), (Sprite{"body", 3}));
    EXPECT_EQ(Object("WinnerAvatarKit")->GetComponent<Image>()->sprite(), (Sprite{"kit", 2}));
    EXPECT_EQ(Object("WinnerEmoji")->GetComponent<Image>()->sprite(), (Sprite{"emojis", 7}));
    EXPECT_EQ(Texts("ResultName1").back(), "Ada");
    EXPECT_EQ(Texts("ResultPoints1").back(), "15");
    // Four seats fill four rows, best first, so the last row belongs to an opponent who never
    // scored.
    EXPECT_EQ(Texts("ResultPoints4").back(), "0");
    EXPECT_EQ(Texts("CoinsEarnedText").back(), "+2");
    EXPECT_EQ(Shown("ResultStar"), first);
  }
}

// Left to the opponents, matches end in a tie (no one's avatar) or an
// opponent's win (theirs); neither pays coins or a star.
TEST_F(MainScene, AMatchTheOpponentsEndShowsTheirAvatarOrNoneOnATie) {
  bool sawWin = false;
  // Who wins depends on the opponents, so up to four matches are played until one ends in an
  // outright win. A tie is checked and passed over; four ties in a row fail the test.
  for (int match = 0; match < 4 && !sawWin; ++match) {
    engine.LoadScene(kMainSceneName);
    Frames(2);
    PlayMatch([] {});
    ASSERT_TRUE(Shown("ResultPanel"));
    EXPECT_FALSE(Shown("CoinsEarned"));
    EXPECT_FALSE(Shown("ResultStar"));
    // The player never taps, and no points put them in the last row.
    EXPECT_EQ(Texts("ResultPoints4").back(), "0");
    EXPECT_EQ(Texts("ResultName4").back(), "You");  // no name given: the menu never stored one
    const std::string title = Texts("ResultTitle").back();
    if (title == "Tie!") {
      EXPECT_FALSE(Shown("WinnerAvatarBody"));
      EXPECT_FALSE(Shown("WinnerEmoji"));
      continue;
    }
    sawWin = true;
    EXPECT_EQ(Texts("ResultName1").back(), title);
    const IA* ia = nullptr;
    for (const IA* o : Opponents())
      if (o->iaName == title) ia = o;
    ASSERT_NE(ia, nullptr) << title;
    // The title gives only the winner's name, so the seat is found through the matching opponent.
    // If that is IA2, the panel's hair is compared with IA2AvatarHair, whatever look that seat was
    // given.
    const std::string seat = ia->gameObject().name();
    EXPECT_EQ(Object("WinnerAvatarHair")->GetComponent<Image>()->sprite(),
              Object(seat + "AvatarHair")->GetComponent<Image>()->sprite());
    EXPECT_EQ(Object("WinnerEmoji")->GetComponent<Image>()->sprite(),
              Object(seat + "Emoji")->GetComponent<Image>()->sprite());
  }
  EXPECT_TRUE(sawWin);
}

// The mark goes to each mode chosen and stays there, from the first mode at launch on.
TEST_F(MainScene, TheChosenModeStaysMarked) {
  auto markedOn = [&](const char* button) {
    // The centres are compared exactly, so the mark must have arrived on the button and not merely
    // be near it.
    return Object("ModeMark")->GetComponent<Panel>()->center == Object(button)->GetComponent<Button>()->center;
  };
  EXPECT_TRUE(Shown("ModeMark"));
  EXPECT_TRUE(markedOn("Rounds15"));
  // The last entry is the mode marked at launch, so the mark is also seen to return to where it
  // began.
  for (const char* button : {"Rounds30", "Practice", "Duel", "Rounds50", "Rounds15"}) {
    ASSERT_TRUE(Click(button));
    // Half a second passes before the check, so a mark that moved on and then slipped away would
    // be noticed.
    Frames(30);
    EXPECT_TRUE(markedOn(button)) << button;
  }
}

}  // namespace
}  // namespace qf
