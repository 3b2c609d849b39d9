// The room rules every room service keeps; instantiated once per service.
#include "room_contract.h"

#include <set>

using qf::RpcTarget;

namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// Follows two peers from first connect to sharing a room. State and notices are checked apart,
// because a request only starts the work and its outcome is told in a later Poll.
TEST_P(RoomContract, PeersMeetInARoom) {
  Peer& ann = NewPeer("Ann");
  EXPECT_FALSE(ann->IsConnected());
  EXPECT_FALSE(ann->InRoom());
  EXPECT_EQ(ann->LocalNumber(), 0);
  EXPECT_EQ(ann->HostNumber(), 0);
  EXPECT_FALSE(ann->IsHost());

  ASSERT_TRUE(ann->ConnectUsingSettings(Settings()));
  EXPECT_TRUE(ann.log().empty()) << "OnConnectedToMaster comes in Poll";
  ASSERT_TRUE(Pump([&] { return ann->IsConnected(); }));
  // The size has to match the one Bob asks for below, since a random join passes over rooms of
  // another size.
  ASSERT_TRUE(ann->CreateRoom({.maxPlayers = 2}));
  ASSERT_TRUE(Pump([&] { return ann->InRoom(); }));
  EXPECT_EQ(ann.Take(), (Log{"connected", "created", "joined 1 host 1 count 1"}));
  EXPECT_TRUE(ann->IsHost());

  Peer& bob = Joined("Bob", 2);
  EXPECT_EQ(bob.Take(), (Log{"connected", "joined 2 host 1 count 2"}));
  const std::vector<qf::PeerInfo> both{{1, "Ann"}, {2, "Bob"}};
  EXPECT_EQ(bob->Peers(), both);
  EXPECT_EQ(bob->PeerByNumber(1), (qf::PeerInfo{1, "Ann"}));
  EXPECT_EQ(bob->PeerByNumber(3), std::nullopt);
  EXPECT_EQ(bob->LocalNumber(), 2);
  EXPECT_EQ(bob->HostNumber(), 1);
  EXPECT_FALSE(bob->IsHost());

  // Bob being in the room does not mean that Ann has heard of it yet, so her side is waited for
  // separately.
  WaitForCount({&ann}, 2);
  EXPECT_EQ(ann.Take(), (Log{"entered 2 Bob"}));
  EXPECT_EQ(ann->Peers(), both);
}

// Makes the same requests while disconnected, while connecting and while a room is on its way. A
// refusal has to show at once as false or 0, and must leave no trace in the log that is compared
// at the end.
TEST_P(RoomContract, RequestsOutOfTurnAreRefusedAndChangeNothing) {
  Peer& ann = NewPeer("Ann");
  struct Refusal {
    const char* what;
    std::function<bool()> request;
  };
  auto expectRefused = [&](const std::vector<Refusal>& refusals) {
    for (const Refusal& r : refusals) EXPECT_FALSE(r.request()) << r.what;
  };
  // The requests are kept as functions, so each use below runs them against the state Ann is in at
  // that moment.
  const std::vector<Refusal> outOfRoom{
      {"join", [&] { return ann->JoinRandomRoom(); }},
      {"create", [&] { return ann->CreateRoom({}); }},
      {"instantiate", [&] { return ann->Instantiate("Card", {}, {}) != 0; }},
      {"call", [&] { return ann->Rpc(kBoard, "Play", RpcTarget::All, {}); }},
      {"state", [&] { return ann->SendObservedState(kBoard, {1}); }},
  };

  qf::RoomSettings noServer = Settings(), noApp = Settings();
  noServer.server.clear();
  noApp.appId.clear();
  expectRefused(outOfRoom);
  expectRefused({{"connect without server", [&] { return ann->ConnectUsingSettings(noServer); }},
                 {"connect without app", [&] { return ann->ConnectUsingSettings(noApp); }}});
  ann->Disconnect();  // not connected: nothing to do, nothing to tell
  Quiet();
  EXPECT_TRUE(ann.log().empty());
  EXPECT_FALSE(ann->IsConnected());

  ASSERT_TRUE(ann->ConnectUsingSettings(Settings()));
  expectRefused(outOfRoom);  // still connecting
  expectRefused({{"connect twice", [&] { return ann->ConnectUsingSettings(Settings()); }}});
  ASSERT_TRUE(Pump([&] { return ann->IsConnected(); }));

  expectRefused(
      {{"no players", [&] { return ann->CreateRoom({.maxPlayers = -1}); }},
       {"too many players", [&] { return ann->CreateRoom({.maxPlayers = qf::RoomLimits::kMaxPlayers + 1}); }}});
  // Accepted with default options. From here until the room arrives a second create or join is
  // refused, so two requests cannot be under way together.
  ASSERT_TRUE(ann->CreateRoom({}));
  expectRefused(outOfRoom);  // the room is on its way
  ASSERT_TRUE(Pump([&] { return ann->InRoom(); }));
  expectRefused({{"join when in a room", [&] { return ann->JoinRandomRoom(); }},
                 {"create when in a room", [&] { return ann->CreateRoom({}); }}});
  // Time passes before the log is read, so that a refused request that had been sent after all
  // could still show up.
  Quiet();
  EXPECT_EQ(ann.Take(), (Log{"connected", "created", "joined 1 host 1 count 1"}));

  // Only the one room exists, and Ann is its only peer.
  Peer& bob = Joined("Bob");
  EXPECT_EQ(bob->LocalNumber(), 2);
}

TEST_P(RoomContract, RequestsBeyondTheLimitsAreRefusedAndReachNobody) {
  Peer& ann = Hosting("Ann");
  Peer& bob = Joined("Bob");
  WaitForCount({&ann}, 2);
  ann.Take();
  bob.Take();

  using L = qf::RoomLimits;
  // One character over the limit, as tooMany is one argument over: the smallest sizes that must be
  // refused.
  const std::string longText(L::kMaxText + 1, 'x');
  const qf::RpcArgs tooMany(L::kMaxArgs + 1, qf::RpcArg{1});
  struct Refusal {
    const char* what;
    std::function<bool()> request;
  } refusals[] = {
      {"no method", [&] { return ann->Rpc(kBoard, "", RpcTarget::All, {}); }},
      {"long method", [&] { return ann->Rpc(kBoard, longText, RpcTarget::All, {}); }},
      {"too many arguments", [&] { return ann->Rpc(kBoard, "Play", RpcTarget::All, tooMany); }},
      {"long text argument",
       [&] {
         return ann->Rpc(kBoard, "Play", RpcTarget::All, {1, longText});
       }},
      {"no template", [&] { return ann->Instantiate("", {}, {}) != 0; }},
      {"long template", [&] { return ann->Instantiate(longText, {}, {}) != 0; }},
      {"big state", [&] { return ann->SendObservedState(kBoard, std::vector<uint8_t>(L::kMaxObservedState + 1)); }},
  };
  for (const Refusal& r : refusals) EXPECT_FALSE(r.request()) << r.what;

  // Right at the limits everything goes through intact.
  qf::RpcArgs full(L::kMaxArgs, qf::RpcArg{-7});
  // The last argument is a text of full length, so the limits on count and on length are met in
  // the same call.
  full.back() = std::string(L::kMaxText, 'y');
  const std::string method(L::kMaxText, 'm');
  ASSERT_TRUE(ann->Rpc(kBoard, method, RpcTarget::All, full));
  ASSERT_TRUE(ann->SendObservedState(kBoard, std::vector<uint8_t>(L::kMaxObservedState, 3)));
  const std::string call = RoomRecorder::CallLine(kBoard, method, full, 1);
  // Holds just Ann's own copy of the good call: no refused call ran here, and her state does not
  // come back to her.
  EXPECT_EQ(ann.Take(), (Log{call}));
  ASSERT_TRUE(Pump([&] { return bob.log().size() >= 2; }));
  // Waiting for two lines would not notice a third, so the fence comes before the exact count.
  Fence(ann, {&bob});
  ASSERT_EQ(bob.log().size(), 2u);
  EXPECT_EQ(bob.log()[0], call);
  // Only the first eight characters are compared, which show that a state for object 7 arrived.
  EXPECT_EQ(bob.log()[1].substr(0, 8), "state 7 ");
  EXPECT_TRUE(ann.log().empty());
}

// Disconnect clears the client's own view of the room within the call, but the listener is told
// only in Poll. After reconnecting, the same client is a new peer with a new number.
TEST_P(RoomContract, DisconnectLeavesAtOnceAndDropsWhatHadNotArrived) {
  Peer& ann = Hosting("Ann");
  Peer& bob = Joined("Bob");
  WaitForCount({&ann}, 2);
  ann.Take();

  bob->SetNickname("Bobby");  // shows from the next connect on
  Quiet();
  EXPECT_EQ(ann->PeerByNumber(2), (qf::PeerInfo{2, "Bob"}));

  // Ann's copy runs at once, but Bob disconnects before he has polled again, so this call must not
  // show in his log.
  ASSERT_TRUE(ann->Rpc(kBoard, "Late", RpcTarget::All, {}));
  bob->Disconnect();
  EXPECT_FALSE(bob->IsConnected());
  EXPECT_FALSE(bob->InRoom());
  EXPECT_FALSE(bob->IsHost());
  EXPECT_EQ(bob->LocalNumber(), 0);
  EXPECT_EQ(bob->HostNumber(), 0);
  EXPECT_EQ(bob->PlayerCount(), 0);
  EXPECT_TRUE(bob->Peers().empty());
  EXPECT_EQ(bob->Nickname(), "Bobby");
  EXPECT_EQ(bob.log().back(), "joined 2 host 1 count 2") << "OnDisconnected comes in Poll";

  ASSERT_TRUE(Pump([&] { return bob.log().back() == "disconnected"; }));
  WaitForCount({&ann}, 1);
  EXPECT_EQ(bob.Take(), (Log{"connected", "joined 2 host 1 count 2", "disconnected"}));
  EXPECT_EQ(ann.Take(), (Log{"rpc 7 Late() from 1", "left 2 Bob"}));

  ASSERT_TRUE(bob->ConnectUsingSettings(Settings()));
  ASSERT_TRUE(Pump([&] { return bob->IsConnected(); }));
  ASSERT_TRUE(bob->JoinRandomRoom());
  ASSERT_TRUE(Pump([&] { return bob->InRoom(); }));
  WaitForCount({&ann}, 2);
  // Gives the old "Late" call a chance to turn up in the new connection, where it must not appear.
  Fence(ann, {&bob});
  EXPECT_EQ(bob.Take(), (Log{"connected", "joined 3 host 1 count 2"}));
  EXPECT_EQ(ann.Take(), (Log{"entered 3 Bobby"}));
}

TEST_P(RoomContract, ADestroyedPeerLeavesAtOnceAfterItsLastCalls) {
  Peer& ann = Hosting("Ann");
  Peer& bob = Joined("Bob");
  WaitForCount({&ann}, 2);
  ann.Take();

  Log expected;
  // Nothing is pumped between these sends and the drop, so the calls have had no time to be
  // confirmed.
  for (int32_t i = 0; i < 5; ++i) {
    const qf::RpcArgs args{i};
    ASSERT_TRUE(bob->Rpc(kBoard, "Last", RpcTarget::All, args));
    expected.push_back(RoomRecorder::CallLine(kBoard, "Last", args, 2));
  }
  expected.push_back("left 2 Bob");
  Drop(bob);  // still unacknowledged: the goodbye waits for them
  // Well before a server gives up a peer gone silent.
  EXPECT_TRUE(Pump([&] { return ann->PlayerCount() == 1; }, 2.0));
  // The order matters as well: the five calls come first, then the leaving.
  EXPECT_EQ(ann.Take(), expected);
}

TEST_P(RoomContract, LongNicknameIsCutWithoutSplittingACharacter) {
  // 41 bytes: a cut at 32 would split the sixteenth "é".
  Peer& ann = NewPeer("");
  ann->SetNickname("a" + Repeat("é", 20));
  // One byte for "a" and two for each of 15 "é" make 31 bytes. One more would make 33, which is
  // over 32, so the last byte stays unused.
  const std::string cut = "a" + Repeat("é", 15);
  // The cut is made when the name is set, before there is a connection.
  EXPECT_EQ(ann->Nickname(), cut);
  ASSERT_TRUE(ann->ConnectUsingSettings(Settings()));
  ASSERT_TRUE(Pump([&] { return ann->IsConnected(); }));
  ASSERT_TRUE(ann->CreateRoom({}));
  ASSERT_TRUE(Pump([&] { return ann->InRoom(); }));
  Peer& bob = Joined("Bob");
  EXPECT_EQ(bob->PeerByNumber(1), (qf::PeerInfo{1, cut}));
}

// Covers both ways of leaving. Bob's going leaves the host mark with Ann; Ann's going passes it to
// Cid, because 3 is lower than Dan's 4.
TEST_P(RoomContract, NumbersCountUpAndTheHostMarkMovesToTheLowestPeerLeft) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "leaving by destroying the client" : "leaving by Disconnect");
    // In the second pass this destroys the peer, so a reference to it must not be used after
    // leaving.
    auto leave = [&](Peer& p) { destroy ? Drop(p) : p->Disconnect(); };
    Peer& ann = Hosting("Ann");
    Peer& bob = Joined("Bob");
    Peer& cid = Joined("Cid");
    WaitForCount({&ann, &bob, &cid}, 3);
    ann.Take();
    cid.Take();

    leave(bob);
    WaitForCount({&ann, &cid}, 2);
    EXPECT_EQ(ann.Take(), (Log{"left 2 Bob"}));
    EXPECT_EQ(cid.Take(), (Log{"left 2 Bob"}));

    Peer& dan = Joined("Dan");
    EXPECT_EQ(dan->LocalNumber(), 4) << "a number is not used twice in a room";
    WaitForCount({&cid}, 3);
    cid.Take();
    dan.Take();

    leave(ann);
    WaitForCount({&cid, &dan}, 2);
    // The count can drop before the new host is known, so the mark is waited for on both sides
    // before the logs are compared.
    ASSERT_TRUE(Pump([&] { return cid->IsHost() && dan->HostNumber() == 3; }));
    EXPECT_EQ(cid.Take(), (Log{"left 1 Ann", "host 3 Cid"}));
    EXPECT_EQ(dan.Take(), (Log{"left 1 Ann", "host 3 Cid"}));
    EXPECT_EQ(dan->Peers(), (std::vector<qf::PeerInfo>{{3, "Cid"}, {4, "Dan"}}));

    // Calls to the host follow the mark.
    ASSERT_TRUE(dan->Rpc(kBoard, "Ping", RpcTarget::Host, {}));
    Fence(dan, {&cid});
    EXPECT_EQ(cid.Take(), (Log{"rpc 7 Ping() from 4"}));
    EXPECT_TRUE(dan.log().empty());
    // Clears the rooms of this pass, so that the random joins of the next one cannot land in them.
    DropAll();
  }
}

TEST_P(RoomContract, CallsArriveInOrderStampedWithTheSender) {
  for (int senderIndex : {0, 1}) {
    SCOPED_TRACE(senderIndex == 0 ? "sent by the host" : "sent by another peer");
    Peer& ann = Hosting("Ann");
    Peer& bob = Joined("Bob");
    Peer& cid = Joined("Cid");
    WaitForCount({&ann, &bob, &cid}, 3);
    Peer* all[] = {&ann, &bob, &cid};
    for (Peer* p : all) p->Take();

    Peer& sender = *all[senderIndex];
    const int from = sender->LocalNumber();
    Log expected[3];
    for (int i = 0; i < 9; ++i) {
      // Calls 1, 4 and 7 go to the host alone and the other six to everyone. Ann as host therefore
      // gets all nine, and Bob and Cid get six each, whoever sends.
      const RpcTarget target = i % 3 == 1 ? RpcTarget::Host : RpcTarget::All;
      const qf::RpcArgs args{i, "n" + std::to_string(i)};
      const std::string line = RoomRecorder::CallLine(kBoard, "Play", args, from);
      // Measured before the send and compared straight after it with no poll between, so a copy
      // that ran later would be noticed.
      const std::size_t before = sender.log().size();
      ASSERT_TRUE(sender->Rpc(kBoard, "Play", target, args));
      const bool runsHere = target == RpcTarget::All || sender->IsHost();
      // The sender's own copy runs nested in the send, or not at all.
      EXPECT_EQ(sender.log().size(), before + (runsHere ? 1 : 0)) << i;
      if (runsHere && !sender.log().empty()) {
        EXPECT_EQ(sender.log().back(), line);
      }
      for (int r = 0; r < 3; ++r)
        if (target == RpcTarget::All || r == 0) expected[r].push_back(line);
    }
    // Lets calls still on their way arrive, so that a missing, doubled or misplaced one shows in
    // the comparison.
    Fence(sender, {&ann, &bob, &cid});
    for (int r = 0; r < 3; ++r) EXPECT_EQ(all[r]->Take(), expected[r]) << "peer " << r + 1;
    DropAll();
  }
}

TEST_P(RoomContract, CopiesReachEveryoneAndPeersThatJoinLater) {
  Peer& ann = Hosting("Ann");
  Peer& bob = Joined("Bob");
  WaitForCount({&ann}, 2);
  ann.Take();
  bob.Take();

  const qf::Vec3 at{1, 2, 3};
  const qf::Quat turned = qf::Quat::AxisAngle({0, 0, 1}, 90);
  // The id is known as soon as the call returns, so the very next call can already name the new
  // copy.
  const qf::NetId card = ann->Instantiate("Card", at, turned);
  EXPECT_GE(card, qf::kNetIdsPerPeer) << "copies never take a scene object's id";
  const qf::NetworkCopy cardCopy{card, "Card", 1, at, turned};
  ASSERT_EQ(ann.rec.copies, std::vector<qf::NetworkCopy>{cardCopy}) << "made here at once";
  ASSERT_TRUE(ann->Rpc(card, "Flip", RpcTarget::All, {}));
  // Bob has not polled since Ann made her card, so his own chip comes first in his log, while Ann
  // sees her card and its call before the chip.
  const qf::NetId chip = bob->Instantiate("Chip", {}, {});
  EXPECT_NE(chip, card);
  EXPECT_GE(chip, qf::kNetIdsPerPeer);

  const std::string cardLine = "copy Card " + std::to_string(card) + " by 1";
  const std::string chipLine = "copy Chip " + std::to_string(chip) + " by 2";
  const std::string flip = RoomRecorder::CallLine(card, "Flip", {}, 1);
  ASSERT_TRUE(Pump([&] { return bob.log().size() == 3 && ann.log().size() == 3; }));
  EXPECT_EQ(bob.Take(), (Log{chipLine, cardLine, flip}));
  EXPECT_EQ(ann.Take(), (Log{cardLine, flip, chipLine}));
  EXPECT_EQ(bob.rec.copies.back(), cardCopy);

  // Ann calls on her card the moment she sees Cid come in: Cid still gets the
  // copies first.
  const std::string flipAgain = RoomRecorder::CallLine(card, "Flip", {1}, 1);
  // The hook runs inside the notice itself, so this call is sent at the earliest moment Ann can
  // know about Cid.
  ann.rec.after = [&](const std::string& e) {
    if (e.starts_with("entered")) ann->Rpc(card, "Flip", RpcTarget::All, {1});
  };
  Peer& cid = Joined("Cid");
  ASSERT_TRUE(Pump([&] { return !cid.log().empty() && cid.log().back() == flipAgain; }));
  ann.rec.after = nullptr;
  // The first Flip is missing: a peer that joins later is given the copies that exist, in the
  // order they were made, but not the calls of the past.
  EXPECT_EQ(cid.Take(), (Log{"connected", "joined 3 host 1 count 3", cardLine, chipLine, flipAgain}));
  ASSERT_EQ(cid.rec.copies.size(), 2u);
  EXPECT_EQ(cid.rec.copies[0], cardCopy);
}

TEST_P(RoomContract, LeavingPeersCopiesStayOnlyWithKeepOnLeave) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keepOnLeave" : "copies go with their owner");
    Peer& ann = Hosting("Ann", {.keepOnLeave = keep});
    Peer& bob = Joined("Bob");
    const qf::NetId card = ann->Instantiate("Card", {}, {});
    const qf::NetId chip = bob->Instantiate("Chip", {}, {});
    // Bob may leave only after his chip has reached Ann; otherwise there would be no copy to keep
    // or remove.
    ASSERT_TRUE(Pump([&] { return ann.rec.copies.size() == 2; }));
    ann.Take();

    bob->Disconnect();
    WaitForCount({&ann}, 1);
    const std::string left = "left 2 Bob", removed = "removed " + std::to_string(chip);
    // The removal is told before the leaving, so the owner is still known when its copies go.
    EXPECT_EQ(ann.Take(), (keep ? Log{left} : Log{removed, left}));

    Peer& cid = Joined("Cid");
    // Without the fence, a chip that is merely late would look the same as one that was removed.
    Fence(ann, {&cid});
    const std::string cardLine = "copy Card " + std::to_string(card) + " by 1";
    const std::string chipLine = "copy Chip " + std::to_string(chip) + " by 2";
    const Log joined{"connected", "joined 3 host 1 count 2", cardLine};
    Log withChip = joined;
    withChip.push_back(chipLine);
    // A kept chip still names peer 2 as its owner, although that peer has left.
    EXPECT_EQ(cid.Take(), keep ? withChip : joined);
    DropAll();
  }
}

TEST_P(RoomContract, JoinRandomRoomFindsOnlyOpenVisibleRoomsWithSpace) {
  qf::RoomSettings otherBuild = Settings();
  // Only the version differs, so this alone has to keep the two builds apart.
  otherBuild.appVersion += "-other";
  struct Case {
    const char* what;
    std::function<void()> setUp;
  } cases[] = {
      {"no room at all", [] {}},
      {"a full room",
       [&] {
         Hosting("Ann", {.maxPlayers = 2});
         Joined("Bob", 2);
       }},
      {"a room of another size", [&] { Hosting("Ann", {.maxPlayers = 2}); }},
      {"a closed room", [&] { Hosting("Ann", {.isOpen = false}); }},
      {"a hidden room", [&] { Hosting("Ann", {.isVisible = false}); }},
      {"a room of another build", [&] { Hosting("Ann", {}, &otherBuild); }},
      {"a room its last peer left",
       [&] {
         // Keeping copies does not keep the room: once its last peer has left there is nothing to
         // join.
         Peer& ann = Hosting("Ann", {.keepOnLeave = true});
         ann->Disconnect();
         EXPECT_TRUE(Pump([&] { return ann.log().back() == "disconnected"; }));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.setUp();
    Peer& zed = Connected("Zed");
    ASSERT_TRUE(zed->JoinRandomRoom());
    // Two lines are the connect and the answer to the join, whichever way it went.
    ASSERT_TRUE(Pump([&] { return zed.log().size() == 2; }));
    EXPECT_EQ(zed.Take(), (Log{"connected", "join failed " + std::to_string(qf::room_error::kNoRoomFound)}));
    EXPECT_TRUE(zed->IsConnected());
    EXPECT_FALSE(zed->InRoom());
    // Nothing half-done is left behind: Zed can make a room of its own.
    ASSERT_TRUE(zed->CreateRoom({}));
    ASSERT_TRUE(Pump([&] { return zed->InRoom(); }));
    EXPECT_EQ(zed->LocalNumber(), 1);
    DropAll();
  }
}

TEST_P(RoomContract, PlayerLimitHoldsWhenPeersJoinTogether) {
  for (int limit : {2, 3}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    Peer& ann = Hosting("Ann", {.maxPlayers = limit});
    // All three are connected beforehand, so their joins go out back to back with nothing pumped
    // between and compete for the same seats.
    Peer* joiners[] = {&Connected("Bob"), &Connected("Cid"), &Connected("Dan")};
    for (Peer* p : joiners) ASSERT_TRUE((*p)->JoinRandomRoom(limit));
    ASSERT_TRUE(Pump([&] {
      return std::all_of(std::begin(joiners), std::end(joiners),
                         [](Peer* p) { return (*p)->InRoom() || p->log().back().starts_with("join failed"); });
    }));
    std::set<int> numbers;
    int failed = 0;
    for (Peer* p : joiners) {
      if ((*p)->InRoom())
        numbers.insert((*p)->LocalNumber());
      else
        failed += p->log().back() == "join failed 1";
    }
    std::set<int> expected;
    for (int n = 2; n <= limit; ++n) expected.insert(n);
    EXPECT_EQ(numbers, expected);
    // Ann has one seat, so limit - 1 of the three joiners get in and 4 - limit fail: two for a
    // limit of 2, one for a limit of 3.
    EXPECT_EQ(failed, 4 - limit);
    WaitForCount({&ann}, limit);
    // Gives a late arrival time to show before the count is checked again.
    Quiet();
    EXPECT_EQ(ann->PlayerCount(), limit);
    DropAll();
  }
}

TEST_P(RoomContract, ObservedStateGoesToTheOthersLatestWinning) {
  Peer& ann = Hosting("Ann");
  Peer& bob = Joined("Bob");
  const qf::NetId card = ann->Instantiate("Card", {}, {});
  ASSERT_TRUE(Pump([&] { return !bob.rec.copies.empty(); }));
  ann.Take();
  bob.Take();

  const std::string prefix = "state " + std::to_string(card) + " ";
  // Sent without a poll between them, so older states may be skipped. The test waits only for the
  // fifth and accepts gaps, but no step back.
  for (uint8_t b = 1; b <= 5; ++b) ASSERT_TRUE(ann->SendObservedState(card, {b}));
  ASSERT_TRUE(Pump([&] { return !bob.log().empty() && bob.log().back() == prefix + "5 from 1"; }));
  int last = 0;
  for (const std::string& line : bob.Take()) {
    ASSERT_EQ(line.substr(0, prefix.size()), prefix);
    // stoi stops at the space, so "3 from 1" gives 3.
    const int b = std::stoi(line.substr(prefix.size()));
    EXPECT_GT(b, last) << "an older state after a newer one";
    last = b;
  }

  // The card is Ann's, yet Bob's state is passed on: the room service does not check the owner.
  // That rule is kept by the networked objects that receive it.
  ASSERT_TRUE(bob->SendObservedState(card, {9}));
  ASSERT_TRUE(Pump([&] { return !ann.log().empty(); }));
  EXPECT_EQ(ann.Take(), (Log{prefix + "9 from 2"})) << "never to the sender itself";
  Quiet();
  EXPECT_TRUE(bob.log().empty());
}

TEST_P(RoomContract, ListenerRemovedDuringANotificationHearsNoMore) {
  Peer& ann = Hosting("Ann");
  // Listens on Ann's service beside her own recorder, without taking the calls for objects.
  RoomRecorder second(*ann.service, /*asObjects=*/false);
  ann.rec.after = [&](const std::string& e) {
    // Runs while "entered 2 Bob" is being told. The second listener must miss even that notice,
    // not just the ones after it.
    if (e.starts_with("entered")) ann->RemoveListener(&second);
  };
  Peer& bob = Joined("Bob");
  WaitForCount({&ann}, 2);
  EXPECT_TRUE(second.log.empty());

  // The hook has to go before the listener is added again, or Cid's arrival would remove it once
  // more.
  ann.rec.after = nullptr;
  ann->AddListener(&second);
  ann->SetObjects(nullptr);  // calls now have nowhere to go, and are dropped
  ASSERT_TRUE(bob->Rpc(kBoard, "Play", RpcTarget::All, {}));
  Peer& cid = Joined("Cid");
  WaitForCount({&ann}, 3);
  EXPECT_EQ(second.log, (Log{"entered 3 Cid"}));
  // Bob's "Play" is not here: without objects to run it, the call is dropped, and the room events
  // go on as before.
  EXPECT_EQ(ann.Take(), (Log{"connected", "created", "joined 1 host 1 count 1", "entered 2 Bob", "entered 3 Cid"}));
  (void)cid;
}
