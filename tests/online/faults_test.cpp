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

int OutCalls(const DuelPeer& p) {
  int n = 0;
  for (const Json& j : p.Lines("rpc")) n += j["dir"] == "out";
  return n;
}

// A modified rival (Bob) or a host sending out of turn: every such call is
// dropped and traced, and neither peer's duel changes.
TEST(DuelFaults, CallsOutOfPlaceAreDroppedAndChangeNothing) {
  Duel duel;
  ToFirstCard(duel);
  struct Case {
    const char* what;
    bool fromHost;  // sent by Ann, the host, instead of Bob
    NetId object;
    const char* method;  // none: the object's observed state, its numbers in `args`
    RpcTarget target;
    RpcArgs args;
  } cases[] = {
      {"the end of the duel from the rival", false, kController, "TheGameIsOver", RpcTarget::All, {}},
      {"the end of the duel with rounds left", true, kController, "TheGameIsOver", RpcTarget::All, {}},
      {"no points from the rival", false, kController, "AllWrongResults", RpcTarget::All, {1}},
      {"no points before both answered", true, kController, "AllWrongResults", RpcTarget::All, {1}},
      {"a draw from the rival", false, kController, "StartDraw", RpcTarget::All, {2}},
      {"a draw in the pick phase", true, kController, "StartDraw", RpcTarget::All, {2}},
      {"a start from the rival", false, kController, "StartTheGame", RpcTarget::All, {}},
      {"a second start", true, kController, "StartTheGame", RpcTarget::All, {}},
      {"a decided point from the rival", false, kController, "PlayerPoint", RpcTarget::All, {2, 1}},
      {"a point for another round", true, kController, "PlayerPoint", RpcTarget::All, {1, 7}},
      {"a point for a peer without a seat", true, kController, "PlayerPoint", RpcTarget::All, {3, 1}},
      {"a wrong answer decided by the rival", false, kController, "ThatsToBad", RpcTarget::All, {1, 1}},
      {"a claim for a round that is over", false, kController, "ClaimAnswer", RpcTarget::Host, {0, "Fox"}},
      {"a claim for a round to come", false, kController, "ClaimAnswer", RpcTarget::Host, {2, "Fox"}},
      {"player 1's profile from player 2", false, kController, "SetPlayer1", RpcTarget::All, {0, 0, 0, 0, 0, 0, "M"}},
      {"a second profile", false, kController, "SetPlayer2", RpcTarget::All, {1, 1, 1, 1, 1, 1, "Bob"}},
      {"a profile with a body outside the images",
       false,
       kController,
       "SetPlayer2",
       RpcTarget::All,
       {99, 1, 1, 1, 1, 1, "Bob"}},
      {"a profile with a kit outside the images",
       false,
       kController,
       "SetPlayer2",
       RpcTarget::All,
       {1, 1, 1, -1, 1, 1, "Bob"}},
      {"an emoji outside the images", false, kController, "SetPlayer2", RpcTarget::All, {0, 0, 0, 0, 999, 0, "Bob"}},
      {"an answer from the rival", false, kController, "GetTheAnswer", RpcTarget::All, {"Fox", 1}},
      {"a second answer in a round", true, kController, "GetTheAnswer", RpcTarget::All, {"Fox", 1}},
      {"the answer as a number", true, kController, "GetTheAnswer", RpcTarget::All, {4, 1}},
      {"a card the host did not deal", false, kCard, "SendCardInfoRule1", RpcTarget::All, {0, 0, 1, 1, 2}},
      {"a second card in a round", true, kCard, "SendCardInfoRule2", RpcTarget::All, {0, 0, 1, 1, 2, 3, 4}},
      {"a deal asked for by the rival", false, kCard, "EnterRandomCard", RpcTarget::Host, {}},
      {"a reshuffle asked for by the rival", false, kBoard, "UpdateRandomValue", RpcTarget::Host, {}},
      {"the rival's avatar on seat 1", false, kAvatar1, "UpdateAvatar", RpcTarget::All, {1, 1, 1, 1}},
      {"the rival's avatar again", false, kAvatar1 + 1, "UpdateAvatar", RpcTarget::All, {1, 1, 1, 1}},
      {"a rematch during the duel", false, kController, "Rematch", RpcTarget::All, {}},
      {"a board order with two figures on one place", true, kBoard, nullptr, RpcTarget::All, {0, 0, 2, 3, 4}},
      {"a board order with a place outside the five", true, kBoard, nullptr, RpcTarget::All, {0, 1, 2, 3, 5}},
      {"a board order one place short", true, kBoard, nullptr, RpcTarget::All, {0, 1, 2, 3}},
  };
  const std::string ann = Snapshot(*duel.ann), bob = Snapshot(*duel.bob);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DuelPeer& sender = c.fromHost ? *duel.ann : *duel.bob;
    DuelPeer& receiver = c.fromHost ? *duel.bob : *duel.ann;
    if (c.method) {
      const int dropped = receiver.Calls("in", c.method, true);
      ASSERT_TRUE(sender.engine->network()->Rpc(c.object, c.method, c.target, c.args));
      duel.Run(1);  // the peers' clocks differ by the time Ann waited alone
      EXPECT_EQ(receiver.Calls("in", c.method, true), dropped + 1);
    } else {
      // Given straight to the other peer as its room delivers it: the owner's
      // next regular state would put a taken one right before it could be seen.
      StateWriter state;
      for (const RpcArg& n : c.args) state.Int(std::get<std::int32_t>(n));
      receiver.engine->network()->OnObservedState(c.object, state.bytes, sender.room().LocalNumber());
    }
    EXPECT_EQ(Snapshot(*duel.ann), ann);
    EXPECT_EQ(Snapshot(*duel.bob), bob);
  }
  // The way in is open: an order that gives each figure a place of its own is taken.
  StateWriter swapped;
  std::vector<int> order = duel.bob->engine->FindObjectOfType<FiguresOnline>()->placeOrder();
  std::swap(order[0], order[1]);
  for (int place : order) swapped.Int(place);
  duel.bob->engine->network()->OnObservedState(kBoard, swapped.bytes, duel.ann->room().LocalNumber());
  EXPECT_EQ(duel.bob->engine->FindObjectOfType<FiguresOnline>()->placeOrder(), order);
  // The duel goes on: Bob can still take the round, and it counts on both.
  duel.bob->PressOn(duel.bob->controller().duel().theAnswer());
  duel.Run(0.5);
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
    duel.bob->engine->network()->Rpc(kController, "StartTheGame", RpcTarget::All, {});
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
