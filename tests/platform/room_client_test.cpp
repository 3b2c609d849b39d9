// The room client's own rules over a link the test plays the server on: the
// welcome deadline, fallback servers, moves, and what one poll hands over.
#include "platform/room_wire/room_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qf {
namespace {

using Log = std::vector<std::string>;

// Writes down what the client opens, sends and closes; hands over what the test queues.
class ScriptedLink final : public net::RoomLink {
 public:
  // Opening succeeds here whatever the address. A server that cannot be reached is played by
  // queueing a Closed event for the next poll.
  bool Open(const std::string& address, double) override {
    log.push_back("open " + address);
    return true;
  }
  // Decodes what the client really sent, so the log shows a join's ticket and size, as in "join
  // with seat-1 for 2". A size of 0 is left out.
  void Send(uint8_t, const net::Bytes& bytes) override {
    const net::Decoded d = net::Decode(bytes);
    if (const auto* join = std::get_if<net::JoinRandom>(&*d.message))
      log.push_back((join->ticket.empty() ? "join" : "join with " + join->ticket) +
                    (join->maxPlayers ? " for " + std::to_string(join->maxPlayers) : ""));
    else
      log.push_back(std::holds_alternative<net::Hello>(*d.message) ? "hello" : "other");
  }
  // Drops what was still queued, so events of the old connection do not turn up on the next one.
  void Close() override {
    log.push_back("close");
    next.clear();
  }
  // Hands over the whole queue at once and leaves it empty, so one poll of the client can meet
  // several messages.
  std::vector<net::LinkEvent> Poll(double) override { return std::exchange(next, {}); }

  void Arrive(const net::Message& m) {
    next.push_back(net::LinkEvent::Received(net::kReliableChannel, net::Encode(m)));
  }

  Log Take() { return std::exchange(log, {}); }

  Log log;
  std::vector<net::LinkEvent> next;
};

// Adds itself to the service on construction and removes itself on destruction, so the service has
// to outlive it.
struct Notes final : RoomListener {
  explicit Notes(RoomService& s) : service(s) { service.AddListener(this); }
  ~Notes() override { service.RemoveListener(this); }
  void OnConnectedToMaster() override { log.push_back("connected"); }
  void OnMoved(const std::string& server) override { log.push_back("moved to " + server); }
  void OnDisconnected(const std::string& reason) override { log.push_back("disconnected: " + reason); }
  void OnJoinedRoom() override { log.push_back("joined"); }
  Log Take() { return std::exchange(log, {}); }
  RoomService& service;
  Log log;
};

class RoomClientTest : public ::testing::Test {
 protected:
  RoomClientTest() { Restart(); }

  // The old notes go first, because their destructor still calls the old client. The plain link
  // pointer is taken before the client becomes the link's owner, and is good only as long as that
  // client lives.
  void Restart() {
    notes.reset();
    auto owned = std::make_unique<ScriptedLink>();
    link = owned.get();
    client = std::make_unique<RoomClient>(std::move(owned));
    notes = std::make_unique<Notes>(*client);
  }

  // The hello goes out within the connect call itself, before any poll. Taking the log here lets a
  // test see only what follows.
  void Connect(std::vector<std::string> fallbacks = {}) {
    ASSERT_TRUE(client->ConnectUsingSettings({"a:1", "quickfive-tests", "1", std::move(fallbacks)}));
    EXPECT_EQ(link->Take(), (Log{"open a:1", "hello"}));
  }
  void Welcomed() {
    Connect();
    link->Arrive(net::Welcome{});
    client->Poll(now);
    EXPECT_EQ(notes->Take(), Log{"connected"});
  }

  // Stays at 0 in the tests that use it, so the welcome deadline cannot run out in them.
  double now = 0;
  ScriptedLink* link = nullptr;
  std::unique_ptr<RoomClient> client;
  std::unique_ptr<Notes> notes;
};

TEST_F(RoomClientTest, TheWelcomeDeadlineRunsOnTheClockPollIsGiven) {
  for (bool polledBefore : {false, true}) {
    SCOPED_TRACE(polledBefore ? "polled before connecting" : "connected before its first poll");
    Restart();
    // If the deadline ran from this poll, the one at 5000 would already be far too late.
    if (polledBefore) client->Poll(100);
    Connect();
    // Counted from the first poll after the connect: a client connected before
    // it ever had the time is not judged by a clock it never had.
    client->Poll(5000);
    // Exactly 8 after the first poll is still in time; 8.01 is not.
    client->Poll(5008);
    EXPECT_TRUE(notes->log.empty());
    client->Poll(5008.01);
    EXPECT_EQ(notes->Take(), Log{"disconnected: the server a:1 did not answer in time"});
    EXPECT_EQ(link->Take(), Log{"close"});
    EXPECT_FALSE(client->IsConnected());
  }
}

TEST_F(RoomClientTest, FallbackServersAreTriedInOrderWhileNoneCanBeReached) {
  Connect({"b:2", "c:3"});
  // Closed without a reason means the server was not reached, so the same poll closes the link,
  // opens the next address and says hello again.
  link->next.push_back(net::LinkEvent::Closed());
  client->Poll(0);
  EXPECT_EQ(link->Take(), (Log{"close", "open b:2", "hello"}));
  link->next.push_back(net::LinkEvent::Closed());
  client->Poll(0);
  EXPECT_EQ(link->Take(), (Log{"close", "open c:3", "hello"}));
  link->next.push_back(net::LinkEvent::Closed());
  client->Poll(0);
  EXPECT_EQ(link->Take(), Log{"close"});
  // The game hears of the failure once, after the last address, and the reason names that one.
  EXPECT_EQ(notes->Take(), Log{"disconnected: cannot reach the server c:3"});
}

TEST_F(RoomClientTest, AFaultOfTheAddressIsToldAsItIsWithoutTryingTheOthers) {
  Connect({"b:2"});
  // A reason given with Closed ends the attempt, even though b:2 has not been tried.
  link->next.push_back(net::LinkEvent::Closed("cannot find the server \"a\""));
  client->Poll(0);
  EXPECT_EQ(link->Take(), Log{"close"});
  EXPECT_EQ(notes->Take(), Log{"disconnected: cannot find the server \"a\""});
}

TEST_F(RoomClientTest, AMovedJoinGoesOnAtTheOtherServerWithItsTicketOrBackWhereItWas) {
  for (bool reached : {true, false}) {
    SCOPED_TRACE(reached ? "the other server welcomes" : "the other server cannot be reached");
    Welcomed();
    ASSERT_TRUE(client->JoinRandomRoom());
    link->Arrive(net::Move{"b:2", "seat-7"});
    client->Poll(now);
    EXPECT_EQ(link->Take(), (Log{"join", "close", "open b:2", "hello"}));
    EXPECT_TRUE(client->IsConnected()) << "a move changes nothing for the game";

    if (reached) {
      link->Arrive(net::Welcome{});
      client->Poll(now);
      EXPECT_EQ(link->Take(), Log{"join with seat-7"});
      EXPECT_EQ(notes->Take(), Log{"moved to b:2"});
    } else {
      link->next.push_back(net::LinkEvent::Closed());
      client->Poll(now);
      EXPECT_EQ(link->Take(), (Log{"close", "open a:1", "hello"}));
      link->Arrive(net::Welcome{});
      client->Poll(now);
      EXPECT_EQ(link->Take(), Log{"join"}) << "asked again, without the ticket";
      // No "moved to b:2" comes before this, so a move is told only when the new server has
      // welcomed the client.
      EXPECT_EQ(notes->Take(), Log{"moved to a:1"});
    }
    link->Arrive(net::Joined{false, 2, 1, {{1, "Ann"}, {2, ""}}, ""});
    client->Poll(now);
    EXPECT_EQ(notes->Take(), Log{"joined"});
    // Both logs are emptied before the next pass, which starts with a new connect to a:1 and
    // compares whole logs.
    client->Disconnect();
    link->Take();
    client->Poll(now);
    notes->Take();
  }
}

TEST_F(RoomClientTest, ASearchFollowsAFewMovesThenSaysTheServerSentTheGameAway) {
  Welcomed();
  ASSERT_TRUE(client->JoinRandomRoom(2));
  EXPECT_EQ(link->Take(), Log{"join for 2"});
  auto moved = [&](const std::string& ticket) {
    link->Arrive(net::Move{"b:2", ticket});
    client->Poll(now);
  };
  // Three moves in one search are followed, each with a fresh connection, its own ticket and the
  // size first asked for. The fourth only closes the link.
  for (const std::string ticket : {"seat-1", "seat-2", "seat-3"}) {
    moved(ticket);
    link->Arrive(net::Welcome{});
    client->Poll(now);
    EXPECT_EQ(link->Take(), (Log{"close", "open b:2", "hello", "join with " + ticket + " for 2"}));
  }
  moved("seat-4");
  EXPECT_EQ(link->Take(), Log{"close"});
  EXPECT_EQ(notes->Take(), (Log{"moved to b:2", "moved to b:2", "moved to b:2",
                                "disconnected: the server sent the game away again and again instead of to a room"}));
  EXPECT_FALSE(client->IsConnected());

  // Each search has moves of its own.
  Welcomed();
  ASSERT_TRUE(client->JoinRandomRoom(2));
  moved("seat-5");
  EXPECT_EQ(link->Take(), (Log{"join for 2", "close", "open b:2", "hello"}));
}

TEST_F(RoomClientTest, WhatCameAfterTheMessageThatEndedTheConnectionIsNotHandedOver) {
  Welcomed();
  ASSERT_TRUE(client->JoinRandomRoom());
  // Both messages come out of the link in one poll, so closing the link cannot hold back the
  // second: the client itself has to stop handling them.
  link->Arrive(net::Refused{"the server is full"});
  link->Arrive(net::Joined{false, 2, 1, {{1, "Ann"}, {2, ""}}, ""});
  client->Poll(now);
  EXPECT_EQ(notes->Take(), Log{"disconnected: the server is full"});
  EXPECT_FALSE(client->InRoom());
}

}  // namespace
}  // namespace qf
