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

}  // namespace
}  // namespace qf::test
