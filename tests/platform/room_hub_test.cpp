/*
 * Runs the shared room contract against clients of an in-process qf::RoomHub, then tests the hub
 * directly for delays, limits, lost connections and seats taken back. Time is whatever number a
 * test passes to Poll, so nothing waits for real. A call sends a request, its answer comes out of
 * a later Poll, and a RoomRecorder notes it as a text line that the test compares in order. Most
 * tests use plain hub clients; the resume tests use HubGame, whose link can be severed, or Wire,
 * which exchanges encoded messages without a client.
 */
#include "room_contract.h"
#include "support/hub_client.h"

namespace {

using Log = std::vector<std::string>;
using qf::RpcTarget;

const qf::RoomSettings kSettings{"hub:0", "quickfive-tests", "1"};

// The bed's clock moves 0.01 s a round, so a 0.05 s delay spans about five rounds and the
// contract's quiet time of 0.3 s covers about six such delays.
class HubBed final : public PolledRoomBed {
 public:
  explicit HubBed(double delay) : PolledRoomBed(0.01) { hub_.SetDelay(delay); }
  qf::RoomSettings Settings() const override { return kSettings; }

 protected:
  std::unique_ptr<qf::RoomService> MakeClient() override { return qf::test::NewHubClient(hub_); }

 private:
  // Clients are made from a reference to this hub. RoomContract::TearDown clears the peers before
  // the bed goes, so in the contract tests the hub outlives them; ClientsOutliveTheHub tries the
  // opposite order.
  qf::RoomHub hub_{qf::test::HubLimits()};
};

// Runs the contract's tests once per bed. The names become part of the test names through
// RoomBedName, so they have to be unique and made of letters and digits, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Hub, RoomContract,
                         ::testing::Values(RoomBedParam{"NoDelay", [] { return std::make_unique<HubBed>(0.0); }},
                                           RoomBedParam{"Delay50ms", [] { return std::make_unique<HubBed>(0.05); }}),
                         RoomBedName);

// Ann creates a room and Bob joins it, with no delay on the way.
void MeetInARoom(qf::RoomService& ann, qf::RoomService& bob) {
  // The order matters: each client is polled to hear it is connected before it asks for a room,
  // and Ann's room exists before Bob looks for one. That makes Ann number 1 and host, and Bob
  // number 2. Ann is not polled after Bob joins, so his entry still waits for her next Poll. Since
  // all polls are at time 0, a hub with a delay would leave the meeting unfinished.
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

  // Sets Ann's clock before she connects, as the delay counts from the sender's last Poll: asked
  // at 1.0, answered at 1.0 + 0.5 = 1.5, so 1.49 is still too early. Request and answer together
  // cost one delay, not two.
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
  // Bob asked at his time 2.5, so Ann hears of him at 3.0. Counted from her own last Poll at 2.0,
  // the news would already have come at 2.5 and this check would fail.
  ann->Poll(2.99);
  EXPECT_TRUE(a.log.empty());
  ann->Poll(3.0);
  // The line ends in a space because the recorder writes number, space, nickname, and Bob has set
  // no nickname.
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
  // Ann's clock still stands at 3.0, so all three states are due at 3.5, and polling Bob again at
  // the same time is enough. Of 1, 2 and 3, just the last is delivered.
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
  // True means the request went out; the refusal comes with Bob's next Poll. Ann is not polled
  // after her own call, so her room has to count against the limit before she has heard of it.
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
  // The recorder goes first, because its destructor still calls RemoveListener and SetObjects on
  // the service.
  b.reset();
  bob.reset();
  ann->Poll(0);
  // Hi is Ann's own local run, logged during the call. Bob's Bye must come before his leave, or
  // his last call would be lost. There is no state line, as a sender does not get its own state
  // back.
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
  // Ann's log was never taken and still holds lines from the meeting and her own call, so just its
  // end is checked.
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

// Keeps the reason text of a disconnect, which RoomRecorder leaves out of its log. Declare it
// after the service it listens to, so that it is destroyed first and can still remove itself.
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
    // Ann asked first, so she is refused at once and is expected to make a room, while Bob's
    // request is held. Both asked at time 0, so his second of grace ends at 1.0: nothing at 0.99,
    // a failure at 1.0. It does not start again at this Poll.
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
  // Thirty calls over three seconds, from 10.1 to 13.0, are three times what the allowance of ten
  // would cover in one burst, so they pass only if it refills along the way.
  for (int i = 0; i < 30; ++i) {
    t += 0.1;
    PollAll({ann.get(), bob.get()}, t);
    ASSERT_TRUE(ann->Rpc(7, "Paced", qf::RpcTarget::All, {}));
  }
  // Delivers the last paced call and moves t itself on by a second, which fills the allowance
  // again for the burst below.
  PollAll({ann.get(), bob.get()}, t += 1);
  EXPECT_EQ(b.Take(), Log(30, "rpc 7 Paced() from 1"));
  EXPECT_TRUE(ann->IsConnected());

  // A second's worth at once passes; one more is too many.
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(ann->Rpc(7, "Burst", qf::RpcTarget::All, {}));
  PollAll({ann.get(), bob.get()}, t);
  Log expected(10, "rpc 7 Burst() from 1");
  // A peer dropped for its rate leaves for good: Bob sees "left" and then the new host, not
  // "away", so no seat is kept for it.
  expected.insert(expected.end(), {"left 1 ", "host 2 "});
  EXPECT_EQ(b.Take(), expected);
  EXPECT_FALSE(ann->IsConnected());
  EXPECT_EQ(why.reason, "The server closed the connection: the game sent more than 10 messages a second.");
  EXPECT_NE(std::find(serverLog.begin(), serverLog.end(),
                      R"(event=drop peer=1 kind=rate reason="sent more than 10 messages a second")"),
            serverLog.end());
}

// ---- a lost connection and the seat taken back ------------------------------

// A game on the hub whose link the test can sever.
struct HubGame {
  // The raw link pointer is taken before ownership moves into the client, and is good for as long
  // as the client lives. The recorder is declared last so that it is destroyed before the client
  // it listens to.
  HubGame(qf::RoomHub& hub, const std::string& nickname) {
    auto own = hub.NewLink();
    link = own.get();
    client = std::make_unique<qf::RoomClient>(std::move(own));
    client->SetNickname(nickname);
    rec = std::make_unique<RoomRecorder>(*client);
  }
  qf::RoomClient* operator->() const { return client.get(); }
  const qf::net::RoomLink* link;
  std::unique_ptr<qf::RoomClient> client;
  std::unique_ptr<RoomRecorder> rec;
};

// Polls both from `from` to `to` in steps of 0.1 s.
void PollSpan(std::initializer_list<qf::RoomService*> clients, double from, double to) {
  // The small margin absorbs rounding: 0.2 + 0.1 comes out just above 0.3, and without it a span
  // from 0.2 to 0.3 would lose its last step.
  for (double t = from; t <= to + 1e-9; t += 0.1) PollAll(clients, t);
}

TEST(RoomHubResume, ALostHostKeepsItsSeatAndMarkAndTakesThemBackUnderItsNumber) {
  qf::RoomHub hub(qf::test::HubLimits());
  HubGame ann(hub, "Ann"), bob(hub, "Bob");
  MeetInARoom(*ann.client, *bob.client);
  // Gives the room a copy that Ann owns, so that the resume below can show it is not handed back
  // to her a second time.
  const qf::NetId card = ann->Instantiate("Card", {}, {});
  PollSpan({ann.client.get(), bob.client.get()}, 0, 0.1);
  ann.rec->Take();
  bob.rec->Take();

  hub.Sever(*ann.link);
  PollAll({ann.client.get(), bob.client.get()}, 0.2);
  EXPECT_EQ(ann.rec->Take(), Log{"reconnecting"});
  EXPECT_TRUE(ann->InRoom());
  EXPECT_FALSE(ann->Rpc(7, "Lost", RpcTarget::All, {})) << "a call while reconnecting goes nowhere";
  EXPECT_EQ(bob.rec->Take(), Log{"away 1 Ann"});
  EXPECT_EQ(bob->PlayerCount(), 2);
  EXPECT_EQ(bob->HostNumber(), 1) << "the seat keeps the host's mark while it is away";
  // The room goes on without it: what it misses meanwhile is not sent again.
  ASSERT_TRUE(bob->Rpc(7, "Meanwhile", RpcTarget::All, {}));
  const qf::NetId bobs = bob->Instantiate("Hat", {}, {});
  bob.rec->Take();

  PollSpan({ann.client.get(), bob.client.get()}, 0.3, 1.2);
  // Copies made while Ann was away are caught up before she is told she is back, but the call
  // "Meanwhile" is not repeated.
  EXPECT_EQ(ann.rec->Take(), (Log{"copy Hat " + std::to_string(bobs) + " by 2", "reconnected 1 count 2"}))
      << "its own copy " << card << " is not made twice";
  EXPECT_EQ(bob.rec->Take(), Log{"back 1 Ann"});
  EXPECT_FALSE(bob->IsPeerAway(1));
  EXPECT_TRUE(ann->IsHost());

  ASSERT_TRUE(ann->Rpc(7, "Again", RpcTarget::All, {}));
  ASSERT_TRUE(bob->Rpc(7, "Hello", RpcTarget::Host, {}));
  PollAll({ann.client.get(), bob.client.get()}, 1.3);
  EXPECT_EQ(bob.rec->Take(), Log{"rpc 7 Again() from 1"});
  EXPECT_EQ(ann.rec->Take(), (Log{"rpc 7 Again() from 1", "rpc 7 Hello() from 2"}));
  EXPECT_EQ(hub.server().Stats().resumes, 1u);
}

TEST(RoomHubResume, ASeatTheServerHasNotMissedYetChangesHandsWithoutALeave) {
  qf::RoomHub hub(qf::test::HubLimits());
  HubGame ann(hub, "Ann"), bob(hub, "Bob");
  MeetInARoom(*ann.client, *bob.client);
  PollAll({ann.client.get(), bob.client.get()}, 0.1);
  ann.rec->Take();
  bob.rec->Take();

  // The server still believes the old connection is open, so Bob's resume has to replace a live
  // session instead of filling an empty seat. Hence Ann sees neither "away" nor "back", and two
  // sessions remain, not three.
  hub.Sever(*bob.link, /*serverNotices=*/false);
  PollSpan({ann.client.get(), bob.client.get()}, 0.2, 1.2);
  EXPECT_EQ(bob.rec->Take(), (Log{"reconnecting", "reconnected 2 count 2"}));
  EXPECT_EQ(ann.rec->Take(), Log{}) << "the room never heard the seat was away";
  ASSERT_TRUE(bob->Rpc(7, "Back", RpcTarget::All, {}));
  PollAll({ann.client.get(), bob.client.get()}, 1.3);
  EXPECT_EQ(ann.rec->Take(), Log{"rpc 7 Back() from 2"});
  EXPECT_EQ(hub.server().SessionCount(), 2u) << "the old connection is gone";
}

TEST(RoomHubResume, ASeatNotTakenBackInTimeIsLetGoAndTheGameToldItIsDisconnected) {
  qf::server::ServerLimits limits;
  limits.resumeSeconds = 1;
  qf::RoomHub hub(qf::test::HubLimits(limits));
  HubGame ann(hub, "Ann"), bob(hub, "Bob");
  MeetInARoom(*ann.client, *bob.client);
  PollAll({ann.client.get(), bob.client.get()}, 0.1);
  ann.rec->Take();
  bob.rec->Take();

  hub.Sever(*ann.link);
  // Bob's polls alone carry the hub's time past the one second a seat is kept. Ann's client
  // notices the cut when it is next polled, at 1.6, and by then its seat is gone.
  PollSpan({bob.client.get()}, 0.2, 1.5);  // Ann's device is off the network all this time
  EXPECT_EQ(bob.rec->Take(), (Log{"away 1 Ann", "left 1 Ann", "host 2 Bob"}));
  PollSpan({ann.client.get(), bob.client.get()}, 1.6, 2.5);
  EXPECT_EQ(ann.rec->Take(), (Log{"reconnecting", "disconnected"}));
  EXPECT_EQ(bob.rec->Take(), Log{});
}

// The wire as a game speaks it, with the tokens in sight.
struct Wire {
  // Says hello at once, so a new Wire is ready for a room request or a resume. It polls at time 0
  // throughout and therefore needs a hub without delay.
  Wire(qf::RoomHub& hub, const std::string& nickname, const std::string& app = "quickfive-tests")
      : link(hub.NewLink()) {
    link->Open("hub", 0);
    Say(qf::net::Hello{qf::net::kProtocolVersion, app, "1", nickname});
  }
  void Say(const qf::net::Message& m) { link->Send(qf::net::kReliableChannel, qf::net::Encode(m)); }
  void Pump() {
    for (qf::net::LinkEvent& e : link->Poll(0))
      if (e.closed)
        closed = true;
      else
        got.push_back(*qf::net::Decode(e.bytes).message);
  }
  // Searches from the newest message back and returns null if there is none of that type. The
  // pointer leads into got, so a later Pump may invalidate it.
  template <class T>
  const T* Last() const {
    for (auto it = got.rbegin(); it != got.rend(); ++it)
      if (const T* m = std::get_if<T>(&*it)) return m;
    return nullptr;
  }
  // The answer to a Resume: the seat's number, or 0 when refused.
  int Resume(const std::string& token) {
    // Use a fresh Wire for each attempt: an earlier resumed Joined would still be found after a
    // refusal and be returned as success.
    Say(qf::net::Resume{token});
    Pump();
    if (const auto* j = Last<qf::net::Joined>(); j && j->resumed) return j->local;
    const auto* failed = Last<qf::net::JoinFailed>();
    EXPECT_TRUE(failed && failed->code == qf::room_error::kResumeRefused);
    return 0;
  }
  // Needs a Joined to have been pumped already, as the result of Last is not checked here.
  std::string Token() const { return Last<qf::net::Joined>()->resumeToken; }
  std::unique_ptr<qf::net::RoomLink> link;
  std::vector<qf::net::Message> got;
  bool closed = false;
};

TEST(RoomHubResume, ATokenTakesItsOwnSeatOnceAndDiesWithTheSeatOrTheRoom) {
  qf::server::ServerLimits limits = qf::test::HubLimits();
  limits.apps["other-app"] = {2};  // served, so that only its token is refused
  qf::RoomHub hub(limits);
  Wire ann(hub, "Ann"), bob(hub, "Bob");
  ann.Say(qf::net::CreateRoom{2, true});
  ann.Pump();
  bob.Say(qf::net::JoinRandom{{}, 2});
  bob.Pump();
  ann.Pump();
  const std::string annToken = ann.Token(), bobToken = bob.Token();
  ASSERT_EQ(annToken.size(), 32u);
  EXPECT_NE(annToken, bobToken);

  hub.Sever(*bob.link);
  ann.Pump();
  ASSERT_TRUE(ann.Last<qf::net::PeerAway>());
  EXPECT_EQ(ann.Last<qf::net::PeerAway>()->peer, (qf::PeerInfo{2, "Bob"}));

  // Refused: a token never given, one of another app, then the right one twice.
  EXPECT_EQ(Wire(hub, "Eve").Resume("0123456789abcdef0123456789abcdef"), 0);
  EXPECT_EQ(Wire(hub, "Eve", "other-app").Resume(bobToken), 0);
  Wire back(hub, "Bob");
  EXPECT_EQ(back.Resume(bobToken), 2) << "its own seat, under its old number";
  EXPECT_EQ(back.Last<qf::net::Joined>()->peers, (std::vector<qf::PeerInfo>{{1, "Ann"}, {2, "Bob"}}));
  EXPECT_EQ(Wire(hub, "Eve").Resume(bobToken), 0) << "a token is good once";
  // Taking the seat back issues a new token, which is the one that counts from here on.
  const std::string again = back.Token();
  EXPECT_NE(again, bobToken);

  // A seat left with a goodbye is not kept, and a room gone takes its kept seats with it.
  Wire cid(hub, "Cid");
  cid.Say(qf::net::CreateRoom{2, true});
  cid.Pump();
  const std::string cidToken = cid.Token();
  // Close is the goodbye, where Sever is a lost connection: the same token would have been good
  // after a Sever.
  cid.link->Close();
  EXPECT_EQ(Wire(hub, "Cid").Resume(cidToken), 0) << "left, not lost";

  // Bob's seat is now kept but empty, so Ann's goodbye leaves nobody connected. A kept seat does
  // not hold the room open, and the room count falls to 0, Cid's room having gone as well.
  hub.Sever(*back.link);
  ann.link->Close();
  EXPECT_EQ(Wire(hub, "Bob").Resume(again), 0) << "its room went with the last game in it";
  EXPECT_EQ(hub.server().RoomCount(), 0u);
}
