// The menu's name: greeting, the panel offered until a name is given, confirming, the word filter
// and the room nickname.
#include "profile/player_name.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/json/json_trace_format.h"
#include "platform/room.h"
#include "platform/ui.h"
#include "support/trace_lines.h"

namespace {

constexpr double kFrame = 1.0 / 60;

// Only what the name component uses of the room service: the nickname and disconnecting.
class NicknameRoom final : public qf::RoomService {
 public:
  // Runs on over scene loads, since the room belongs to the engine and not to a scene; tests
  // compare it with the number of menu loads so far.
  int disconnects = 0;
  // From here on the answers are those of a service that is offline and empty, so nothing but the
  // nickname and the disconnect count can vary between tests.
  bool IsConnected() const override { return false; }
  bool ConnectUsingSettings(const qf::RoomSettings&) override { return false; }
  bool JoinRandomRoom(int) override { return false; }
  bool CreateRoom(const qf::RoomOptions&) override { return false; }
  void Disconnect() override { ++disconnects; }
  bool InRoom() const override { return false; }
  int PlayerCount() const override { return 0; }
  std::vector<qf::PeerInfo> Peers() const override { return {}; }
  std::optional<qf::PeerInfo> PeerByNumber(int) const override { return std::nullopt; }
  int HostNumber() const override { return 0; }
  int LocalNumber() const override { return 0; }
  const std::string& Nickname() const override { return nickname_; }
  void SetNickname(std::string name) override { nickname_ = std::move(name); }
  qf::NetId Instantiate(const std::string&, qf::Vec3, qf::Quat) override { return 0; }
  bool Rpc(qf::NetId, const std::string&, qf::RpcTarget, qf::RpcArgs) override { return false; }
  bool SendObservedState(qf::NetId, std::vector<uint8_t>) override { return false; }
  void AddListener(qf::RoomListener*) override {}
  void RemoveListener(qf::RoomListener*) override {}
  void SetObjects(qf::RoomObjects*) override {}
  void Poll(double) override {}

 private:
  // Starts at a value no test expects, so that an empty nickname in a check proves the component
  // wrote it.
  std::string nickname_ = "unset";
};

// The menu's name corner: greeting label, and the entry panel with its field, hidden.
class NameMenu : public ::testing::Test {
 protected:
  // Must stay declared before the engine, whose initializer wraps this pointer in the unique_ptr
  // that owns it. The plain pointer is only for looking, and is good for as long as the engine
  // lives.
  NicknameRoom* room = new NicknameRoom;  // owned by the engine
  qf::Engine engine{qf::EngineServices{
      .seed = 1, .store = nullptr, .audio = nullptr, .room = std::unique_ptr<qf::RoomService>(room)}};
  std::ostringstream traceOut;
  // This and the pointers below are null until a scene is loaded, and the builder sets them again
  // on a later load. A pointer copied before a reload would still refer to the earlier scene's
  // object.
  qf::PlayerName* name = nullptr;
  qf::Text* greeting = nullptr;
  qf::InputField* field = nullptr;
  qf::GameObject* panel = nullptr;
  qf::Text* prompt = nullptr;

  NameMenu() {
    engine.RegisterScene("Main", [this](qf::Engine& e) {
      auto& corner = e.CreateObject("PlayerName");
      // The component is added before the objects it refers to exist, so its pointers are filled
      // in further down. They have to be set before the builder returns, because the greeting is
      // already expected when LoadSceneNow comes back.
      name = &corner.AddComponent<qf::PlayerName>();
      greeting = &e.CreateObject("Greeting", &corner).AddComponent<qf::Text>();
      panel = &e.CreateObject("NamePanel", &corner);
      field = &e.CreateObject("NameField", panel).AddComponent<qf::InputField>();
      prompt = &e.CreateObject("NamePrompt", panel).AddComponent<qf::Text>();
      prompt->SetText("What is your name?");
      name->namePrompt = prompt;
      // Starting hidden makes an active panel proof that the component opened it.
      panel->SetActive(false);
      name->nameInputField = field;
      name->playerName = greeting;
    });
  }
  // Members are destroyed in reverse order, so traceOut goes before the engine. Detaching the
  // trace first keeps the engine from writing to a stream that no longer exists.
  ~NameMenu() override { engine.trace().Open(nullptr); }

  // Loads the menu and runs the one frame in which the panel may open. A failed ASSERT_TRUE leaves
  // only this helper, not the test that called it.
  void Launch() {
    ASSERT_TRUE(engine.LoadSceneNow("Main"));
    engine.Frame(kFrame);
  }
  // Drops what was captured earlier and attaches the trace, so a test sees only the records made
  // after this call. Call it after the set-up steps that should not be counted.
  void TraceFromNow() {
    traceOut.str({});
    OpenJsonTrace(engine.trace(), &traceOut);
  }
  std::vector<nlohmann::json> Traced(const std::string& kind) const {
    return qf::test::TraceLines(traceOut.str(), kind);
  }
};

struct StoredNameCase {
  const char* name;
  // An empty string here is a different case from nothing: the key is then written, with an empty
  // value.
  std::optional<std::string> stored;  // nothing: the key was never written
  std::string greeting;
  std::string nickname;
  // Makes a failure show the case by its name instead of a dump of its bytes.
  friend void PrintTo(const StoredNameCase& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface only adds the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from NameMenu.
class Greeting : public NameMenu, public ::testing::WithParamInterface<StoredNameCase> {};

TEST_P(Greeting, ComesFromTheStoreAtSetUp) {
  if (GetParam().stored) engine.prefs().SetString("PlayerName", *GetParam().stored);
  // Loads directly instead of through Launch, because Launch would also run a frame and hide
  // whether the greeting was ready before it.
  ASSERT_TRUE(engine.LoadSceneNow("Main"));
  EXPECT_EQ(greeting->text(), GetParam().greeting);  // before the first frame
  EXPECT_EQ(room->Nickname(), GetParam().nickname);
}

// The default "Player" stands in only for a key that was never written. A stored empty name is
// used as it is, which leaves "Welcome " with its trailing space and an empty nickname.
INSTANTIATE_TEST_SUITE_P(StoredNames, Greeting,
                         ::testing::Values(StoredNameCase{"NeverStored", std::nullopt, "Welcome Player", "Player"},
                                           StoredNameCase{"StoredEmpty", "", "Welcome ", ""},
                                           StoredNameCase{"StoredAna", "Ana", "Welcome Ana", "Ana"}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(NameMenu, FirstRunOffersThePanelAndRemembersAtOnce) {
  ASSERT_TRUE(engine.LoadSceneNow("Main"));
  // The trace opens between the load and the first frame, so the single store record below belongs
  // to that frame: FirstTime is written, and no PlayerName with it.
  TraceFromNow();
  engine.Frame(kFrame);
  EXPECT_TRUE(panel->activeSelf());
  const auto stores = Traced("store");
  ASSERT_EQ(stores.size(), 1u);  // before any name is typed
  EXPECT_EQ(stores[0]["key"], "FirstTime");
  EXPECT_EQ(stores[0]["int"], 1);
  EXPECT_EQ(room->disconnects, 1);
}

// Leaving without a name does not leave the player nameless for good: each
// menu asks again until a name is stored, and then no more.
TEST_F(NameMenu, ThePanelComesBackUntilANameIsGiven) {
  // This first launch already stores FirstTime as 1, so the panel's return in the loop shows that
  // the flag alone does not keep it away. It also accounts for one of the three disconnects
  // counted below; the loop's two loads make the others.
  Launch();
  for (int load = 0; load < 2; ++load) {
    engine.LoadScene("Main");
    // Two frames run after LoadScene, where Launch needs one after LoadSceneNow. The panel and
    // greeting are read only then, when the builder has pointed them at the new scene's objects.
    engine.Frame(kFrame);
    engine.Frame(kFrame);
    EXPECT_TRUE(panel->activeSelf()) << "load " << load;
    EXPECT_EQ(greeting->text(), "Welcome Player");
  }
  EXPECT_EQ(room->disconnects, 3);  // every menu load ends the online session
  field->SetText("Ana");
  name->SetPlayerName();
  engine.LoadScene("Main");
  engine.Frame(kFrame);
  engine.Frame(kFrame);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(greeting->text(), "Welcome Ana");
}

TEST_F(NameMenu, AStoredNameAndAnyNonZeroFirstTimeKeepThePanelAway) {
  // Five instead of one shows two things: a value other than zero counts as set, and the component
  // does not write its own 1 over it.
  engine.prefs().SetInt("FirstTime", 5);
  engine.prefs().SetString("PlayerName", "Ana");
  Launch();
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(engine.prefs().GetInt("FirstTime"), 5);
}

// A name stored blank by an older version counts as none.
TEST_F(NameMenu, AStoredBlankNameIsAskedForAgain) {
  // With the flag already set, the blank name is the only thing left that can bring the panel up.
  engine.prefs().SetInt("FirstTime", 1);
  engine.prefs().SetString("PlayerName", " ");
  Launch();
  EXPECT_TRUE(panel->activeSelf());
}

TEST_F(NameMenu, FieldRefusesAnEighthCharacter) {
  Launch();
  // Type reports whether the character was taken; seven fit.
  for (const char* c : {"A", "b", "c", "d", "e", "f", "g"}) EXPECT_TRUE(field->Type(c)) << c;
  EXPECT_FALSE(field->Type("h"));
  EXPECT_EQ(field->text(), "Abcdefg");
  EXPECT_FALSE(field->Type("\xC3\xB1"));                               // the limit counts characters, not bytes
  // These take twelve bytes, so a limit of seven bytes would refuse the next character. Counted as
  // characters they are six, and the seventh still fits.
  field->SetText("\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1");  // six two-byte characters
  EXPECT_TRUE(field->Type("\xC3\xB1"));
}

TEST_F(NameMenu, ConfirmingStoresGreetsRenamesAndCloses) {
  Launch();
  for (const char* c : {"A", "n", "a"}) field->Type(c);
  name->SetPlayerName();
  // The fallback "?" tells a key that was never written from one that holds a name.
  EXPECT_EQ(engine.prefs().GetString("PlayerName", "?"), "Ana");
  EXPECT_EQ(greeting->text(), "Welcome Ana");
  EXPECT_EQ(room->Nickname(), "Ana");
  EXPECT_FALSE(panel->activeSelf());
}

// A blank name is refused with a message: the stored name, the greeting and
// the nickname stay, and the panel stays up.
TEST_F(NameMenu, ConfirmingABlankFieldKeepsThePreviousName) {
  engine.prefs().SetString("PlayerName", "Ana");
  Launch();
  // The stored name keeps the panel closed at launch, so it is opened by hand; otherwise the check
  // that it stays up would have nothing to show.
  panel->SetActive(true);
  for (const char* blank : {"", " ", "  \t ", "\n"}) {
    SCOPED_TRACE(testing::PrintToString(blank));
    field->SetText(blank);
    name->SetPlayerName();
    EXPECT_EQ(prompt->text(), qf::PlayerName::kNameRefused);
    // Puts the question back, so that the refusal read after the key press must come from the key
    // and not be left over from the direct call.
    prompt->SetText("What is your name?");
    engine.input().PressKey(qf::KeyCode::Return);  // the key is refused the same way
    engine.Frame(kFrame);
    EXPECT_EQ(prompt->text(), qf::PlayerName::kNameRefused);
    EXPECT_EQ(engine.prefs().GetString("PlayerName", "?"), "Ana");
    EXPECT_EQ(greeting->text(), "Welcome Ana");
    EXPECT_EQ(room->Nickname(), "Ana");
    EXPECT_TRUE(panel->activeSelf());
  }
  // One visible character is enough for a name not to be blank, and the leading space is stored
  // with it: nothing is trimmed.
  field->SetText(" Bo");
  engine.input().PressKey(qf::KeyCode::Return);  // Return confirms as the button does
  engine.Frame(kFrame);
  EXPECT_EQ(engine.prefs().GetString("PlayerName", "?"), " Bo");
  EXPECT_FALSE(panel->activeSelf());
}

TEST_F(NameMenu, TypingAProhibitedWordEmptiesTheField) {
  Launch();
  TraceFromNow();
  for (const char* c : {"B", "o", "b"}) field->Type(c);
  // The filter looks at the whole piece typed so far, so "Bob" stands. The next letter completes
  // the listed word "Bobo", and the field is empty by the time Type returns, with no frame in
  // between.
  EXPECT_EQ(field->text(), "Bob");
  field->Type("o");
  EXPECT_EQ(field->text(), "");
  const auto logs = Traced("log");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0]["text"], "Palabra prohibida encontrada: Bobo");
  EXPECT_EQ(engine.prefs().GetString("PlayerName", "?"), "?");  // the filter never stores
}

struct WordCase {
  const char* name;
  std::string input;
  std::string loggedWord;  // empty: the input passes
  friend void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }
};

class ProhibitedWords : public NameMenu, public ::testing::WithParamInterface<WordCase> {};

TEST_P(ProhibitedWords, OnlyWholePiecesBetweenSpacesMatch) {
  Launch();
  // A marker that passes the filter: if it is still there afterwards, the input was accepted. It
  // is set before the trace opens, so the log holds only what the check itself writes.
  field->SetText("kept");
  TraceFromNow();
  // The input goes straight to the check and not through the field, so a row may be longer than
  // the seven characters that typing allows.
  name->CheckProhibitedWords(GetParam().input);
  const auto logs = Traced("log");
  if (GetParam().loggedWord.empty()) {
    EXPECT_EQ(field->text(), "kept");
    EXPECT_TRUE(logs.empty());
  } else {
    EXPECT_EQ(field->text(), "");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]["text"], "Palabra prohibida encontrada: " + GetParam().loggedWord);
  }
}

// Matching is exact, case included, and stops at the first hit. "Ana  Idiota" splits into "Ana",
// an empty piece and "Idiota", which matches; "Bobo Tonto Idiot" logs "Bobo" alone. A comma or tab
// does not split, so "Tonto," is one piece that equals no listed word.
INSTANTIATE_TEST_SUITE_P(
    Table, ProhibitedWords,
    ::testing::Values(WordCase{"TheWordAlone", "Tonto", "Tonto"}, WordCase{"BetweenOtherWords", "mi Idiot es", "Idiot"},
                      WordCase{"AfterASpace", " Stupid", "Stupid"}, WordCase{"AfterTwoSpaces", "Ana  Idiota", "Idiota"},
                      WordCase{"TheFirstOfSeveral", "Bobo Tonto Idiot", "Bobo"},
                      WordCase{"LowerCasePasses", "tonto", ""}, WordCase{"UpperCasePasses", "TONTO", ""},
                      WordCase{"AWordThatStartsWithOnePasses", "Tontos", ""},
                      WordCase{"AWordThatEndsWithOnePasses", "ElTonto", ""},
                      WordCase{"APunctuationMarkJoinsTheWord", "Tonto,", ""}, WordCase{"ATabIsNoSpace", "Tonto\tx", ""},
                      WordCase{"NothingTyped", "", ""}),
    [](const auto& c) { return std::string(c.param.name); });

// The pieces number one more than the spaces: two spaces in "a  b" give three, the middle one
// empty. Empty text has no space and so gives one empty piece, not an empty list.
TEST(SplitAtSpaces, EverySpaceSeparatesTwoPieces) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(qf::PlayerName::SplitAtSpaces("a  b"), (Pieces{"a", "", "b"}));
  EXPECT_EQ(qf::PlayerName::SplitAtSpaces(" a "), (Pieces{"", "a", ""}));
  EXPECT_EQ(qf::PlayerName::SplitAtSpaces(""), (Pieces{""}));
}

TEST_F(NameMenu, TheWordListIsTheScenes) {
  engine.RegisterScene("Other", [this](qf::Engine& e) {
    auto& corner = e.CreateObject("PlayerName");
    // A list passed to the constructor replaces the built-in words instead of adding to them,
    // which is why "Tonto" is accepted below. The greeting and prompt stay unwired in this scene.
    name = &corner.AddComponent<qf::PlayerName>(std::vector<std::string>{"Malo"});
    field = &e.CreateObject("NameField", &corner).AddComponent<qf::InputField>();
    name->nameInputField = field;
  });
  ASSERT_TRUE(engine.LoadSceneNow("Other"));
  engine.Frame(kFrame);
  field->SetText("Tonto");
  EXPECT_EQ(field->text(), "Tonto");
  // Text set from code is filtered just as typed text is, again without waiting for a frame.
  field->SetText("Malo");
  EXPECT_EQ(field->text(), "");
}

TEST(PlayerNameWithoutRoom, StoresAndGreetsAllTheSame) {
  // With no room service there is no nickname to set and no session to end, yet launching and
  // confirming must still work. The scene also has no panel and no prompt, so confirming has to
  // manage without those too.
  qf::Engine engine{qf::EngineServices{.seed = 1, .store = nullptr, .audio = nullptr, .room = nullptr}};
  qf::PlayerName* name = nullptr;
  qf::Text* greeting = nullptr;
  qf::InputField* field = nullptr;
  engine.RegisterScene("Main", [&](qf::Engine& e) {
    auto& corner = e.CreateObject("PlayerName");
    name = &corner.AddComponent<qf::PlayerName>();
    greeting = &e.CreateObject("Greeting", &corner).AddComponent<qf::Text>();
    field = &e.CreateObject("NameField", &corner).AddComponent<qf::InputField>();
    name->nameInputField = field;
    name->playerName = greeting;
  });
  ASSERT_TRUE(engine.LoadSceneNow("Main"));
  engine.Frame(kFrame);
  field->SetText("Lia");
  name->SetPlayerName();
  EXPECT_EQ(engine.prefs().GetString("PlayerName"), "Lia");
  EXPECT_EQ(greeting->text(), "Welcome Lia");
}

}  // namespace
