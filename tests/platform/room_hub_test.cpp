#include "room_contract.h"
#include "support/hub_client.h"

namespace {

using Log = std::vector<std::string>;
using qf::RpcTarget;

const qf::RoomSettings kSettings{"hub:0", "quickfive-tests", "1"};

class HubBed final : public PolledRoomBed {
 public:
  explicit HubBed(double delay) : PolledRoomBed(0.01) { hub_.SetDelay(delay); }
  qf::RoomSettings Settings() const override { return kSettings; }

 protected:
  std::unique_ptr<qf::RoomService> MakeClient() override { return qf::test::NewHubClient(hub_); }

 private:
  qf::RoomHub hub_{qf::test::HubLimits()};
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
  qf::RoomHub hub(qf::test::HubLimits());
  hub.SetDelay(0.5);
  auto ann = qf::test::NewHubClient(hub);
  auto bob = qf::test::NewHubClient(hub);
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
  qf::RoomHub hub(qf::test::HubLimits());
  hub.SetRoomLimit(1);
  auto ann = qf::test::NewHubClient(hub);
  auto bob = qf::test::NewHubClient(hub);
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
  qf::RoomHub hub(qf::test::HubLimits());
  auto ann = qf::test::NewHubClient(hub);
  auto bob = qf::test::NewHubClient(hub);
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
  EXPECT_EQ(hub.server().SessionCount(), 1u);
  ann->Disconnect();
  EXPECT_EQ(hub.server().SessionCount(), 0u);
  EXPECT_EQ(hub.server().RoomCount(), 0u) << "the last one out closes the room";
}

TEST(RoomHub, ClientsOutliveTheHub) {
  auto hub = std::make_unique<qf::RoomHub>(qf::test::HubLimits());
  auto ann = qf::test::NewHubClient(*hub);
  auto bob = qf::test::NewHubClient(*hub);
  auto idle = qf::test::NewHubClient(*hub);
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

// The hub's rules are the server's own, timed by the clients' clocks.

void PollAll(std::initializer_list<qf::RoomService*> clients, double now) {
  for (qf::RoomService* c : clients) c->Poll(now);
}

struct Why final : qf::RoomListener {
  explicit Why(qf::RoomService& s) : service(s) { service.AddListener(this); }
  ~Why() override { service.RemoveListener(this); }
  void OnDisconnected(const std::string& r) override { reason = r; }
  qf::RoomService& service;
  std::string reason;
};

TEST(RoomHub, ARandomJoinWaitsForTheRoomAboutToBeMadeButNoLongerThanTheGrace) {
  for (bool annCreates : {true, false}) {
    SCOPED_TRACE(annCreates ? "Ann makes her room" : "Ann never makes one");
    qf::RoomHub hub(qf::test::HubLimits());  // a second of grace
    auto ann = qf::test::NewHubClient(hub);
    auto bob = qf::test::NewHubClient(hub);
    RoomRecorder a(*ann), b(*bob);
    ASSERT_TRUE(ann->ConnectUsingSettings(kSettings));
    ASSERT_TRUE(bob->ConnectUsingSettings(kSettings));
    PollAll({ann.get(), bob.get()}, 0);
    ASSERT_TRUE(ann->JoinRandomRoom());
    ASSERT_TRUE(bob->JoinRandomRoom());
    PollAll({ann.get(), bob.get()}, 0.5);
    EXPECT_EQ(a.Take(), (Log{"connected", "join failed 1"}));
    EXPECT_EQ(b.Take(), Log{"connected"}) << "Bob waits for the room Ann is about to make";
    if (annCreates) {
      ASSERT_TRUE(ann->CreateRoom({}));
      PollAll({ann.get(), bob.get()}, 0.5);
      EXPECT_EQ(b.Take(), Log{"joined 2 host 1 count 2"});
      continue;
    }
    PollAll({ann.get(), bob.get()}, 0.99);
    EXPECT_TRUE(b.log.empty());
    PollAll({ann.get(), bob.get()}, 1.0);
    EXPECT_EQ(b.Take(), Log{"join failed 1"});
  }
}

TEST(RoomHub, APeerSendingPastTheServersRateIsDroppedWithTheServersReason) {
  qf::RoomHub hub(qf::test::HubLimits({.messagesPerSecond = 10}));
  std::vector<std::string> serverLog;
  hub.SetLog([&](const std::string& line) { serverLog.push_back(line); });
  auto ann = qf::test::NewHubClient(hub);
  auto bob = qf::test::NewHubClient(hub);
  RoomRecorder a(*ann), b(*bob);
  Why why(*ann);
  MeetInARoom(*ann, *bob);
  PollAll({ann.get(), bob.get()}, 10);  // long enough for the allowance to fill again
  b.Take();

  // At the rate exactly, for longer than the allowance would last at once.
  double t = 10;
  for (int i = 0; i < 30; ++i) {
    t += 0.1;
    PollAll({ann.get(), bob.get()}, t);
    ASSERT_TRUE(ann->Rpc(7, "Paced", qf::RpcTarget::All, {}));
  }
  PollAll({ann.get(), bob.get()}, t += 1);
  EXPECT_EQ(b.Take(), Log(30, "rpc 7 Paced() from 1"));
  EXPECT_TRUE(ann->IsConnected());

  // A second's worth at once passes; one more is too many.
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(ann->Rpc(7, "Burst", qf::RpcTarget::All, {}));
  PollAll({ann.get(), bob.get()}, t);
  Log expected(10, "rpc 7 Burst() from 1");
  expected.insert(expected.end(), {"left 1 ", "host 2 "});
  EXPECT_EQ(b.Take(), expected);
  EXPECT_FALSE(ann->IsConnected());
  EXPECT_EQ(why.reason, "The server closed the connection: the game sent more than 10 messages a second.");
  EXPECT_NE(std::find(serverLog.begin(), serverLog.end(),
                      R"(event=drop peer=1 kind=rate reason="sent more than 10 messages a second")"),
            serverLog.end());
}
