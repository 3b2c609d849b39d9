// A duel's game whose connection is lost: both screens mark its seat while it
// gets back in, and the marks go once it is back.
#include "online/duel_fixture.h"

namespace qf::test {
namespace {

TEST(DuelReconnect, TheSeatOfAGameGettingBackInIsMarkedOnBothScreensUntilItIsBack) {
  Duel duel;
  auto link = duel.hub->NewLink();
  const net::RoomLink& bobsLink = *link;
  duel.bob = std::make_unique<DuelPeer>(std::make_unique<RoomClient>(std::move(link)), kHubSettings, "Bob", 2);
  duel.Meet();
  duel.Run(1);
  for (DuelPeer* p : {duel.ann.get(), duel.bob.get()}) {
    EXPECT_FALSE(p->Shown("Away1"));
    EXPECT_FALSE(p->Shown("Away2"));
  }

  duel.hub->Sever(bobsLink);
  ASSERT_TRUE(duel.RunUntil([&] { return duel.ann->Shown("Away2") && duel.bob->Shown("Away2"); }, 1));
  EXPECT_EQ(duel.ann->Text("Away2"), "Reconnecting...");
  EXPECT_FALSE(duel.ann->Shown("Away1"));
  EXPECT_TRUE(duel.ann->Shown("You1")) << "the seats' other marks stay";
  EXPECT_TRUE(duel.bob->Shown("You2"));

  ASSERT_TRUE(duel.RunUntil([&] { return !duel.ann->Shown("Away2") && !duel.bob->Shown("Away2"); }, 3));
  EXPECT_EQ(duel.bob->room().LocalNumber(), 2);
  EXPECT_EQ(duel.ann->room().PlayerCount(), 2);
  const auto rooms = duel.ann->Lines("room");
  bool away = false, back = false;
  for (const Json& j : rooms) {
    away |= j["what"] == "away" && j["number"] == 2;
    back |= j["what"] == "back" && j["number"] == 2;
  }
  EXPECT_TRUE(away && back);
}

// Lost in the middle of a round, a game is sent the duel as it stands once it
// is back: from then on both screens show the same round and scores, and the
// duel ends alike on both, each round taken once.
TEST(DuelReconnect, AGameBackInTheDuelAgreesWithItsRivalToTheEnd) {
  Duel duel;
  auto link = duel.hub->NewLink();
  const net::RoomLink& bobsLink = *link;
  duel.bob = std::make_unique<DuelPeer>(std::make_unique<RoomClient>(std::move(link)), kHubSettings, "Bob", 2);
  duel.Meet(4);
  duel.annAnswers.Follow(*duel.ann, Answer::Right, 0.3);
  const DuelState& annDuel = duel.ann->controller().duel();
  const DuelState& bobDuel = duel.bob->controller().duel();
  ASSERT_TRUE(duel.RunUntil([&] { return bobDuel.round() == 2 && bobDuel.pickPhase(); }, 30));

  duel.hub->Sever(bobsLink);
  duel.bobIn = false;  // Bob's game stands still while the duel goes on without it
  ASSERT_TRUE(duel.RunUntil([&] { return duel.ann->Shown("Away2") && annDuel.round() == 3; }, 10));
  duel.bobIn = true;
  ASSERT_TRUE(duel.RunUntil([&] { return !duel.bob->Shown("Away2") && !duel.ann->Shown("Away2"); }, 3));
  duel.Run(0.1);
  EXPECT_EQ(bobDuel.round(), annDuel.round());
  EXPECT_EQ(bobDuel.playersPoints(), annDuel.playersPoints());

  ASSERT_TRUE(duel.RunUntil([&] { return duel.ann->Shown("Home") && duel.bob->Shown("Home"); }, 60))
      << "ann " << static_cast<int>(annDuel.phase()) << " r" << annDuel.round() << " bob "
      << static_cast<int>(bobDuel.phase()) << " r" << bobDuel.round() << " " << duel.ann->Text("ScreenText") << " | "
      << duel.bob->Text("ScreenText");
  duel.Run(1);
  EXPECT_EQ(duel.bob->Text("Score1") + ":" + duel.bob->Text("Score2"),
            duel.ann->Text("Score1") + ":" + duel.ann->Text("Score2"));
  EXPECT_EQ(annDuel.playersPoints()[0] + annDuel.playersPoints()[1], 4) << "each round taken once";
  EXPECT_EQ(duel.bob->Text("ScreenText"), duel.ann->Text("ScreenText"));
}

}  // namespace
}  // namespace qf::test
