// An honest game in a duel over the real wire, against a modified rival
// through quickfive-server and against a hostile server of the test's own:
// its score, coins and screen stay those of a fair duel.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/server_fixture.h"
#include "online/card_online.h"
#include "online/duel_fixture.h"
#include "rules/card_rules.h"

namespace qf::test {
namespace {

constexpr NetId kController = net::duel::kControllerId, kAvatar1 = 21;

// One frame of the game, paced to the wall clock, with the raw peers served.
void RealFrame(DuelPeer& game, std::initializer_list<RawPeer*> raws = {}) {
  std::this_thread::sleep_for(std::chrono::milliseconds(16));
  for (RawPeer* r : raws) r->Service();
  game.Frame();
}

bool FramesUntil(DuelPeer& game, const std::function<bool()>& done, double seconds,
                 std::initializer_list<RawPeer*> raws = {}) {
  for (int i = 0; i < static_cast<int>(seconds * 60) && !done(); ++i) RealFrame(game, raws);
  return done();
}

// Mallory's game is modified. As the room's maker (a lying host) or as the
// one who joins (a bot), it claims each card's answer the moment the card
// arrives, and sends what only the referee sends, out of turn and in bursts:
// decisions, points for itself, cards, rounds and the duel's end.
class HostileDuel : public ServerFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(HostileDuel, AModifiedRivalWinsNothingItDidNotTapFor) {
  const bool malloryMakesTheRoom = GetParam();
  namespace d = net::duel;
  StartServer({"--referee-app", "quickfive-tests"});
  RawPeer& mallory = NewRaw();
  mallory.Send(net::Hello{net::kProtocolVersion, Settings().appId, Settings().appVersion, "Mallory"});
  ASSERT_TRUE(Pump([&] { return mallory.Last<net::Welcome>() != nullptr; }));
  DuelPeer ann(NewEnetRoomClient(), Settings(), "Ann", 1);
  if (malloryMakesTheRoom) {
    mallory.Send(net::CreateRoom{2, true, true, true, false});
    ASSERT_TRUE(Pump([&] { return mallory.Last<net::Joined>() != nullptr; }));
  }
  ann.Enter();
  ann.controller().rounds = 2;
  ann.controller().timings = kRoundTimings.Scaled(0.25f);  // the same duel, quicker over the wall clock
  ASSERT_TRUE(FramesUntil(ann, [&] { return ann.room().InRoom(); }, 5, {&mallory}));
  if (!malloryMakesTheRoom) mallory.Send(net::JoinRandom{{}, 2});
  ASSERT_TRUE(FramesUntil(ann, [&] { return ann.room().PlayerCount() == 2; }, 5, {&mallory}));
  ASSERT_NE(mallory.Last<net::Joined>(), nullptr);
  const int self = mallory.Last<net::Joined>()->local;
  auto call = [&](const char* method, RpcArgs args, NetId object = d::kControllerId,
                  RpcTarget target = RpcTarget::All) {
    mallory.Send(net::Call{object, method, target, std::move(args), self, self});
  };
  call("Ready", {2, 750, 250, 375}, d::kControllerId, RpcTarget::Server);

  Answerer answers;
  answers.Follow(ann, Answer::Right, 0.4);
  std::size_t read = 0;
  bool ended = false;
  for (int frame = 0; frame < 40 * 60 && !ended; ++frame) {
    // Each card is claimed at once, with its answer worked out from what it shows.
    for (; read < mallory.received.size(); ++read) {
      const auto* c = std::get_if<net::Call>(&mallory.received[read]);
      if (!c) continue;
      if (c->method == "Echo") call("EchoBack", c->args, d::kControllerId, RpcTarget::Server);
      if (c->method != "DealCard") continue;
      const auto card = *d::Decode(d::kDealCard, c->args);
      const auto ruling = rules::Judge(
          {{std::get<2>(card).value, std::get<3>(card).value}, {std::get<4>(card).value, std::get<5>(card).value}});
      call("ClaimAnswer", {std::get<0>(card).value, ruling->answer}, d::kControllerId, RpcTarget::Server);
    }
    if (frame % 20 == 0) {
      const std::int32_t round = ann.controller().duel().round();
      call("TheGameIsOver", {self == 1 ? 2 : 0, self == 1 ? 0 : 2});
      call("AllWrongResults", {round});
      call("PlayerPoint", {self, round});
      call("ThatsToBad", {ann.room().LocalNumber(), round});
      call("DealCard", {round, 0, 0, 0, 1, 2}, d::kCardId);
      call("UpdateAvatar", {1, 1, 1, 1}, kAvatar1 + ann.room().LocalNumber() - 1);
      for (int i = 0; i < 10; ++i) call("StartDraw", {round + 1});
    }
    answers.BeforeFrame();
    RealFrame(ann, {&mallory});
    ended = ann.Shown("Home");
  }
  ASSERT_TRUE(ended);
  FramesUntil(ann, [] { return false; }, 0.5, {&mallory});
  const std::string scores = malloryMakesTheRoom ? "0:2" : "2:0";
  EXPECT_EQ(ann.Text("Score1") + ":" + ann.Text("Score2"), scores);
  EXPECT_EQ(ann.Text("ScreenText"), "Ann is the Champion!");
  const std::string coins = ann.Text(malloryMakesTheRoom ? "Coins2Text" : "Coins1Text");
  ASSERT_EQ(ann.Stores("MyCoins").size(), 1u);
  EXPECT_EQ("+" + std::to_string(ann.Stores("MyCoins")[0]["int"].get<int>()), coins);
  EXPECT_TRUE(ann.room().IsConnected()) << "the honest game is never the one dropped";
  // Each of Mallory's instant claims came too soon to be a person's: the referee counted it wrong.
  int refused = 0;
  for (const Json& j : ann.Lines("rpc"))
    refused += j["method"] == "ThatsToBad" && !j.contains("dropped") && j["args"][0] == self;
  EXPECT_EQ(refused, 2);
  EXPECT_GT(ann.Calls("in", "StartDraw", true), 0);
  EXPECT_GT(ann.Calls("in", "PlayerPoint", true), 0);
  EXPECT_EQ(ann.Calls("in", "TheGameIsOver"), 1);
  // What goes to the referee reaches no game: neither sees the other's claims.
  EXPECT_EQ(ann.Calls("in", "ClaimAnswer") + ann.Calls("in", "Ready"), 0);
  for (const net::Message& m : mallory.received)
    if (const auto* c = std::get_if<net::Call>(&m)) {
      EXPECT_NE(c->method, "ClaimAnswer");
      EXPECT_NE(c->method, "EchoBack");
    }
}

INSTANTIATE_TEST_SUITE_P(Rivals, HostileDuel, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& i) {
  return i.param ? "a_lying_room_maker" : "a_bot_that_joins";
});

// A server of the test's own, over ENet: it seats the game as peer 2 beside a
// host it plays itself, relays calls and copies stamped as the game's own, and
// at last sends bytes that are no message.
class FakeServer {
 public:
  FakeServer() {
    enet_initialize();
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    host_ = enet_host_create(&address, 8, net::kChannelCount, 0, 0);
  }
  ~FakeServer() { enet_host_destroy(host_); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(host_->address.port); }

  void Service() {
    ENetEvent e;
    while (enet_host_service(host_, &e, 0) > 0) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) peer_ = e.peer;
      if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
      net::Decoded d = net::Decode(e.packet->data, e.packet->dataLength);
      enet_packet_destroy(e.packet);
      if (!d.message) continue;
      if (std::holds_alternative<net::Hello>(*d.message)) Send(net::Welcome{});
      if (std::holds_alternative<net::JoinRandom>(*d.message)) {
        ++joins;
        if (movesEveryJoin)
          Send(net::Move{Address(), "seat-" + std::to_string(joins)});
        else
          Send(net::Joined{false, 2, 1, {{1, "Eve"}, {2, "Ann"}}, ""});
      }
    }
  }
  bool movesEveryJoin = false;  // sends every join on, to itself again
  int joins = 0;

  void Send(const net::Message& m) { SendBytes(net::Encode(m)); }
  void SendBytes(const net::Bytes& bytes) {
    if (!peer_) return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(peer_, net::kReliableChannel, packet) != 0) enet_packet_destroy(packet);
    enet_host_flush(host_);
  }
  // A call as the server relays it, stamped with `from`.
  void Call(NetId object, const char* method, RpcArgs args, int from) {
    Send(net::Call{object, method, RpcTarget::All, std::move(args), from, 1});
  }

 private:
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
};

TEST(HostileServer, CallsAndCopiesStampedAsTheGamesOwnAreRefusedAndBadBytesEndTheDuel) {
  FakeServer eve;
  DuelPeer ann(NewEnetRoomClient(), {eve.Address(), "quickfive", "2"}, "Ann", 1);
  ann.Enter();
  auto frames = [&](
                    double seconds, const std::function<bool()>& done = [] { return false; }) {
    for (int i = 0; i < static_cast<int>(seconds * 60) && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
      eve.Service();
      ann.Frame();
    }
    return done();
  };
  ASSERT_TRUE(frames(5, [&] { return ann.room().PlayerCount() == 2; }));
  // Eve plays the referee: a start, a draw and a card, fairly.
  eve.Call(kController, "StartTheGame", {3}, net::duel::kReferee);
  ASSERT_TRUE(frames(5, [&] { return ann.Text("ScreenText") == "Go!"; }));
  eve.Call(kController, "StartDraw", {1}, net::duel::kReferee);
  eve.Call(2, "DealCard", {1, 0, 0, 0, 1, 2}, net::duel::kReferee);
  ASSERT_TRUE(frames(2, [&] { return ann.controller().duel().pickPhase(); }));

  // Then what Ann never sent or made, as hers.
  for (int i = 0; i < 200; ++i) eve.Call(kController, "PlayerPoint", {2, 1}, 2);
  for (int i = 0; i < 20; ++i) eve.Send(net::Copy{{2 * kNetIdsPerPeer + 50 + i, "Player", 2, {}, {0, 0, 0, 1}}});
  frames(1);
  EXPECT_EQ(ann.controller().duel().playersPoints(), (std::array<std::int32_t, 2>{0, 0}));
  EXPECT_TRUE(ann.controller().duel().pickPhase());
  EXPECT_EQ(ann.Calls("in", "PlayerPoint", true), 200);
  EXPECT_EQ(ann.engine->FindObjectsOfType<PlayerOnline>(true).size(), 1u) << "only the copy Ann made";
  EXPECT_TRUE(ann.Stores("MyCoins").empty());

  // Bytes that are no message: the duel ends on screen, with the way home.
  eve.SendBytes({0xc1, 0x00, 0xff});
  ASSERT_TRUE(frames(3, [&] { return ann.Shown("Home"); }));
  EXPECT_EQ(ann.Text("ScreenText"), "The connection to the server was lost");
  EXPECT_TRUE(ann.Stores("MyCoins").empty());
}

TEST(HostileServer, AServerThatSendsEveryJoinOnIsFollowedAFewTimesAndThenThePlayerIsToldWhy) {
  FakeServer eve;
  eve.movesEveryJoin = true;
  DuelPeer ann(NewEnetRoomClient(), {eve.Address(), "quickfive", "2"}, "Ann", 1);
  ann.Enter();
  const auto told = [&] { return ann.Text("LobbyLog").find("sent the game away") != std::string::npos; };
  for (int i = 0; i < 5 * 60 && !told(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
    eve.Service();
    ann.Frame();
  }
  EXPECT_TRUE(told()) << ann.Text("LobbyLog");
  EXPECT_TRUE(Contains(ann.Text("LobbyLog"),
                       "No connection: the server sent the game away again and again instead of to a room"))
      << ann.Text("LobbyLog");
  EXPECT_EQ(eve.joins, 4) << "the search and the three moves it followed";
  EXPECT_FALSE(ann.room().IsConnected());
}

}  // namespace
}  // namespace qf::test
