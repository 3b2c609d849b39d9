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
  const GameControllerPVP& c = p.controller();
  std::string s = std::to_string(c.playersPoints[0]) + ":" + std::to_string(c.playersPoints[1]) + " " +
                  c.playersNickName[0] + "/" + c.playersNickName[1] + " pick " + std::to_string(c.pickPhase) +
                  " answer " + c.theAnswer + " rounds " + std::to_string(c.roundsToPlay) + " card " +
                  p.engine->FindObjectOfType<CardOnline>()->correctAnswer + " board";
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
  ASSERT_TRUE(duel.RunUntil([&] { return duel.ann->controller().pickPhase && duel.bob->controller().pickPhase; }, 10));
  duel.Run(0.5);
}

TEST(DuelFaults, CallsThatBreakTheRulesLeaveBothPeersAsTheyWere) {
  Duel duel;
  ToFirstCard(duel);
  struct Case {
    const char* what;
    bool fromHost;  // sent by Ann, the host, instead of Bob
    NetId object;
    const char* method;  // none: the object's observed state, its numbers in `args`
    RpcArgs args;
  } cases[] = {
      {"a point claimed for the rival", false, kController, "PlayerPoint", {1}},
      {"a point for a peer without a seat", false, kController, "PlayerPoint", {3}},
      {"player 1's profile from player 2", false, kController, "SetPlayer1", {0, 0, 0, 0, 0, 0, "Mallory"}},
      {"an emoji outside the images", false, kController, "SetPlayer2", {0, 0, 0, 0, 999, 0, "Bob"}},
      // Taken, the in-range parts of this profile would change what the seat shows.
      {"a profile with a body outside the images", false, kController, "SetPlayer2", {99, 1, 1, 1, 1, 1, "Bob"}},
      {"a profile with a kit outside the images", false, kController, "SetPlayer2", {1, 1, 1, -1, 1, 1, "Bob"}},
      {"a card the host did not deal", false, kCard, "SendCardInfoRule1", {0, 0, 1, 1, 2}},
      {"a figure index outside the five", true, kCard, "SendCardInfoRule2", {9, 0, 1, 1, 2, 3, 4}},
      {"a negative figure index", true, kCard, "SendCardInfoRule1", {0, 0, 1, -1, 2}},
      {"a card place other than 0 or 1", true, kCard, "SendCardInfoRule1", {0, 2, 1, 1, 2}},
      {"an avatar part outside the images", false, kAvatar1, "UpdateAvatar", {99, 0, 0, 0}},
      {"the answer as a number", false, kController, "GetTheAnswer", {4}},
      {"a board order with two figures on one place", true, kBoard, nullptr, {0, 0, 2, 3, 4}},
      {"a board order with a place outside the five", true, kBoard, nullptr, {0, 1, 2, 3, 5}},
      {"a board order one place short", true, kBoard, nullptr, {0, 1, 2, 3}},
  };
  const std::string ann = Snapshot(*duel.ann), bob = Snapshot(*duel.bob);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DuelPeer& from = *(c.fromHost ? duel.ann : duel.bob);
    if (c.method) {
      ASSERT_TRUE(from.room().Rpc(c.object, c.method, RpcTarget::All, c.args));
      duel.Run(0.3);
    } else {
      // Given straight to the other peer as its room delivers it: the owner's
      // next regular state would put a taken one right before it could be seen.
      StateWriter state;
      for (const RpcArg& n : c.args) state.Int(std::get<std::int32_t>(n));
      DuelPeer& to = *(c.fromHost ? duel.bob : duel.ann);
      to.engine->network()->OnObservedState(c.object, state.bytes, from.room().LocalNumber());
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
  // The duel goes on: Bob can still take the round.
  duel.bob->PressOn(duel.bob->controller().theAnswer);
  duel.Run(0.3);
  EXPECT_EQ(duel.ann->controller().playersPoints[1], 1);
}

TEST(DuelFaults, APeerWithoutASeatSendsNoProfileAndEarnsNothing) {
  Duel duel;
  ToFirstCard(duel);
  duel.bobIn = false;
  duel.bob.reset();
  duel.Run(0.5);
  // Cid finds Ann's room, which keeps Bob's things, and takes number 3.
  DuelPeer cid(duel.hub, "Cid", 3);
  cid.Enter();
  for (int i = 0; i < 60; ++i) {
    duel.Frames();
    cid.Frame();
  }
  ASSERT_EQ(cid.room().LocalNumber(), 3);
  EXPECT_EQ(cid.Calls("out", "SetPlayer1") + cid.Calls("out", "SetPlayer2"), 0);
  const std::string before = Snapshot(*duel.ann);
  ASSERT_TRUE(cid.room().Rpc(kController, "PlayerPoint", RpcTarget::All, {3}));
  for (int i = 0; i < 30; ++i) {
    duel.Frames();
    cid.Frame();
  }
  EXPECT_EQ(Snapshot(*duel.ann), before);
  cid.controller().finalCoinsRewards = {4, 4};
  cid.controller().IsGameOver.Raise(cid.controller());
  EXPECT_TRUE(cid.Stores("MyCoins").empty());
}

TEST(DuelFaults, EachPressIsJudgedExactlyOnce) {
  Duel duel;
  ToFirstCard(duel);
  // A press in a frame with two fixed steps: Bob's wrong answer, judged once.
  duel.bob->PressOn(duel.bob->WrongFigure());
  duel.bob->Frame(0.045);
  EXPECT_EQ(duel.bob->Calls("out", "ThatsToBad"), 1);
  EXPECT_EQ(duel.bob->Calls("out", "PlayerAnswer"), 1);

  // A press in a frame without a fixed step waits for the next one.
  duel.ann->engine->SetTimeScale(0);
  duel.ann->PressOn(duel.ann->controller().theAnswer);
  duel.ann->Frame();
  EXPECT_EQ(duel.ann->Calls("out", "PlayerAnswer"), 0);
  duel.ann->engine->SetTimeScale(1);
  duel.ann->Frame(0.025);
  EXPECT_EQ(duel.ann->Calls("out", "PlayerPoint"), 1);
  EXPECT_EQ(duel.ann->Calls("out", "PlayerAnswer"), 1);

  // Keys 1 to 5 name the table places left to right: a key answers too.
  duel.Run(4);
  ASSERT_TRUE(duel.bob->controller().pickPhase);
  const auto* board = duel.bob->engine->FindObjectOfType<FiguresOnline>();
  // The camera looks down the table from its near side: the leftmost on screen has the lowest x.
  std::size_t place = 0;
  std::vector<GameObject*> byX = board->FigureObjects();
  std::sort(byX.begin(), byX.end(), [](GameObject* a, GameObject* b) { return a->position().x < b->position().x; });
  for (std::size_t i = 0; i < byX.size(); ++i)
    if (byX[i]->name() == duel.bob->controller().theAnswer) place = i;
  duel.bob->engine->input().PressKey(static_cast<KeyCode>(static_cast<int>(KeyCode::Digit1) + static_cast<int>(place)));
  duel.bob->Frame(0.025);
  EXPECT_EQ(duel.bob->Calls("out", "PlayerPoint"), 1);
}

}  // namespace
}  // namespace qf::test
