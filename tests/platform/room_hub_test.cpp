#include "platform/room_hub/room_hub.h"

#include "room_contract.h"

namespace {

using Log = std::vector<std::string>;
using qf::RpcTarget;

const qf::RoomSettings kSettings{"hub:0", "quickfive-tests", "1"};

class HubBed final : public PolledRoomBed {
 public:
  explicit HubBed(double delay) : PolledRoomBed(0.01) { hub_.SetDelay(delay); }
  qf::RoomSettings Settings() const override { return kSettings; }

 protected:
  std::unique_ptr<qf::RoomService> MakeClient() override { return hub_.NewClient(); }

 private:
  qf::RoomHub hub_;
};

INSTANTIATE_TEST_SUITE_P(Hub, RoomContract,
                         ::testing::Values(RoomBedParam{"NoDelay", [] { return std::make_unique<HubBed>(0.0); }},
                                           RoomBedParam{"Delay50ms", [] { return std::make_unique<HubBed>(0.05); }}),
                         RoomBedName);

// Ann creates a room and Bob joins it, with no delay on the way.
void MeetInARoom(qf::RoomService& ann, qf::RoomService& bob) {
  ann.ConnectUsingSettings(kSettings);
  bob.ConnectUsingSettings(kSettings);
  ann.Poll(0);
  bob.Poll(0);
  ann.CreateRoom({});
  ann.Poll(0);
  bob.JoinRandomRoom();
  bob.Poll(0);
}

TEST(RoomHub, MessagesArriveOnceTheReceiversClockPassesTheDelay) {
  qf::RoomHub hub;
  hub.SetDelay(0.5);
  auto ann = hub.NewClient();
  auto bob = hub.NewClient();
  RoomRecorder a(*ann), b(*bob);

  ann->Poll(1.0);
  ASSERT_TRUE(ann->ConnectUsingSettings(kSettings));
  ann->Poll(1.49);
  EXPECT_TRUE(a.log.empty());
  ann->Poll(1.5);
  EXPECT_EQ(a.Take(), Log{"connected"});
  ASSERT_TRUE(ann->CreateRoom({}));
  ann->Poll(1.99);
  EXPECT_TRUE(a.log.empty());
  ann->Poll(2.0);
  EXPECT_EQ(a.Take(), (Log{"created", "joined 1 host 1 count 1"}));

  bob->Poll(2.0);
  ASSERT_TRUE(bob->ConnectUsingSettings(kSettings));
  bob->Poll(2.5);
  ASSERT_TRUE(bob->JoinRandomRoom());
  ann->Poll(2.99);
  EXPECT_TRUE(a.log.empty());
  ann->Poll(3.0);
  EXPECT_EQ(a.Take(), Log{"entered 2 "});
  bob->Poll(3.0);
  EXPECT_EQ(b.Take(), (Log{"connected", "joined 2 host 1 count 2"}));

  // Sent at Ann's time 3; the local run does not wait, Bob's does.
  ASSERT_TRUE(ann->Rpc(7, "Play", RpcTarget::All, {}));
  EXPECT_EQ(a.Take(), Log{"rpc 7 Play() from 1"});
  bob->Poll(3.49);
  EXPECT_TRUE(b.log.empty());
  bob->Poll(3.5);
  EXPECT_EQ(b.Take(), Log{"rpc 7 Play() from 1"});

  // States still on the way give way to a newer one.
  for (uint8_t s = 1; s <= 3; ++s) ASSERT_TRUE(ann->SendObservedState(7, {s}));
  bob->Poll(3.5);
  EXPECT_EQ(b.Take(), Log{"state 7 3 from 1"});
}

TEST(RoomHub, CreateRoomFailsPastTheRoomLimit) {
  qf::RoomHub hub;
  hub.SetRoomLimit(1);
  auto ann = hub.NewClient();
  auto bob = hub.NewClient();
  RoomRecorder a(*ann), b(*bob);
  ASSERT_TRUE(ann->ConnectUsingSettings(kSettings));
  ASSERT_TRUE(bob->ConnectUsingSettings(kSettings));
  ann->Poll(0);
  bob->Poll(0);
  ASSERT_TRUE(ann->CreateRoom({}));
  ASSERT_TRUE(bob->CreateRoom({}));
  bob->Poll(0);
  EXPECT_EQ(b.Take(), (Log{"connected", "create failed " + std::to_string(qf::room_error::kRoomLimitReached)}));
  EXPECT_TRUE(bob->IsConnected());
  EXPECT_FALSE(bob->InRoom());
  // The failure ended the request: Bob may ask again.
  ASSERT_TRUE(bob->JoinRandomRoom());
  bob->Poll(0);
  EXPECT_EQ(b.Take(), Log{"joined 2 host 1 count 2"});
}

TEST(RoomHub, DestroyedClientsLastCallsArriveBeforeItsLeave) {
  qf::RoomHub hub;
  auto ann = hub.NewClient();
  auto bob = hub.NewClient();
  RoomRecorder a(*ann);
  auto b = std::make_unique<RoomRecorder>(*bob);
  MeetInARoom(*ann, *bob);
  ann->Poll(0);
  a.Take();

  ASSERT_TRUE(ann->Rpc(7, "Hi", RpcTarget::All, {}));  // still on its way to Bob
  ASSERT_TRUE(ann->SendObservedState(7, {1}));
  ASSERT_TRUE(bob->Rpc(7, "Bye", RpcTarget::Host, {}));
  b.reset();
  bob.reset();
  ann->Poll(0);
  EXPECT_EQ(a.Take(), (Log{"rpc 7 Hi() from 1", "rpc 7 Bye() from 2", "left 2 "}));
  EXPECT_EQ(ann->PlayerCount(), 1);
}

TEST(RoomHub, ClientsOutliveTheHub) {
  auto hub = std::make_unique<qf::RoomHub>();
  auto ann = hub->NewClient();
  auto bob = hub->NewClient();
  auto idle = hub->NewClient();
  RoomRecorder a(*ann), b(*bob), i(*idle);
  MeetInARoom(*ann, *bob);
  ASSERT_TRUE(ann->Rpc(7, "Late", RpcTarget::All, {}));
  b.Take();

  hub.reset();
  bob->Poll(1);
  ann->Poll(1);
  idle->Poll(1);
  EXPECT_EQ(b.Take(), Log{"disconnected"}) << "what was on the way is lost with the hub";
  EXPECT_EQ(a.log.back(), "disconnected");
  EXPECT_TRUE(i.log.empty()) << "never connected, so never disconnected";
  EXPECT_FALSE(bob->InRoom());
  EXPECT_FALSE(bob->ConnectUsingSettings(kSettings));
  EXPECT_FALSE(ann->Rpc(7, "Late", RpcTarget::All, {}));
}

}  // namespace
