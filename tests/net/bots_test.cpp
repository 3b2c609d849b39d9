// quickfive-server against bots that would fill it or hold the games that look
// for a rival: rooms that can never be a match, rooms of another size, a peer
// alone and silent in its room, a rival that joins and leaves at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "net/server_fixture.h"
#include "server/settings.h"

namespace qf::test {
namespace {

// Runs a server with short limits or a chosen list of apps and checks what it does with peers that
// would waste its rooms, and that ordinary games still find each other beside them. Raw peers send
// single protocol messages and keep what comes back, so a test can misbehave exactly as it needs
// to; Client objects play the ordinary games. Each step is pumped until its reply arrives before
// the next is sent, because the order in which the server sees joins and departures decides the
// outcome. The last test needs no server and checks only how the app list is parsed.
class Bots : public ServerFixture {
 protected:
  // A raw peer that said hello as a game of `app`.
  RawPeer& Greeted(const std::string& app, const std::string& nickname = "Bot") {
    RawPeer& raw = NewRaw();
    raw.Send(net::Hello{net::kProtocolVersion, app, "1", nickname});
    // A closed connection ends the wait as a welcome does, so a test that expects its hello to be
    // refused can use this too and then read the refusal. Only silence fails here.
    EXPECT_TRUE(Pump([&] { return raw.Last<net::Welcome>() || raw.closed; }));
    return raw;
  }
};

TEST_F(Bots, RoomsThatCanNeverBeAMatchAreRefusedAndTheSizesNamedArePlayed) {
  // The second app leaves a gap between its sizes, so a room for 3 shows that sizes are matched
  // one by one and not as a range.
  StartServer({"--apps", "quickfive:2 party:2,4"});
  struct Case {
    const char* what;
    const char* app;
    net::Message ask;
    int size;  // the size refused
  } refused[] = {
      {"a room for 1", "quickfive", net::CreateRoom{1}, 1},
      {"a room for 16 of a game of two", "quickfive", net::CreateRoom{16}, 16},
      {"a room of the largest size, asked for as 0", "quickfive", net::CreateRoom{0}, 16},
      {"a random join for 4 of a game of two", "quickfive", net::JoinRandom{{}, 4}, 4},
      {"a room for 3 of a game of 2 and 4", "party", net::CreateRoom{3}, 3},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    RawPeer& bot = Greeted(c.app);
    bot.Send(c.ask);
    ASSERT_TRUE(Pump([&] { return bot.Last<net::CreateFailed>() || bot.Last<net::JoinFailed>() || bot.closed; }));
    // Each bot sends one request, so one of these is set, by the kind of request; the checks below
    // read the code and message from whichever it is.
    const auto* created = bot.Last<net::CreateFailed>();
    const auto* joined = bot.Last<net::JoinFailed>();
    ASSERT_TRUE(created || joined) << bot.Refusal();
    EXPECT_EQ(created ? created->code : joined->code, room_error::kSizeNotPlayed);
    EXPECT_EQ(created ? created->message : joined->message,
              "this game is not played in rooms of " + std::to_string(c.size) + " here");
    EXPECT_FALSE(bot.closed) << "a game may ask again";
  }
  // The same server must still open a room for every size it was told of, or the refusals above
  // would prove little.
  for (auto [app, size] : {std::pair{"quickfive", 2}, {"party", 2}, {"party", 4}}) {
    RawPeer& game = Greeted(app);
    game.Send(net::CreateRoom{size});
    EXPECT_TRUE(Pump([&] { return game.Last<net::Joined>(); })) << app << " " << size;
  }
}

// A refereed duel starts once both games ask for it; a rival that joins and
// only chatters holds it up no longer than the start limit.
TEST_F(Bots, ARivalThatNeverStartsTheDuelIsLetGoAtTheStartLimit) {
  // The limit is short enough to wait out, yet leaves room for a check at 0.5 s that nobody is
  // dropped early.
  StartServer({"--start-limit-ms", "800"});
  RawPeer& ann = Greeted("quickfive", "Ann");
  ann.Send(net::CreateRoom{2, true});
  ASSERT_TRUE(Pump([&] { return ann.Last<net::Joined>(); }));
  const int annNumber = ann.Last<net::Joined>()->local;
  // Ann alone asks for the duel, so the bot is the one holding it up and the one to be let go.
  ann.Send(net::Call{net::duel::kControllerId, "Ready", RpcTarget::Server, {2, 750, 250, 375}, annNumber, annNumber});
  RawPeer& bot = Greeted("quickfive");
  bot.Send(net::JoinRandom{{}, 2});
  ASSERT_TRUE(Pump([&] { return bot.Last<net::Joined>(); }));
  const int botNumber = bot.Last<net::Joined>()->local;
  // Talks, so the idle limits never see it, but never asks for the duel.
  auto last = std::chrono::steady_clock::now();
  // Sends a call at most every 100 ms and returns false, so that as a Pump condition it never ends
  // the wait by itself.
  auto chatter = [&] {
    if (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(100)) return false;
    last = std::chrono::steady_clock::now();
    bot.Send(net::Call{net::duel::kControllerId, "Hi", RpcTarget::All, {}, botNumber, annNumber});
    return false;
  };
  Pump(chatter, 0.5);
  EXPECT_FALSE(bot.closed) << "let go before the limit: " << bot.Refusal();
  // The comma runs the chatter on each check and then tests only whether the bot was closed, so
  // the bot is still talking when the start limit takes it.
  ASSERT_TRUE(Pump([&] { return chatter(), bot.closed; }, 3));
  EXPECT_NE(bot.Refusal().find("did not start its duel within 0.8 s"), std::string::npos) << bot.Refusal();
  ASSERT_TRUE(Pump([&] { return ann.Last<net::PeerLeft>(); })) << "its rival is told";
  EXPECT_FALSE(ann.closed) << "the game that asked for its duel stays";
}

TEST_F(Bots, AGameOfAnAppNotNamedIsRefusedAtItsHelloWithAPlainReason) {
  StartServer({"--apps", "quickfive:2"});
  RawPeer& other = Greeted("quickfive-tests");
  // The helper above may return on either outcome; this insists on the close, and the missing
  // Welcome below shows that the refusal came instead of a greeting.
  ASSERT_TRUE(Pump([&] { return other.closed; }));
  EXPECT_EQ(other.Refusal(),
            "The server closed the connection: the game is one this server does not serve (\"quickfive-tests\").");
  EXPECT_FALSE(other.Last<net::Welcome>());
  EXPECT_TRUE(Contains(server_->Log(), "event=drop")) << server_->Log();
  EXPECT_TRUE(Greeted("quickfive").Last<net::Welcome>()) << "the app named is served";
}

TEST_F(Bots, APeerAloneInItsRoomThatSendsNothingIsDroppedAfterTheLobbysLimit) {
  StartServer({"--lobby-timeout-ms", "600"});
  RawPeer& bot = Greeted("quickfive-tests");
  bot.Send(net::CreateRoom{2});
  RawPeer& talker = Greeted("quickfive-tests", "Talker");
  talker.Send(net::CreateRoom{2});
  ASSERT_TRUE(Pump([&] { return bot.Last<net::Joined>() && talker.Last<net::Joined>(); }));
  // Keep-alives alone (the raw peers' ENet service) do not count; the talker's calls do.
  const auto start = std::chrono::steady_clock::now();
  double spoke = 0;
  // Keeps the talker calling about every 0.2 s, a third of the limit, while the test waits. The
  // bot in the same position sends nothing, so the calls are what tells the two apart.
  alsoPump = [&] {
    if (Since(start) - spoke < 0.2) return;
    spoke = Since(start);
    talker.Send(net::Call{7, "Waiting", RpcTarget::All, {}, 1, 1});
  };
  ASSERT_TRUE(Pump([&] { return bot.closed; }));
  // The clock here starts only once both Joined messages have arrived, when the server may already
  // have been counting, so the bound is a little under the 0.6 s limit.
  EXPECT_GE(Since(start), 0.5);
  EXPECT_EQ(bot.Refusal(), "The server closed the connection: the game sent nothing for 0.6 s alone in its room.");
  EXPECT_TRUE(Contains(server_->Log(), "kind=lobby_idle")) << server_->Log();
  // Another 0.8 s is longer than the limit itself, so the talker would be dropped in it if its
  // calls did not count.
  Pump([] { return false; }, 0.8);
  EXPECT_FALSE(talker.closed) << talker.Refusal();
}

TEST_F(Bots, AGameWaitingAloneForARivalKeepsItsRoomPastManyLimitsAndMeetsALateOne) {
  StartServer({"--lobby-timeout-ms", "600"});
  struct Case {
    const char* way;
    bool friendCode;
  } ways[] = {{"a room for random joins", false}, {"a friend's room", true}};
  for (const Case& c : ways) {
    SCOPED_TRACE(c.way);
    Client& ann = InRoom("Ann", true, {.maxPlayers = 2, .friendCode = c.friendCode});
    const std::string code = ann->RoomName();
    // Only a friend's room has a name to pass on; a room for random joins reports an empty one.
    EXPECT_EQ(code.empty(), !c.friendCode);
    Pump([] { return false; }, 2.0);  // more than three limits
    ASSERT_TRUE(ann->InRoom()) << "dropped while it waited";
    EXPECT_EQ(ann->RoomName(), code);

    Client& bob = Connected("Bob");
    ASSERT_TRUE(c.friendCode ? bob->JoinNamedRoom(code) : bob->JoinRandomRoom(2));
    ASSERT_TRUE(Pump([&] { return bob->InRoom() && ann->PlayerCount() == 2; }));
    EXPECT_EQ(bob->Peers().front().nickname, "Ann");
    // Being in a room now would not rule out a drop and a return in between, so the whole log is
    // searched for a disconnect.
    EXPECT_TRUE(std::none_of(ann.rec.log.begin(), ann.rec.log.end(),
                             [](const std::string& line) { return line == "disconnected"; }));
    ann->Disconnect();
    bob->Disconnect();
  }
  EXPECT_FALSE(Contains(server_->Log(), "kind=lobby_idle")) << server_->Log();
}

TEST_F(Bots, ARandomJoinFindsOnlyRoomsOfTheSizeItAsksFor) {
  StartServer();
  // Two bots hold an open room for 16, older than any game's.
  RawPeer& bot = Greeted("quickfive-tests");
  bot.Send(net::CreateRoom{16});
  RawPeer& mate = Greeted("quickfive-tests", "Mate");
  mate.Send(net::JoinRandom{{}, 16});
  ASSERT_TRUE(Pump([&] { return mate.Last<net::Joined>(); }));
  // With two of its 16 seats taken the bots' room is still open, so the failure of Ann's join
  // below comes from its size and not from a lack of seats.
  ASSERT_EQ(mate.Last<net::Joined>()->peers.size(), 2u);

  Client& ann = Connected("Ann");
  ASSERT_TRUE(ann->JoinRandomRoom(2));
  ASSERT_TRUE(Pump([&] { return !ann.rec.log.empty() && ann.rec.log.back().starts_with("join failed"); }));
  EXPECT_EQ(ann.rec.log.back(), "join failed " + std::to_string(room_error::kNoRoomFound));
  ASSERT_TRUE(ann->CreateRoom({.maxPlayers = 2}));
  ASSERT_TRUE(Pump([&] { return ann->InRoom(); }));
  Client& bob = InRoom("Bob", false, {.maxPlayers = 2});
  // Bob enters as number 2 behind Ann, which shows that he landed in her new room and not in the
  // older one.
  EXPECT_EQ(bob->Peers(), (std::vector<PeerInfo>{{1, "Ann"}, {2, "Bob"}}));
  const auto entered = std::count_if(bot.received.begin(), bot.received.end(),
                                     [](const net::Message& m) { return std::holds_alternative<net::PeerEntered>(m); });
  EXPECT_EQ(entered, 1) << "only its mate came into the bots' room";
}

TEST_F(Bots, ARoomWhoseMatchHasNotBegunTakesJoinersAgainWhenOneLeaves) {
  StartServer();
  Client& ann = InRoom("Ann", true, {.maxPlayers = 2});
  // A bot takes the seat and leaves at once: the room was full, but no match began.
  Client& bot = InRoom("Bot", false, {.maxPlayers = 2});
  bot->Disconnect();
  // Bob may ask only after Ann has seen the bot go; sooner, the room could still count as full.
  ASSERT_TRUE(Pump([&] { return ann->PlayerCount() == 1; }));
  Client& bob = InRoom("Bob", false, {.maxPlayers = 2});
  ASSERT_TRUE(Pump([&] { return ann->PlayerCount() == 2; }));
  // A number is not given out again: the bot had 2, so Bob gets 3 although only two players are
  // present.
  EXPECT_EQ(bob->Peers(), (std::vector<PeerInfo>{{1, "Ann"}, {3, "Bob"}}));

  // Once the two play, the match has begun: a seat left empty is not offered again.
  ASSERT_TRUE(ann->Rpc(7, "StartTheGame", RpcTarget::All, {}));
  // Bob must have received the call before he leaves, so the server has certainly passed it on and
  // the match has begun by then.
  ASSERT_TRUE(Pump([&] { return !bob.rec.log.empty() && bob.rec.log.back().starts_with("rpc 7 StartTheGame"); }));
  bob->Disconnect();
  ASSERT_TRUE(Pump([&] { return ann->PlayerCount() == 1; }));
  Client& cid = Connected("Cid");
  ASSERT_TRUE(cid->JoinRandomRoom(2));
  ASSERT_TRUE(Pump([&] { return !cid.rec.log.empty() && cid.rec.log.back().starts_with("join failed"); }));
  EXPECT_EQ(ann->PlayerCount(), 1);
}

TEST(ServerSettings, TheAppsServedAreNamedWithTheRoomSizesEachIsPlayedIn) {
  using Apps = std::map<std::string, std::set<int>>;
  // The cases mark the edges of a valid list: 16 is taken while 1 and 17 are refused, extra spaces
  // are ignored, and 4,2 equals 2,4 because the sizes form a set. A missing name, a missing size
  // or a trailing comma refuses the whole option.
  struct Case {
    std::vector<std::string> args;
    Apps apps;  // empty: refused
  } cases[] = {
      {{}, {{"quickfive", {2}}}},
      {{"--apps", "quickfive:2 party:4,2"}, {{"quickfive", {2}}, {"party", {2, 4}}}},
      {{"--apps", " quickfive:16  "}, {{"quickfive", {16}}}},
      {{"--apps", ""}, {}},
      {{"--apps", "quickfive"}, {}},
      {{"--apps", "quickfive:"}, {}},
      {{"--apps", ":2"}, {}},
      {{"--apps", "quickfive:1"}, {}},
      {{"--apps", "quickfive:17"}, {}},
      {{"--apps", "quickfive:2,"}, {}},
      {{"--apps", "quickfive:two"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "the default" : c.args.back());
    std::vector<std::string> args{"quickfive-server"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<const char*> argv;
    // These pointers lead into the strings of args, which must not change or grow until parsing is
    // done.
    for (const std::string& a : args) argv.push_back(a.c_str());
    // Fresh settings for each case keep the apps of one from passing for the result of the next.
    server::ServerSettings settings;
    const server::SettingsResult r = server::ParseSettings(static_cast<int>(argv.size()), argv.data(), settings);
    // A refusal gives exit status 2 and a message naming the option; -1 means there is no reason
    // to exit and the settings can be used.
    if (c.apps.empty()) {
      EXPECT_EQ(r.exitStatus, 2);
      EXPECT_TRUE(Contains(r.message, "--apps")) << r.message;
    } else {
      EXPECT_EQ(r.exitStatus, -1) << r.message;
      EXPECT_EQ(settings.server.limits.apps, c.apps);
    }
  }
}

}  // namespace
}  // namespace qf::test
