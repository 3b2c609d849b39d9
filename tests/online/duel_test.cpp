// Whole duels between two copies of the game on the in-process room hub with a
// set delay: the message flow of a round, the endings, the rival leaving.
#include <gtest/gtest.h>

#include <set>

#include "duel_fixture.h"
#include "online/card_online.h"

namespace qf::test {
namespace {

constexpr double kDelay = 0.1;
constexpr double kReaction = 0.5;  // after each NewCard: well after the round's cards have all arrived

void AnnsProfile(KeyValueStore& s) {
  const std::pair<const char*, int> keys[] = {{"Body", 2},       {"Face", 0},       {"Hair", 1},    {"Kit", 3},
                                              {"RoundEmoji", 5}, {"FinalEmoji", 7}, {"MyCoins", 10}};
  for (auto [key, value] : keys) s.SetInt(key, value);
}

bool Ended(const DuelPeer& p) { return p.Shown("Home"); }

TEST(Duel, AnnTakesEveryRoundAndTheServerRefereesEachOne) {
  Duel duel(kDelay, AnnsProfile);
  duel.Meet();
  duel.annAnswers.Follow(*duel.ann, Answer::Right, kReaction);
  ASSERT_TRUE(duel.RunUntil([&] { return Ended(*duel.ann) && Ended(*duel.bob); }, 120));
  duel.Run(1);

  DuelPeer& ann = *duel.ann;
  DuelPeer& bob = *duel.bob;
  constexpr int kRounds = 10;
  for (DuelPeer* p : {&ann, &bob}) {
    SCOPED_TRACE(p == &ann ? "on Ann's peer" : "on Bob's peer");
    EXPECT_EQ(p->Text("ScreenText"), "Ann is the Champion!");
    EXPECT_EQ(p->Text("Score1"), "10");
    EXPECT_EQ(p->Text("Nick1"), "Ann");
    EXPECT_EQ(p->Text("Nick2"), "Bob");
    EXPECT_EQ(p->Text("Coins1Text"), "+5");
    EXPECT_EQ(p->Text("Coins2Text"), "+0");
    EXPECT_EQ(p->controller().duel().roundsToPlay(), 0);
    EXPECT_TRUE(p->Shown("Rematch"));
    // One start, one draw phase, one card and one decision a round, all the referee's.
    EXPECT_EQ(p->Calls("in", "StartTheGame"), 1);
    EXPECT_EQ(p->Calls("in", "StartDraw"), kRounds);
    EXPECT_EQ(p->Calls("in", "SetPlaces"), kRounds);
    EXPECT_EQ(p->Calls("in", "DealCard"), kRounds);
    EXPECT_EQ(p->Calls("in", "PlayerPoint"), kRounds);
    for (const Json& j : p->Lines("rpc")) {
      if (j["dir"] == "in" && j["method"] != "SetPlayer1" && j["method"] != "SetPlayer2" &&
          j["method"] != "UpdateAvatar" && j["method"] != "PlayerAnswer") {
        EXPECT_EQ(j["from"], net::duel::kReferee) << j.dump();
      }
      // The card carries what it shows, and no answer.
      if (j["method"] == "DealCard") {
        EXPECT_EQ(j["args"].size(), 6u) << j.dump();
      }
    }
    EXPECT_EQ(p->Calls("in", "UpdateAvatar"), 2) << "each display once";
    EXPECT_EQ(p->Calls("in", "TheGameIsOver"), 1);
    int gameOvers = 0, newCards = 0;
    for (const Json& j : p->Lines("event")) {
      gameOvers += j["name"] == "IsGameOver";
      newCards += j["name"] == "NewCard";
    }
    EXPECT_EQ(gameOvers, 1);
    EXPECT_EQ(newCards, kRounds);
    EXPECT_EQ(p->Lines("music").back()["role"], "victory") << "the loser's device too";
    // However often a card is dealt and ended, it flips once as it comes and
    // once as it goes: never two flips at once.
    std::map<int, int> flipsInFrame;
    int flips = 0;
    for (const Json& j : p->Lines("sound"))
      if (j["name"] == "FlipCard") ++flips, ++flipsInFrame[j["f"].get<int>()];
    EXPECT_GE(flips, 2 * kRounds);
    for (const auto& [frame, n] : flipsInFrame) EXPECT_EQ(n, 1) << "frame " << frame;
    // Each device marks its own seat, and only that one.
    EXPECT_EQ(p->Shown("You1"), p == &ann);
    EXPECT_EQ(p->Shown("You2"), p == &bob);
    for (const Json& j : p->Lines("rpc")) EXPECT_FALSE(j.contains("dropped")) << j.dump();
  }
  for (DuelPeer* p : {&ann, &bob})
    for (const char* method :
         {"StartTheGame", "StartDraw", "SetPlaces", "DealCard", "PlayerPoint", "ThatsToBad", "TheGameIsOver"})
      EXPECT_EQ(p->Calls("out", method), 0) << method << " is the referee's alone";
  EXPECT_EQ(ann.Calls("out", "ClaimAnswer"), kRounds);
  EXPECT_EQ(bob.Calls("out", "ClaimAnswer"), 0);

  // Each pays only its own player, once.
  ASSERT_EQ(ann.Stores("MyCoins").size(), 1u);
  EXPECT_EQ(ann.Stores("MyCoins")[0]["int"], 15);
  ASSERT_EQ(bob.Stores("MyCoins").size(), 1u);
  EXPECT_EQ(bob.Stores("MyCoins")[0]["int"], 0);

  // Ann's stored profile travelled as it is, and Bob's fresh one as zeros.
  for (const Json& j : ann.Lines("rpc")) {
    if (j["dir"] == "out" && j["method"] == "SetPlayer1") {
      EXPECT_EQ(j["args"], Json::parse(R"([2,0,1,3,5,7,"Ann"])"));
    }
  }
  for (const Json& j : bob.Lines("rpc")) {
    if (j["dir"] == "out" && j["method"] == "SetPlayer2") {
      EXPECT_EQ(j["args"], Json::parse(R"([0,0,0,0,0,0,"Bob"])"));
    }
  }
  std::map<std::string, int> shown;
  for (const Json& j : bob.Lines("image")) shown[j["object"]] = j["index"];
  EXPECT_EQ(shown["Avatar1Body"], 2);
  EXPECT_EQ(shown["Avatar1Hair"], 1);
  EXPECT_EQ(shown["Avatar1Kit"], 3);
  EXPECT_EQ(shown["Emoji1"], 7) << "the champion's victory emoji";

  // Both see the figures where the referee put them.
  const auto annBoard = ann.engine->FindObjectOfType<FiguresOnline>()->placeOrder();
  EXPECT_EQ(bob.engine->FindObjectOfType<FiguresOnline>()->placeOrder(), annBoard);
}

// Both players answer every card after the same reaction time: whatever the
// delay, the two devices show one result, no score passes the rounds, and each
// stores the coins its label shows.
TEST(Duel, BothAnsweringAtOnceGiveOneResultWhateverTheDelay) {
  for (double delay : {0.0, 0.15, 0.3}) {
    for (Answer bobs : {Answer::Right, Answer::Wrong}) {
      SCOPED_TRACE("delay " + std::to_string(delay) + (bobs == Answer::Right ? ", both right" : ", Bob wrong"));
      Duel duel(delay);
      duel.Meet();
      duel.annAnswers.Follow(*duel.ann, Answer::Right, 0.15);
      duel.bobAnswers.Follow(*duel.bob, bobs, 0.15);
      ASSERT_TRUE(duel.RunUntil([&] { return Ended(*duel.ann) && Ended(*duel.bob); }, 120));
      duel.Run(1);
      const std::string scores = duel.ann->Text("Score1") + ":" + duel.ann->Text("Score2");
      EXPECT_EQ(duel.bob->Text("Score1") + ":" + duel.bob->Text("Score2"), scores);
      const auto& points = duel.ann->controller().duel().playersPoints();
      EXPECT_EQ(points[0] + points[1], 10) << "each round taken once";
      EXPECT_EQ(duel.bob->Text("ScreenText"), duel.ann->Text("ScreenText"));
      for (DuelPeer* p : {duel.ann.get(), duel.bob.get()}) {
        const std::string label = p->Text(p == duel.ann.get() ? "Coins1Text" : "Coins2Text");
        ASSERT_EQ(p->Stores("MyCoins").size(), 1u);
        EXPECT_EQ("+" + std::to_string(p->Stores("MyCoins")[0]["int"].get<int>()), label);
      }
    }
  }
}

TEST(Duel, ARoundBothAnswerWronglyCountsDownOnceAndEndsTheDuel) {
  Duel duel(kDelay);
  duel.Meet(1);
  duel.annAnswers.Follow(*duel.ann, Answer::Wrong, kReaction);
  duel.bobAnswers.Follow(*duel.bob, Answer::Wrong, kReaction + 0.05);
  ASSERT_TRUE(duel.RunUntil([&] { return Ended(*duel.ann) && Ended(*duel.bob); }, 30));
  duel.Run(1);
  for (DuelPeer* p : {duel.ann.get(), duel.bob.get()}) {
    EXPECT_EQ(p->controller().duel().roundsToPlay(), 0);
    EXPECT_EQ(p->Calls("out", "ClaimAnswer"), 1);
    EXPECT_EQ(p->Calls("in", "ThatsToBad"), 2);
    EXPECT_EQ(p->Calls("in", "AllWrongResults"), 1);
    EXPECT_EQ(p->Text("ScreenText"), "Tie!");
    const auto texts = p->Texts("ScreenText");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "No points"), 1);
  }
}

// The room's maker is no referee: the quicker hand takes the round on both,
// and the slower one hears by how much, on the figure it picked.
TEST(Duel, TheQuickerReactionTakesTheRoundOnBothAndTheOtherIsToldItsMargin) {
  Duel duel(0.2);
  duel.Meet(1);
  // Ann's claim leaves before the decision reaches her.
  duel.annAnswers.Follow(*duel.ann, Answer::Right, 0.25);
  duel.bobAnswers.Follow(*duel.bob, Answer::Right, 0.12);
  ASSERT_TRUE(duel.RunUntil([&] { return Ended(*duel.ann) && Ended(*duel.bob); }, 30));
  for (DuelPeer* p : {duel.ann.get(), duel.bob.get()}) {
    EXPECT_EQ(p->Text("Score1") + ":" + p->Text("Score2"), "0:1");
    EXPECT_EQ(p->Text("ScreenText"), "Bob is the Champion!");
  }
  EXPECT_EQ(duel.ann->Calls("in", "TooLate"), 1);

  EXPECT_EQ(duel.bob->Calls("in", "TooLate"), 0) << "told to the loser alone";
  const std::string answer = duel.ann->controller().duel().theAnswer();
  const auto late = duel.ann->Texts(answer + "LateText");
  ASSERT_FALSE(late.empty());
  EXPECT_TRUE(late.back().starts_with("Too late +0.1")) << late.back();  // 0.13 s, to a frame
  // Only the winner hears "Correct".
  auto sounds = [](const DuelPeer& p, const char* name) {
    int n = 0;
    for (const Json& j : p.Lines("sound")) n += j["name"] == name;
    return n;
  };
  EXPECT_EQ(sounds(*duel.bob, "Correct"), 1);
  EXPECT_EQ(sounds(*duel.ann, "Correct"), 0);
}

// Nobody answers: each round ends at the referee's limit as a round nobody
// took, on both games at once, and the duel ends as a tie.
TEST(Duel, ARoundNobodyAnswersEndsAtTheLimitAsARoundNobodyTook) {
  server::ServerLimits limits;
  limits.referee.roundSeconds = 3;
  Duel duel(kDelay, {}, {}, limits);
  duel.Meet(2);
  ASSERT_TRUE(duel.RunUntil([&] { return Ended(*duel.ann) && Ended(*duel.bob); }, 30));
  for (DuelPeer* p : {duel.ann.get(), duel.bob.get()}) {
    EXPECT_EQ(p->Text("ScreenText"), "Tie!");
    double dealt = 0;
    int nobody = 0;
    for (const Json& j : p->Lines("")) {
      if (j["kind"] == "rpc" && j["method"] == "DealCard") dealt = j["t"];
      if (j["kind"] == "text" && j["object"] == "ScreenText" && j["text"] == "No points") {
        ++nobody;
        EXPECT_NEAR(j["t"].get<double>() - dealt, 3, 0.05) << "at the limit, not before";
      }
    }
    EXPECT_EQ(nobody, 2);
  }
}

// A game that comes back to a duel is sent the duel as it stands: its screen
// shows the round, the scores and the card up, and its player may answer the
// card unless it already has.
TEST(Duel, TheStandingASeatIsSentPutsItsGameWhereTheDuelIs) {
  Duel duel(kDelay);
  duel.Meet(10);
  ASSERT_TRUE(duel.RunUntil([&] { return duel.bob->controller().duel().phase() == DuelPhase::Intro; }, 5));
  duel.annIn = false;  // Ann's referee calls stop reaching the test's game: only Bob runs on
  DuelPeer& bob = *duel.bob;
  NetworkObjects& net = *bob.engine->network();
  const std::string fox = bob.engine->FindObjectOfType<CardOnline>()->theFigures[0].figureName;
  for (int answered : {2, 0}) {
    SCOPED_TRACE(answered ? "Bob has answered" : "Bob has not answered");
    // Round 4 of 10, 2 to 1, the pick open on a card of figure 0 in its own colour.
    net.OnRpc(net::duel::kControllerId, "Standing", {4, 7, 2, 1, 3, 0, 0, 0, 1, 2, answered}, net::duel::kReferee);
    const DuelState& d = bob.controller().duel();
    EXPECT_EQ(d.phase(), DuelPhase::Pick);
    EXPECT_EQ(d.round(), 4);
    EXPECT_EQ(d.roundsToPlay(), 7);
    EXPECT_EQ(bob.Text("Score1") + ":" + bob.Text("Score2"), "2:1");
    EXPECT_EQ(d.theAnswer(), fox);
    EXPECT_EQ(d.canPick(), answered == 0);
  }
  bob.PressOn(fox);
  for (int i = 0; i < 3; ++i) bob.Frame();
  const auto out = bob.Lines("rpc");
  bool claimed = false;
  for (const Json& j : out)
    claimed |= j["dir"] == "out" && j["method"] == "ClaimAnswer" && j["args"] == Json::parse("[4,0]");
  EXPECT_TRUE(claimed) << "a claim for the round as it stands";
}

// A peer's trace lines of a kind (all kinds when empty) from a size of its trace on.
std::vector<Json> LinesSince(const DuelPeer& p, std::size_t from, const std::string& kind = {}) {
  return TraceLines(p.out.str().substr(from), kind);
}

// Once the round is decided Bob's tap sends nothing and sounds nothing, but his
// device answers it: "Too late" over the figure. Before the next card (in the
// draw phase) a tap is not late. Ann's device shows nothing of it.
TEST(Duel, ATapAfterTheRivalTookTheRoundIsMarkedTooLateAndSendsNothing) {
  struct Case {
    const char* when;
    DuelPhase phase;
    int round;
    bool markedLate;
  };
  for (const Case c : {Case{"after Ann took the round", DuelPhase::RoundOver, 1, true},
                       Case{"in the next draw phase", DuelPhase::Draw, 2, false}}) {
    SCOPED_TRACE(c.when);
    Duel duel(kDelay);
    duel.Meet(2);
    duel.annAnswers.Follow(*duel.ann, Answer::Right, 0.3);
    DuelPeer& ann = *duel.ann;
    DuelPeer& bob = *duel.bob;
    ASSERT_TRUE(duel.RunUntil(
        [&] { return bob.controller().duel().phase() == c.phase && bob.controller().duel().round() == c.round; }, 30));
    const std::string figure = bob.engine->FindObjectOfType<FiguresOnline>(true)->FigureObjects().front()->name();
    const std::string scores = bob.Text("Score1") + ":" + bob.Text("Score2");
    const std::size_t annFrom = ann.out.str().size(), bobFrom = bob.out.str().size();
    bob.PressOn(figure);
    duel.Frames(3);  // the press waits for a fixed step
    EXPECT_EQ(bob.Shown(figure + "Late"), c.markedLate);
    if (c.markedLate) {
      const Vec2 label = bob.engine->FindObject(figure + "Late")->GetComponent<Panel>()->center;
      const auto drawn = bob.engine->mainCamera()->WorldToScreenPoint(bob.engine->FindObject(figure)->position());
      ASSERT_TRUE(drawn.has_value());
      const Vec2 at = bob.engine->ScreenToCanvas(*drawn);
      EXPECT_NEAR(label.x, at.x, 8) << "straight over its figure";
      EXPECT_LT(label.y, at.y - 40);
    }
    int pops = 0;
    for (const Json& j : LinesSince(bob, bobFrom, "anim"))
      pops += j["object"] == figure + "Late" && j["clip"] == "Late";
    EXPECT_EQ(pops, c.markedLate ? 1 : 0);
    for (const Json& j : LinesSince(bob, bobFrom, "rpc")) {
      if (j["method"] != "EchoBack") {
        EXPECT_NE(j["dir"], "out") << j.dump();
      }
    }
    for (const Json& j : LinesSince(bob, bobFrom, "sound")) EXPECT_EQ(j["name"], "FlipCard") << "no answer's sound";
    for (const Json& j : LinesSince(ann, annFrom, "active")) EXPECT_NE(j["object"], figure + "Late");
    for (DuelPeer* p : {&ann, &bob}) EXPECT_EQ(p->Text("Score1") + ":" + p->Text("Score2"), scores);
    duel.Run(1);
    EXPECT_FALSE(bob.Shown(figure + "Late")) << "only for a moment";
  }
}

// However the round goes, the card flips as it goes; a card whose round was
// taken before it came in goes at once and does not come in after.
TEST(Duel, EveryExitOfTheCardFlipsAndATakenCardStaysOutUntilTheNext) {
  constexpr int kRounds = 3;
  struct Case {
    const char* when;
    double reaction;  // Ann's, after each card; the card comes in 0.5 s after it is laid
  };
  for (const Case c : {Case{"taken before the card came in", 0.15}, Case{"taken after it came in", 0.8}}) {
    SCOPED_TRACE(c.when);
    Duel duel(kDelay);
    duel.Meet(kRounds);
    duel.annAnswers.Follow(*duel.ann, Answer::Right, c.reaction);
    ASSERT_TRUE(duel.RunUntil([&] { return Ended(*duel.ann) && Ended(*duel.bob); }, 60));
    for (DuelPeer* p : {duel.ann.get(), duel.bob.get()}) {
      SCOPED_TRACE(p == duel.ann.get() ? "on Ann's peer" : "on Bob's peer");
      std::set<int> flipFrames;
      for (const Json& j : p->Lines("sound"))
        if (j["name"] == "FlipCard") flipFrames.insert(j["f"].get<int>());
      int exits = 0;
      bool gone = false;
      for (const Json& j : p->Lines("")) {
        if (j["kind"] == "rpc" && j["dir"] == "in" && !j.contains("dropped") && j["method"] == "DealCard") gone = false;
        if (j["kind"] != "anim" || j["object"] != "Card") continue;
        if (j["clip"] == "Enter") {
          EXPECT_FALSE(gone) << "came in after it went, frame " << j["f"];
        }
        if (j["clip"] != "Exit") continue;
        ++exits;
        gone = true;
        EXPECT_TRUE(flipFrames.contains(j["f"].get<int>())) << "an exit without its flip, frame " << j["f"];
      }
      EXPECT_EQ(exits, kRounds);
    }
  }
}

// The rival leaving is shown with the way home and marks its seat, but the
// duel goes on: the one who stays, whoever made the room, plays it to its end, one card and one decision a round, and
// is paid once as at the end of any duel. A round the leaver can no longer answer is decided without it. After the end
// nothing changes.
TEST(Duel, TheRivalLeavingLeavesTheDuelToTheOneWhoStays) {
  enum class When { Intro, ClaimOnItsWay, AnsweredWrongly, AfterTheEnd };
  struct Case {
    const char* what;
    bool makerLeaves;
    When when;
    const char* scores;
    const char* result;
    int coins;
  } cases[] = {
      {"the other leaves in the intro", false, When::Intro, "3:0", "Ann is the Champion!", 2},
      {"the room's maker leaves in the intro", true, When::Intro, "0:3", "Bob is the Champion!", 2},
      // The claim goes to the referee, whoever leaves: it is judged all the same.
      {"the room's maker leaves with the other's right claim on its way", true, When::ClaimOnItsWay, "0:3",
       "Bob is the Champion!", 2},
      {"the other leaves once the room's maker answered wrongly", false, When::AnsweredWrongly, "2:0",
       "Ann is the Champion!", 1},
      {"the room's maker leaves once the other answered wrongly", true, When::AnsweredWrongly, "0:2",
       "Bob is the Champion!", 1},
      {"the other leaves after the end", false, When::AfterTheEnd, "3:0", "Ann is the Champion!", 2},
  };
  constexpr int kRounds = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Duel duel(kDelay);
    duel.Meet(kRounds);
    DuelPeer& stays = c.makerLeaves ? *duel.bob : *duel.ann;
    Answerer& answers = c.makerLeaves ? duel.bobAnswers : duel.annAnswers;
    const std::size_t seat = c.makerLeaves ? 1 : 0;
    auto pickOnBoth = [&] {
      return duel.RunUntil(
          [&] { return duel.ann->controller().duel().pickPhase() && duel.bob->controller().duel().pickPhase(); }, 10);
    };
    switch (c.when) {
      case When::Intro:
        answers.Follow(stays, Answer::Right, kReaction);
        ASSERT_TRUE(duel.RunUntil([&] { return stays.Text("ScreenText") == "Go!"; }, 10));
        break;
      case When::ClaimOnItsWay:
        ASSERT_TRUE(pickOnBoth());
        duel.Run(0.3);  // as quick as a person
        stays.PressOn(stays.controller().duel().theAnswer());
        stays.Frame();
        ASSERT_EQ(stays.Calls("out", "ClaimAnswer"), 1);
        break;
      case When::AnsweredWrongly:
        ASSERT_TRUE(pickOnBoth());
        stays.PressOn(stays.WrongFigure());
        ASSERT_TRUE(duel.RunUntil([&] { return stays.controller().duel().answeredWrong()[seat]; }, 2));
        break;
      case When::AfterTheEnd:
        answers.Follow(stays, Answer::Right, kReaction);
        ASSERT_TRUE(duel.RunUntil([&] { return Ended(stays); }, 30));
        break;
    }
    const std::string before = stays.Text("ScreenText");
    if (c.makerLeaves) {
      duel.annIn = false;
      duel.ann.reset();  // the rival's program ends
    } else {
      duel.bobIn = false;
      duel.bob.reset();
    }
    if (c.when == When::AfterTheEnd) {
      duel.Run(3);
      EXPECT_EQ(stays.Text("ScreenText"), before);
    } else {
      const auto told = [&] {
        const auto texts = stays.Texts("ScreenText");
        return std::find(texts.begin(), texts.end(), "The rival is Disconnected") != texts.end();
      };
      ASSERT_TRUE(duel.RunUntil(told, 3));
      EXPECT_TRUE(stays.Shown("Home"));
      // The message stays long enough to be read before the duel's next text.
      duel.Run(1.9);
      EXPECT_EQ(stays.Text("ScreenText"), "The rival is Disconnected");
      if (c.when != When::Intro) answers.Follow(stays, Answer::Right, kReaction);
      ASSERT_TRUE(duel.RunUntil([&] { return stays.controller().duel().phase() == DuelPhase::Ended; }, 30));
      duel.Run(2);
    }
    EXPECT_EQ(stays.Text(c.makerLeaves ? "Nick1" : "Nick2"), c.makerLeaves ? "Ann (left)" : "Bob (left)");
    EXPECT_EQ(stays.Text("Score1") + ":" + stays.Text("Score2"), c.scores);
    EXPECT_EQ(stays.Text("ScreenText"), c.result);
    EXPECT_TRUE(stays.Shown("Home"));
    EXPECT_FALSE(stays.Shown("Rematch")) << "no rematch without the rival";
    int decided = 0;
    for (const std::string& t : stays.Texts("ScreenText")) decided += t.rfind("Point to ", 0) == 0 || t == "No points";
    EXPECT_EQ(decided, kRounds);
    EXPECT_EQ(stays.Calls("in", "DealCard"), kRounds) << "one card a round, none dealt twice";
    EXPECT_TRUE(stays.Shown(c.makerLeaves ? "You2" : "You1")) << "the seat mark stays";
    EXPECT_EQ(stays.Calls("in", "TheGameIsOver"), 1);
    for (const Json& j : stays.Lines("rpc")) EXPECT_FALSE(j.contains("dropped")) << j.dump();
    const auto paid = stays.Stores("MyCoins");
    ASSERT_EQ(paid.size(), 1u) << "paid once, at the end";
    EXPECT_EQ(paid[0]["int"], c.coins);
    EXPECT_EQ(stays.Text(c.makerLeaves ? "Coins2Text" : "Coins1Text"), "+" + std::to_string(c.coins));
  }
}

TEST(Duel, TheServiceGoneMidDuelStopsItWithTheWayHomeAndPaysNothing) {
  Duel duel(kDelay);
  duel.Meet(3);
  duel.annAnswers.Follow(*duel.ann, Answer::Right, kReaction);
  ASSERT_TRUE(duel.RunUntil(
      [&] {
        return duel.ann->controller().duel().playersPoints()[0] == 1 &&
               duel.bob->controller().duel().playersPoints()[0] == 1;
      },
      20));
  const std::string scores = duel.ann->Text("Score1") + ":" + duel.ann->Text("Score2");
  duel.hub.reset();
  duel.Run(4);
  for (DuelPeer* p : {duel.ann.get(), duel.bob.get()}) {
    EXPECT_EQ(p->Text("Score1") + ":" + p->Text("Score2"), scores) << "both stop at the last decision";
    EXPECT_EQ(p->Text("ScreenText"), "The connection to the server was lost");
    EXPECT_TRUE(p->Shown("Home"));
    EXPECT_FALSE(p->Shown("Rematch"));
    EXPECT_EQ(p->controller().duel().phase(), DuelPhase::Stopped);
    EXPECT_TRUE(p->Stores("MyCoins").empty());
  }
}

TEST(Duel, BothPressingRematchPlayASecondDuelInTheSameRoom) {
  Duel duel(kDelay);
  duel.Meet(2);
  duel.annAnswers.Follow(*duel.ann, Answer::Right, kReaction);
  ASSERT_TRUE(duel.RunUntil([&] { return Ended(*duel.ann) && Ended(*duel.bob); }, 30));
  duel.Run(0.5);
  ASSERT_TRUE(duel.ann->Shown("Rematch"));
  duel.ann->controller().Rematch();
  duel.Run(0.5);
  EXPECT_EQ(duel.bob->Text("ScreenText"), "The rival wants a rematch");
  EXPECT_EQ(duel.ann->Text("ScreenText"), "Waiting for the rival...");
  // The second duel Bob takes.
  duel.annAnswers.Set(Answer::None);
  duel.bobAnswers.Follow(*duel.bob, Answer::Right, kReaction);
  duel.bob->controller().Rematch();
  ASSERT_TRUE(duel.RunUntil(
      [&] { return duel.ann->Text("ScreenText") == "Ready?" && duel.bob->Text("ScreenText") == "Ready?"; }, 5));
  for (DuelPeer* p : {duel.ann.get(), duel.bob.get()}) {
    EXPECT_EQ(p->Text("Score1") + ":" + p->Text("Score2"), "0:0") << "a fresh table";
    EXPECT_FALSE(p->Shown("Home"));
    EXPECT_FALSE(p->Shown("Coins1"));
  }
  ASSERT_TRUE(duel.RunUntil([&] { return Ended(*duel.ann) && Ended(*duel.bob); }, 30));
  duel.Run(0.5);
  for (DuelPeer* p : {duel.ann.get(), duel.bob.get()}) {
    EXPECT_EQ(p->Text("Score1") + ":" + p->Text("Score2"), "0:2");
    EXPECT_EQ(p->Text("ScreenText"), "Bob is the Champion!");
    EXPECT_EQ(p->Calls("in", "StartTheGame"), 2);
    EXPECT_EQ(p->Stores("MyCoins").size(), 2u) << "paid per duel";
  }
  EXPECT_EQ(duel.bob->Stores("MyCoins").back()["int"], 1);

  // One asks again and the rival goes home: the one waiting is told and keeps Home.
  duel.ann->controller().Rematch();
  duel.Run(0.5);
  duel.bobIn = false;
  duel.bob.reset();
  duel.Run(1);
  EXPECT_EQ(duel.ann->Text("ScreenText"), "The rival left");
  EXPECT_TRUE(duel.ann->Shown("Home"));
  EXPECT_FALSE(duel.ann->Shown("Rematch"));
}

TEST(Duel, CoinsAndTheChampionFollowTheFinalScores) {
  struct Case {
    int p1, p2;
    const char* text;
    const char* coins1;
    const char* coins2;
    const char* music;
    int victoryEmoji;  // which seat shows its victory emoji; 0 for none
  } cases[] = {
      {7, 3, "Ann is the Champion!", "+4", "+0", "victory", 1},
      {3, 6, "Bob is the Champion!", "+0", "+3", "victory", 2},
      {5, 5, "Tie!", "+1", "+1", "defeat", 0},
      {5, 0, "Ann is the Champion!", "+2", "+0", "victory", 1},  // 2.5 goes to the even 2
      {7, 1, "Ann is the Champion!", "+4", "+0", "victory", 1},  // 3.5 goes to the even 4
      {0, 10, "Bob is the Champion!", "+0", "+5", "victory", 2},
      {0, 0, "Tie!", "+0", "+0", "defeat", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.p1) + " to " + std::to_string(c.p2));
    RoomHub hub;
    DuelPeer peer(hub, "Ann", 1);
    peer.Enter();
    peer.Frame();
    GameControllerPVP& ctl = peer.controller();
    ctl.SetPlayer1(0, 0, 0, 0, 3, 11, "Ann");
    ctl.SetPlayer2(0, 0, 0, 0, 4, 12, "Bob");
    // The points as the host's calls give them.
    for (int i = 0; i < c.p1 + c.p2; ++i) ctl.PlayerPoint(i < c.p1 ? 1 : 2);
    const std::size_t images = peer.Lines("image").size();
    ctl.TheGameIsOver();
    EXPECT_EQ(peer.Text("ScreenText"), "The Winner is... ");
    for (int i = 0; i < 95; ++i) peer.Frame();
    EXPECT_EQ(peer.Text("ScreenText"), c.text);
    EXPECT_EQ(peer.Text("Coins1Text"), c.coins1);
    EXPECT_EQ(peer.Text("Coins2Text"), c.coins2);
    EXPECT_EQ(peer.Lines("music").back()["role"], c.music);
    EXPECT_TRUE(peer.Shown("Home"));
    const auto lines = peer.Lines("image");
    std::vector<Json> victory(lines.begin() + static_cast<std::ptrdiff_t>(images), lines.end());
    if (c.victoryEmoji == 0) {
      EXPECT_TRUE(victory.empty());
    } else {
      ASSERT_EQ(victory.size(), 1u);
      EXPECT_EQ(victory[0]["object"], "Emoji" + std::to_string(c.victoryEmoji));
      EXPECT_EQ(victory[0]["index"], c.victoryEmoji == 1 ? 11 : 12);
    }
  }
}

}  // namespace
}  // namespace qf::test
