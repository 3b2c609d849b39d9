// Whole duels between two copies of the game on the in-process room hub with a
// set delay: the message flow of a round, the endings, the rival leaving.
#include <gtest/gtest.h>

#include "duel_fixture.h"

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

TEST(Duel, AnnTakesEveryRoundAndEachPeerRunsTheProtocolsMessages) {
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
    EXPECT_EQ(p->controller().roundsToPlay, 0);
    // One start, then per taken round one results sequence of each peer's own.
    EXPECT_EQ(p->Calls("out", "StartTheGame"), 1);
    EXPECT_EQ(p->Calls("out", "StartDraw"), kRounds + 1);
    EXPECT_EQ(p->Calls("in", "StartDraw"), 2 * (kRounds + 1));
    EXPECT_EQ(p->Calls("out", "EnterRandomCard"), 2 * kRounds);
    EXPECT_EQ(p->Calls("out", "UpdateRandomValue"), 2 * kRounds);
    EXPECT_EQ(p->Calls("in", "SendCardInfoRule1") + p->Calls("in", "SendCardInfoRule2"), 4 * kRounds);
    EXPECT_EQ(p->Calls("out", "GetTheAnswer"), 4 * kRounds);
    EXPECT_EQ(p->Calls("in", "GetTheAnswer"), 8 * kRounds);
    EXPECT_EQ(p->Calls("in", "PlayerPoint"), kRounds);
    EXPECT_EQ(p->Calls("in", "UpdateAvatar"), 4) << "each display twice";
    // Two draw phases at 0 on each peer: four match-end sequences, one payment.
    EXPECT_EQ(p->Calls("out", "TheGameIsOver"), 2);
    EXPECT_EQ(p->Calls("in", "TheGameIsOver"), 4);
    int gameOvers = 0;
    for (const Json& j : p->Lines("event")) gameOvers += j["name"] == "IsGameOver";
    EXPECT_EQ(gameOvers, 4);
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
  // The host deals and reshuffles for both.
  EXPECT_EQ(ann.Calls("in", "EnterRandomCard"), 4 * kRounds);
  EXPECT_EQ(ann.Calls("in", "UpdateRandomValue"), 4 * kRounds);
  EXPECT_EQ(bob.Calls("in", "EnterRandomCard"), 0);
  EXPECT_EQ(bob.Calls("in", "UpdateRandomValue"), 0);
  EXPECT_EQ(ann.Calls("out", "PlayerPoint"), kRounds);
  EXPECT_EQ(bob.Calls("out", "PlayerPoint"), 0);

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

  // Both see the figures where the host put them.
  const auto annBoard = ann.engine->FindObjectOfType<FiguresOnline>()->placeOrder();
  EXPECT_EQ(bob.engine->FindObjectOfType<FiguresOnline>()->placeOrder(), annBoard);
}

TEST(Duel, ARoundBothAnswerWronglyCountsDownTwiceAndStillEndsTheDuel) {
  Duel duel(kDelay);
  duel.Meet();
  duel.ann->controller().roundsToPlay = 1;
  duel.bob->controller().roundsToPlay = 1;
  duel.annAnswers.Follow(*duel.ann, Answer::Wrong, kReaction);
  duel.bobAnswers.Follow(*duel.bob, Answer::Wrong, kReaction + 0.05);
  ASSERT_TRUE(duel.RunUntil([&] { return Ended(*duel.ann) && Ended(*duel.bob); }, 30));
  duel.Run(1);
  for (DuelPeer* p : {duel.ann.get(), duel.bob.get()}) {
    EXPECT_EQ(p->controller().roundsToPlay, -1);
    EXPECT_EQ(p->Calls("out", "ThatsToBad"), 1);
    EXPECT_EQ(p->Calls("out", "AllWrongResults"), 1);
    EXPECT_EQ(p->Calls("in", "AllWrongResults"), 2);
    EXPECT_EQ(p->Calls("in", "StartDraw"), 2 + 4);
    EXPECT_EQ(p->Calls("out", "TheGameIsOver"), 4);
    EXPECT_EQ(p->Text("ScreenText"), "Tie!");
    const auto texts = p->Texts("ScreenText");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "No points"), 2);
  }
}

TEST(Duel, BothRightWithinTheDelayEachPeerCreditsItsOwnPlayer) {
  Duel duel(kDelay);
  duel.Meet();
  duel.ann->controller().roundsToPlay = 1;
  duel.bob->controller().roundsToPlay = 1;
  // Bob's first card comes a delay before Ann's; both tap once every card is
  // in, Ann 0.05 s after Bob, before his point reaches her.
  duel.annAnswers.Follow(*duel.ann, Answer::Right, 0.95);
  duel.bobAnswers.Follow(*duel.bob, Answer::Right, 1.0);
  ASSERT_TRUE(duel.RunUntil([&] { return Ended(*duel.ann) && Ended(*duel.bob); }, 30));
  EXPECT_EQ(duel.ann->Text("Score1") + ":" + duel.ann->Text("Score2"), "1:0");
  EXPECT_EQ(duel.bob->Text("Score1") + ":" + duel.bob->Text("Score2"), "0:1");
  EXPECT_EQ(duel.ann->Text("ScreenText"), "Ann is the Champion!");
  EXPECT_EQ(duel.bob->Text("ScreenText"), "Bob is the Champion!");
}

TEST(Duel, TheRivalLeavingShowsTheMessageUntilTheDuelHasEnded) {
  for (bool afterTheEnd : {false, true}) {
    SCOPED_TRACE(afterTheEnd ? "after the end" : "during the duel");
    Duel duel(kDelay);
    duel.Meet();
    duel.ann->controller().roundsToPlay = 1;
    duel.bob->controller().roundsToPlay = 1;
    duel.annAnswers.Follow(*duel.ann, Answer::Right, kReaction);
    if (afterTheEnd)
      ASSERT_TRUE(duel.RunUntil([&] { return Ended(*duel.ann); }, 30));
    else
      ASSERT_TRUE(duel.RunUntil([&] { return duel.ann->Text("ScreenText") == "Go!"; }, 10));
    const std::string before = duel.ann->Text("ScreenText");
    duel.bobIn = false;
    duel.bob.reset();  // the rival's program ends
    duel.Run(1.5);
    if (afterTheEnd) {
      EXPECT_EQ(duel.ann->Text("ScreenText"), before);
    } else {
      const auto texts = duel.ann->Texts("ScreenText");
      EXPECT_EQ(std::count(texts.begin(), texts.end(), "The rival is Disconnected"), 1);
      EXPECT_EQ(texts.back(), "Draw Phase") << "the next draw phase replaces the message";
    }
    EXPECT_TRUE(duel.ann->Shown("Home"));
    EXPECT_EQ(duel.ann->Stores("MyCoins").size(), afterTheEnd ? 1u : 0u) << "no reward for a left duel";
  }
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
    ctl.playersPoints = {c.p1, c.p2};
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
