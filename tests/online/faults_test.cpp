// What a peer may not do to the other's duel, and taps that must be judged
// exactly once however the frames and fixed steps fall.
#include <gtest/gtest.h>

#include "duel_fixture.h"
#include "online/card_online.h"
#include "platform/ui.h"

namespace qf::test {
namespace {

constexpr NetId kController = 1, kCard = 2, kBoard = 3, kAvatar1 = 21;

// What a bad call could change on a peer.
std::string Snapshot(const DuelPeer& p) {
  const DuelState& d = p.controller().duel();
  std::string s = std::to_string(d.playersPoints()[0]) + ":" + std::to_string(d.playersPoints()[1]) + " " +
                  p.controller().playersNickName[0] + "/" + p.controller().playersNickName[1] + " " +
                  PhaseName(d.phase()) + " round " + std::to_string(d.round()) + " answer " + d.theAnswer() +
                  " rounds " + std::to_string(d.roundsToPlay()) + " wrong " + std::to_string(d.answersCounter()) +
                  " card " + p.engine->FindObjectOfType<CardOnline>()->correctAnswer + " screen " +
                  p.Text("ScreenText") + " board";
  for (int place : p.engine->FindObjectOfType<FiguresOnline>()->placeOrder()) s += " " + std::to_string(place);
  for (const char* image :
       {"Avatar1Body", "Avatar1Face", "Avatar2Body", "Avatar2Face", "Avatar2Hair", "Avatar2Kit", "Emoji1", "Emoji2"})
    s += std::string(" ") + image + "=" +
         std::to_string(p.engine->FindObject(image, true)->GetComponent<Image>()->sprite().index);
  return s;
}

// Met, the first card laid out on both, nobody has answered.
void ToFirstCard(Duel& duel) {
  duel.Meet();
  ASSERT_TRUE(duel.RunUntil(
      [&] { return duel.ann->controller().duel().pickPhase() && duel.bob->controller().duel().pickPhase(); }, 10));
  duel.Run(0.5);
}

// The calls a game sends, but for its answers to the referee's echoes, which come whatever the rival does.
int OutCalls(const DuelPeer& p) {
  int n = 0;
  for (const Json& j : p.Lines("rpc")) n += j["dir"] == "out" && j["method"] != "EchoBack";
  return n;
}

// A modified game (the rival, Bob, or the room's maker, Ann) sending what is
// the referee's, and the referee's own calls out of place: every such call is
// dropped and traced, and neither game's duel changes.
TEST(DuelFaults, CallsOutOfPlaceAreDroppedAndChangeNothing) {
  server::ServerLimits limits;
  limits.referee.roundSeconds = 60;  // the round stays open through every case
  Duel duel(0.1, {}, {}, limits);
  ToFirstCard(duel);
  enum class From { Rival, Maker, Referee };  // the referee's are given to Ann as her room delivers them
  struct Case {
    const char* what;
    From from;
    NetId object;
    const char* method;
    RpcArgs args;
  } cases[] = {
      {"the end of the duel from the rival", From::Rival, kController, "TheGameIsOver", {0, 0}},
      {"the end of the duel from the room's maker", From::Maker, kController, "TheGameIsOver", {1, 0}},
      {"the end of the duel with rounds left", From::Referee, kController, "TheGameIsOver", {0, 0}},
      {"no points from the rival", From::Rival, kController, "AllWrongResults", {1}},
      {"no points for another round", From::Referee, kController, "AllWrongResults", {2}},
      {"a draw from the room's maker", From::Maker, kController, "StartDraw", {2}},
      {"a draw in the pick phase", From::Referee, kController, "StartDraw", {2}},
      {"a start from the rival", From::Rival, kController, "StartTheGame", {10}},
      {"a second start", From::Referee, kController, "StartTheGame", {10}},
      {"a point the rival gives itself", From::Rival, kController, "PlayerPoint", {2, 1}},
      {"a point the room's maker gives itself", From::Maker, kController, "PlayerPoint", {1, 1}},
      {"a point for another round", From::Referee, kController, "PlayerPoint", {1, 7}},
      {"a point for a peer without a seat", From::Referee, kController, "PlayerPoint", {3, 1}},
      {"a wrong answer decided by the rival", From::Rival, kController, "ThatsToBad", {1, 1}},
      {"a margin for the other seat", From::Referee, kController, "TooLate", {2, 1, 50}},
      {"a claim sent to the rival instead of the referee", From::Rival, kController, "ClaimAnswer", {1, 0}},
      {"player 1's profile from player 2", From::Rival, kController, "SetPlayer1", {0, 0, 0, 0, 0, 0, "M"}},
      {"a second profile", From::Rival, kController, "SetPlayer2", {1, 1, 1, 1, 1, 1, "Bob"}},
      {"a profile with a body outside the images", From::Rival, kController, "SetPlayer2", {99, 1, 1, 1, 1, 1, "Bob"}},
      {"a profile with a kit outside the images", From::Rival, kController, "SetPlayer2", {1, 1, 1, -1, 1, 1, "Bob"}},
      {"an emoji outside the images", From::Rival, kController, "SetPlayer2", {0, 0, 0, 0, 999, 0, "Bob"}},
      {"a card the rival dealt", From::Rival, kCard, "DealCard", {1, 0, 0, 0, 1, 2}},
      {"a card the room's maker dealt", From::Maker, kCard, "DealCard", {1, 0, 0, 0, 1, 2}},
      {"a second card in a round", From::Referee, kCard, "DealCard", {1, 0, 0, 0, 1, 2}},
      {"a reshuffle from the room's maker", From::Maker, kBoard, "SetPlaces", {1, 4, 3, 2, 1, 0}},
      {"a board order with two figures on one place", From::Referee, kBoard, "SetPlaces", {1, 0, 0, 2, 3, 4}},
      {"a board order with a place outside the five", From::Referee, kBoard, "SetPlaces", {1, 0, 1, 2, 3, 5}},
      {"the rival's avatar on seat 1", From::Rival, kAvatar1, "UpdateAvatar", {1, 1, 1, 1}},
      {"the rival's avatar again", From::Rival, kAvatar1 + 1, "UpdateAvatar", {1, 1, 1, 1}},
      {"a rematch asked during the duel", From::Referee, kController, "RematchAsked", {2}},
      {"a rematch the rival says it asked for", From::Rival, kController, "RematchAsked", {2}},
  };
  const std::string ann = Snapshot(*duel.ann), bob = Snapshot(*duel.bob);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DuelPeer& receiver = c.from == From::Maker ? *duel.bob : *duel.ann;
    const int dropped = receiver.Calls("in", c.method, true);
    if (c.from == From::Referee) {
      receiver.engine->network()->OnRpc(c.object, c.method, c.args, net::duel::kReferee);
    } else {
      DuelPeer& sender = c.from == From::Maker ? *duel.ann : *duel.bob;
      ASSERT_TRUE(sender.engine->network()->Rpc(c.object, c.method, RpcTarget::All, c.args));
      duel.Run(0.3);
    }
    EXPECT_EQ(receiver.Calls("in", c.method, true), dropped + 1);
    EXPECT_EQ(Snapshot(*duel.ann), ann);
    EXPECT_EQ(Snapshot(*duel.bob), bob);
  }
  // The way in is open: the referee's order that gives each figure a place of its own is taken.
  std::vector<int> order = duel.bob->engine->FindObjectOfType<FiguresOnline>()->placeOrder();
  std::swap(order[0], order[1]);
  RpcArgs places{1};
  for (int place : order) places.emplace_back(place);
  duel.bob->engine->network()->OnRpc(kBoard, "SetPlaces", places, net::duel::kReferee);
  EXPECT_EQ(duel.bob->engine->FindObjectOfType<FiguresOnline>()->placeOrder(), order);
  // The duel goes on: Bob can still take the round, and it counts on both.
  duel.bob->PressOn(duel.bob->controller().duel().theAnswer());
  duel.Run(1);
  EXPECT_EQ(duel.ann->controller().duel().playersPoints()[1], 1);
  EXPECT_EQ(duel.bob->controller().duel().playersPoints()[1], 1);
}

// A burst of legal-looking calls from the rival gets no answer at all: the
// honest game never multiplies a rival's traffic.
TEST(DuelFaults, ABurstOfCallsFromTheRivalIsNotAnswered) {
  Duel duel;
  ToFirstCard(duel);
  const int before = OutCalls(*duel.ann);
  for (int i = 0; i < 40; ++i) {
    duel.bob->engine->network()->Rpc(kController, "StartDraw", RpcTarget::All, {2});
    duel.bob->engine->network()->Rpc(kController, "StartTheGame", RpcTarget::All, {10});
  }
  duel.Run(0.5);
  EXPECT_EQ(OutCalls(*duel.ann), before);
  EXPECT_EQ(duel.ann->Calls("in", "StartDraw", true), 40);
}

// Calls and copies that a server relays as this game's own, which it never
// sent or made, are refused: nothing is credited and nothing is paid.
TEST(DuelFaults, WhatClaimsToBeThisGamesOwnIsRefused) {
  Duel duel;
  ToFirstCard(duel);
  DuelPeer& ann = *duel.ann;
  NetworkObjects& net = *ann.engine->network();
  const std::string before = Snapshot(ann);
  for (int i = 0; i < 50; ++i) net.OnRpc(kController, "PlayerPoint", {1, 1}, 1);
  net.OnRpc(kController, "ClaimAnswer", {1, ann.controller().duel().theAnswer()}, 1);
  EXPECT_EQ(Snapshot(ann), before);
  EXPECT_EQ(ann.Calls("in", "PlayerPoint", true), 50);
  const std::size_t players = ann.engine->FindObjectsOfType<PlayerOnline>(true).size();
  net.OnNetworkCopy({1 * kNetIdsPerPeer + 50, "Player", 1, {}, Quat::Identity()});
  EXPECT_EQ(ann.engine->FindObjectsOfType<PlayerOnline>(true).size(), players);
  bool refused = false;
  for (const Json& j : ann.Lines("room")) refused |= j["what"] == "copy" && j.value("dropped", "") != "";
  EXPECT_TRUE(refused);
  // However many ends of a duel arrive, the reward is paid once.
  ann.controller().TheGameIsOver();
  for (int i = 0; i < 5; ++i) ann.controller().IsGameOver.Raise(ann.controller());
  duel.Run(2);
  EXPECT_EQ(ann.Stores("MyCoins").size(), 1u);
}

// The rival leaves mid-duel and a third game looks for one: it gets a fresh
// room, and the duel it would have broken into goes on for Ann alone.
TEST(DuelFaults, AGameLookingForADuelNeverJoinsOneBegun) {
  Duel duel;
  ToFirstCard(duel);
  duel.bobIn = false;
  duel.bob.reset();
  duel.Run(0.5);
  DuelPeer cid(*duel.hub, "Cid", 3);
  cid.Enter();
  for (int i = 0; i < 120; ++i) {
    duel.Frames();
    cid.Frame();
  }
  ASSERT_TRUE(cid.room().InRoom());
  EXPECT_EQ(cid.room().LocalNumber(), 1) << "a room of its own";
  EXPECT_EQ(cid.room().PlayerCount(), 1);
  EXPECT_EQ(duel.ann->room().PlayerCount(), 1);
  EXPECT_TRUE(duel.ann->controller().duel().pickPhase()) << "the card waits for Ann's answer";
  EXPECT_EQ(duel.ann->Text("ScreenText"), "The rival is Disconnected");
  EXPECT_EQ(duel.ann->Calls("in", "StartDraw"), 1) << "no one else's rounds";
  EXPECT_TRUE(duel.ann->Stores("MyCoins").empty());
}

TEST(DuelFaults, EachPressIsJudgedExactlyOnce) {
  Duel duel;
  ToFirstCard(duel);
  // A press in a frame with two fixed steps: Bob's wrong answer, judged once.
  duel.bob->PressOn(duel.bob->WrongFigure());
  duel.bob->Frame(0.045);
  EXPECT_EQ(duel.bob->Calls("out", "ClaimAnswer"), 1);
  EXPECT_EQ(duel.bob->Calls("out", "PlayerAnswer"), 1);

  // A press in a frame without a fixed step waits for the next one.
  duel.ann->engine->SetTimeScale(0);
  duel.ann->PressOn(duel.ann->controller().duel().theAnswer());
  duel.ann->Frame();
  EXPECT_EQ(duel.ann->Calls("out", "PlayerAnswer"), 0);
  duel.ann->engine->SetTimeScale(1);
  duel.ann->Frame(0.025);
  EXPECT_EQ(duel.ann->Calls("out", "ClaimAnswer"), 1);
  EXPECT_EQ(duel.ann->Calls("out", "PlayerAnswer"), 1);

  // Keys 1 to 5 name the table places left to right: a key answers too.
  duel.Run(4);
  ASSERT_TRUE(duel.bob->controller().duel().pickPhase());
  const auto* board = duel.bob->engine->FindObjectOfType<FiguresOnline>();
  // The camera looks down the table from its near side: the leftmost on screen has the lowest x.
  std::size_t place = 0;
  std::vector<GameObject*> byX = board->FigureObjects();
  std::sort(byX.begin(), byX.end(), [](GameObject* a, GameObject* b) { return a->position().x < b->position().x; });
  for (std::size_t i = 0; i < byX.size(); ++i)
    if (byX[i]->name() == duel.bob->controller().duel().theAnswer()) place = i;
  duel.bob->engine->input().PressKey(static_cast<KeyCode>(static_cast<int>(KeyCode::Digit1) + static_cast<int>(place)));
  duel.bob->Frame(0.025);
  EXPECT_EQ(duel.bob->Calls("out", "ClaimAnswer"), 2);
  duel.Run(0.5);
  EXPECT_EQ(duel.bob->controller().duel().playersPoints()[1], 1);
}

}  // namespace
}  // namespace qf::test
