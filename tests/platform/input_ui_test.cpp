// Input sources, the UI routing of a frame's input, widgets' drawn places and
// the draw list.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {
namespace {

constexpr double kFrame = 1.0 / 60;

// Calls `pump` in each frame's input phase.
class Source final : public InputSource {
 public:
  explicit Source(std::function<void(Engine&, Input&)> pump) : pump_(std::move(pump)) {}
  void Pump(Engine& engine, Input& input) override { pump_(engine, input); }

 private:
  std::function<void(Engine&, Input&)> pump_;
};

// Remembers whether its first-frame call has run.
class Starter : public Component {
 public:
  void Start() override { started = true; }
  bool started = false;
};

// What the table's ray test would see: a press the UI did not take.
class WorldPresses : public Component {
 public:
  void Update() override { count += engine().input().pointerWentDown; }
  int count = 0;
};

struct UiWorld {
  Engine engine;
  WorldPresses* world = nullptr;
  std::vector<std::string> clicks;
  UiWorld() {
    engine.RegisterScene("UI", [&](Engine& e) { world = &e.CreateObject("table").AddComponent<WorldPresses>(); });
    engine.LoadSceneNow("UI");
    engine.Frame(kFrame);  // the frame after a load takes no input
  }
  Button& AddButton(const std::string& name, Vec2 center, Vec2 size, int layer = 0) {
    auto& b = engine.CreateObject(name).AddComponent<Button>();
    b.center = center;
    b.size = size;
    b.layer = layer;
    b.Keep(b.onClick.Subscribe([this, name] { clicks.push_back(name); }));
    return b;
  }
  // One frame with a press (and, unless held, a release) at `at`.
  void PressAt(Vec2 at, bool hold = false) {
    engine.input().PressAt(at);
    if (!hold) engine.input().ReleaseAt(at);
    engine.Frame(kFrame);
  }
};

struct UiScene : ::testing::Test, UiWorld {};

TEST(UiRouting, APressGoesToTheTopmostInteractableButtonAndNeverToTheTable) {
  struct Case {
    const char* what;
    std::function<void(UiWorld&)> build;
    std::optional<std::string> pressed;  // none: the press reaches the table; "": taken, nothing pressed
  };
  const Case cases[] = {
      {"a button under the press",
       [](UiWorld& s) {
         s.AddButton("A", {100, 100}, {50, 50});
       },
       "A"},
      {"beside every button",
       [](UiWorld& s) {
         s.AddButton("A", {300, 300}, {50, 50});
       },
       std::nullopt},
      {"the higher layer wins whatever the order",
       [](UiWorld& s) {
         s.AddButton("High", {100, 100}, {50, 50}, 2);
         s.AddButton("Low", {100, 100}, {50, 50}, 1);
       },
       "High"},
      {"on one layer the one set up last is on top",
       [](UiWorld& s) {
         s.AddButton("First", {100, 100}, {50, 50});
         s.AddButton("Last", {100, 100}, {50, 50});
       },
       "Last"},
      {"a hidden button is passed over",
       [](UiWorld& s) {
         s.AddButton("Below", {100, 100}, {50, 50});
         s.AddButton("Hidden", {100, 100}, {50, 50}, 1).gameObject().SetActive(false);
       },
       "Below"},
      {"a button under a switched-off parent is passed over",
       [](UiWorld& s) {
         GameObject& panel = s.engine.CreateObject("Panel");
         ASSERT_TRUE(s.AddButton("Child", {100, 100}, {50, 50}).gameObject().SetParent(&panel));
         panel.SetActive(false);
       },
       std::nullopt},
      {"a non-interactable button is passed over",
       [](UiWorld& s) {
         s.AddButton("Below", {100, 100}, {50, 50});
         s.AddButton("Locked", {100, 100}, {50, 50}, 1).interactable = false;
       },
       "Below"},
      {"labels and panels let the press through",
       [](UiWorld& s) {
         s.engine.CreateObject("Label").AddComponent<Text>().center = {100, 100};
         s.engine.CreateObject("Back").AddComponent<Panel>().center = {100, 100};
       },
       std::nullopt},
      {"a modal panel over a button takes the press",
       [](UiWorld& s) {
         s.AddButton("Below", {100, 100}, {50, 50});
         auto& dialog = s.engine.CreateObject("Dialog").AddComponent<Panel>();
         dialog.center = {100, 100};
         dialog.blocksPresses = true;
       },
       ""},
      {"a button on a modal panel is pressed",
       [](UiWorld& s) {
         auto& dialog = s.engine.CreateObject("Dialog").AddComponent<Panel>();
         dialog.center = {100, 100};
         dialog.blocksPresses = true;
         s.AddButton("OnTop", {100, 100}, {50, 50});
       },
       "OnTop"},
      {"a destroyed button is passed over",
       [](UiWorld& s) {
         s.engine.Destroy(s.AddButton("Gone", {100, 100}, {50, 50}).gameObject());
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UiWorld s;
    c.build(s);
    s.PressAt({100, 100});
    EXPECT_EQ(s.clicks,
              c.pressed && !c.pressed->empty() ? std::vector<std::string>{*c.pressed} : std::vector<std::string>{});
    EXPECT_EQ(s.world->count, c.pressed ? 0 : 1);
  }
}

TEST_F(UiScene, PressesAreMappedFromTheScreenToTheCanvas) {
  engine.SetScreenSize({640, 360});  // half the canvas
  AddButton("A", {1000, 600}, {40, 40});
  PressAt({500, 300});
  EXPECT_EQ(clicks, std::vector<std::string>{"A"});
  EXPECT_EQ(engine.CanvasToScreen({1000, 600}).x, 500);
}

TEST_F(UiScene, AButtonLooksPressedWhileHeldAndDisabledWhileNotInteractable) {
  Button& b = AddButton("A", {100, 100}, {50, 50});
  EXPECT_EQ(b.look(), Button::Look::Normal);
  PressAt({100, 100}, /*hold=*/true);
  EXPECT_EQ(b.look(), Button::Look::Pressed);
  engine.Frame(kFrame);  // still held
  EXPECT_EQ(b.look(), Button::Look::Pressed);
  engine.input().ReleaseAt({100, 100});
  engine.Frame(kFrame);
  EXPECT_EQ(b.look(), Button::Look::Normal);
  b.interactable = false;
  EXPECT_EQ(b.look(), Button::Look::Disabled);
  EXPECT_EQ(clicks.size(), 1u);  // one press, however long it is held
}

// The name filter clears the field from its change handler, in the middle of an edit.
TEST_F(UiScene, AFieldRewrittenByItsOwnChangeHandlerKeepsItsCaretWithinTheText) {
  auto& field = engine.CreateObject("Field").AddComponent<InputField>();
  field.onValueChanged.Subscribe([&](const std::string& t) {
    if (t == "bad") field.SetText("");
  });
  for (const char* c : {"b", "a", "d"}) ASSERT_TRUE(field.Type(c));
  EXPECT_EQ(field.text(), "");
  EXPECT_EQ(field.caret(), 0);
  ASSERT_TRUE(field.Type("x"));
  EXPECT_EQ(field.text(), "x");
  EXPECT_EQ(field.caret(), 1);
  EXPECT_TRUE(field.Backspace());
  EXPECT_EQ(field.text(), "");
}

TEST_F(UiScene, AnInputFieldTakesTheFocusOnAPressAndTypedTextWithinItsLimit) {
  auto& field = engine.CreateObject("Field").AddComponent<InputField>();
  field.center = {100, 100};
  field.characterLimit = 4;
  std::vector<std::string> ended;
  field.onEndEdit.Subscribe([&](const std::string& t) { ended.push_back(t); });

  engine.input().TypeText("lost");  // no field has the focus yet
  engine.Frame(kFrame);
  EXPECT_EQ(field.text(), "");

  PressAt({100, 100});
  EXPECT_TRUE(field.focused());
  EXPECT_EQ(engine.focusedField(), &field);
  EXPECT_EQ(world->count, 0);

  engine.input().TypeText("Zoë");
  engine.Frame(kFrame);
  EXPECT_EQ(field.text(), "Zoë");
  EXPECT_EQ(field.caret(), 3);

  for (KeyCode k : {KeyCode::Left, KeyCode::Left, KeyCode::Backspace}) engine.input().PressKey(k);
  engine.input().TypeText("ab!!");  // before the caret; the limit refuses what does not fit
  engine.Frame(kFrame);
  // Z|oë -> |oë (backspace) -> ab|oë; "!!" is refused: 4 characters at most
  EXPECT_EQ(field.text(), "aboë");
  EXPECT_EQ(field.caret(), 2);

  PressAt({600, 600});  // elsewhere: the focus goes and the edit ends
  EXPECT_FALSE(field.focused());
  EXPECT_EQ(ended, std::vector<std::string>{"aboë"});
  EXPECT_EQ(world->count, 1);

  PressAt({100, 100});
  engine.input().PressKey(KeyCode::Return);
  engine.input().PressKey(KeyCode::End);
  engine.input().TypeText("!");  // typed before Return ended the edit
  engine.Frame(kFrame);
  EXPECT_EQ(engine.focusedField(), nullptr);
  EXPECT_EQ(ended, (std::vector<std::string>{"aboë", "aboë"}));
  field.characterLimit = 0;
  PressAt({100, 100});
  engine.input().PressKey(KeyCode::End);
  engine.input().TypeText("!");
  engine.input().PressKey(KeyCode::Return);
  engine.Frame(kFrame);
  EXPECT_EQ(ended.back(), "aboë!");
}

TEST_F(UiScene, AWidgetIsDrawnAndHitAtItsCentreWithItsSizeScaledByItsObject) {
  GameObject& parent = engine.CreateObject("Parent");
  parent.SetLocalScale({2, 2, 1});
  parent.SetLocalPosition({500, 500, 0});  // a position does not move a canvas widget
  Button& b = AddButton("Pulse", {100, 100}, {20, 20});
  ASSERT_TRUE(b.gameObject().SetParent(&parent));
  b.gameObject().SetLocalScale({1.5f, 0.5f, 1});
  const CanvasRect r = b.DrawnRect();
  EXPECT_FLOAT_EQ(r.center.x, 100);
  EXPECT_FLOAT_EQ(r.size.x, 60);
  EXPECT_FLOAT_EQ(r.size.y, 20);
  PressAt({125, 100});  // outside the unscaled 20x20, inside the scaled 60x20
  EXPECT_EQ(clicks.size(), 1u);
  PressAt({100, 115});  // outside the scaled height
  EXPECT_EQ(clicks.size(), 1u);
}

// Records the draw list it is given, and when.
class RecordingRenderer final : public Renderer {
 public:
  std::vector<std::string> canvas, sprites;
  float scaleSeen = 0;
  void Draw(const DrawList& list, const Engine&) override {
    canvas.clear();
    sprites.clear();
    for (const CanvasItem& i : list.canvas) canvas.push_back(i.widget->gameObject().name());
    for (const SceneSprite& s : list.sprites) {
      sprites.push_back(s.sprite->gameObject().name());
      scaleSeen = s.scale.x;
    }
  }
};

class Grow : public Component {
 public:
  void Update() override { gameObject().SetLocalScale({3, 3, 3}); }
};

TEST_F(UiScene, TheDrawListHoldsWhatIsShownInLayerThenSceneOrderWithWorldTransforms) {
  AddButton("B1", {0, 0}, {1, 1}, 1);
  engine.CreateObject("T0").AddComponent<Text>();
  AddButton("Hidden", {0, 0}, {1, 1}).gameObject().SetActive(false);
  engine.CreateObject("P1").AddComponent<Panel>().layer = 1;
  engine.CreateObject("I-1").AddComponent<Image>().layer = -1;
  GameObject& card = engine.CreateObject("Card");
  card.AddComponent<SpriteRenderer>();
  card.AddComponent<Grow>();
  engine.CreateObject("Gone").AddComponent<SpriteRenderer>();
  engine.Destroy(*engine.FindObject("Gone"));

  RecordingRenderer renderer;
  engine.Frame(kFrame, &renderer);
  EXPECT_EQ(renderer.canvas, (std::vector<std::string>{"I-1", "T0", "B1", "P1"}));
  EXPECT_EQ(renderer.sprites, std::vector<std::string>{"Card"});
  EXPECT_FLOAT_EQ(renderer.scaleSeen, 3);  // drawn after this frame's updates
}

// The input phase: sources in order, removable in any order, held back on the
// first frame of a scene.
TEST(InputSources, AreDrainedBackEndFirstAndLeaveTheListInAnyOrder) {
  std::vector<std::string> order;
  Source script([&](Engine&, Input&) { order.push_back("script"); });
  Source window([&](Engine&, Input&) { order.push_back("window"); });
  Source tool([&](Engine&, Input&) { order.push_back("tool"); });
  Engine engine;
  engine.Frame(kFrame);
  std::optional<ScopedConnection> s{engine.AddInputSource(script, InputOrder::Script)};
  std::optional<ScopedConnection> w{engine.AddInputSource(window, InputOrder::BackEnd)};
  std::optional<ScopedConnection> t{engine.AddInputSource(tool, InputOrder::BackEnd)};
  engine.Frame(kFrame);
  EXPECT_EQ(order, (std::vector<std::string>{"window", "tool", "script"}));

  // Undone in the order they were not added: each goes, the others stay.
  order.clear();
  w.reset();
  engine.Frame(kFrame);
  s.reset();
  engine.Frame(kFrame);
  EXPECT_EQ(order, (std::vector<std::string>{"tool", "script", "tool"}));
}

TEST(InputSources, ASourceRemovedByAnotherInTheSameFrameIsNotCalledAndTheHandleMayOutliveTheEngine) {
  int secondCalls = 0;
  std::optional<ScopedConnection> second;
  Source first([&](Engine&, Input&) { second.reset(); });
  Source other([&](Engine&, Input&) { ++secondCalls; });
  std::optional<ScopedConnection> firstHandle;
  {
    Engine engine;
    engine.Frame(kFrame);
    firstHandle.emplace(engine.AddInputSource(first, InputOrder::BackEnd));
    second.emplace(engine.AddInputSource(other, InputOrder::Script));
    engine.Frame(kFrame);
    engine.Frame(kFrame);
  }
  EXPECT_EQ(secondCalls, 0);
  firstHandle.reset();  // after the engine went: nothing to touch
}

TEST(InputSources, AreHeldBackUntilANewlyLoadedSceneHasHadItsFirstFrame) {
  Engine engine;
  Starter* starter = nullptr;
  engine.RegisterScene("A", [](Engine&) {});
  engine.RegisterScene("B", [&](Engine& e) { starter = &e.CreateObject("s").AddComponent<Starter>(); });
  std::vector<bool> startedWhenPumped;  // one per pump after B was asked for
  bool loadAsked = false;
  Source source([&](Engine&, Input& input) {
    if (loadAsked) startedWhenPumped.push_back(starter && starter->started);
    input.PressAt({1, 1});
  });
  const ScopedConnection input = engine.AddInputSource(source, InputOrder::Script);
  WorldPresses* world = nullptr;
  engine.RegisterScene("C", [&](Engine& e) { world = &e.CreateObject("w").AddComponent<WorldPresses>(); });

  engine.LoadSceneNow("A");
  engine.Frame(kFrame);  // the launch's first frame: no pump
  engine.Frame(kFrame);
  engine.LoadScene("B");
  loadAsked = true;
  engine.Frame(kFrame);  // pumped, then B is loaded at the frame's end
  engine.Frame(kFrame);  // B's first frame: its first-frame calls, no pump
  engine.Frame(kFrame);
  EXPECT_EQ(startedWhenPumped, (std::vector<bool>{false, true}));

  // And what a caller put in by hand for that frame does not reach the new scene.
  engine.LoadSceneNow("C");
  engine.input().PressAt({1, 1});
  engine.Frame(kFrame);
  EXPECT_EQ(world->count, 0);
}

}  // namespace
}  // namespace qf
