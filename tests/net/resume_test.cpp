// A game whose connection is lost mid-room takes its seat back over a new one,
// through the real server: over ENet from a new source port, and over WebSocket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <utility>

#include "net/redis_process.h"
#include "net/server_fixture.h"
#include "net/ws_peer.h"

namespace qf::test {
namespace {

// The network between one game and the server, as a phone's is: it can go
// dark, and come back with a new source address (Wi-Fi to mobile data).
class UdpForwarder {
 public:
  explicit UdpForwarder(int serverPort) : listen_(Socket()) {
    server_.sin_family = AF_INET;
    server_.sin_port = htons(static_cast<uint16_t>(serverPort));
    inet_pton(AF_INET, "127.0.0.1", &server_.sin_addr);
    port_ = PortOf(listen_);
  }
  ~UdpForwarder() {
    ComeBackFromNewPorts();
    close(listen_);
  }
  UdpForwarder(const UdpForwarder&) = delete;
  UdpForwarder& operator=(const UdpForwarder&) = delete;

  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // The port the server sees the game's packets come from, 0 when none have gone.
  int SourcePort() const { return upstream_.empty() ? 0 : PortOf(upstream_.begin()->second.fd); }
  void GoDark() { dark_ = true; }
  // Every way to the server goes from a new port from now on.
  void ComeBackFromNewPorts() {
    for (auto& [from, way] : upstream_) close(way.fd);
    upstream_.clear();
    dark_ = false;
  }

  void Service() {
    char buffer[4096];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t n;
    while ((n = recvfrom(listen_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length)) > 0) {
      length = sizeof from;
      if (!dark_) send(Upstream(from), buffer, static_cast<std::size_t>(n), 0);
    }
    for (auto& [key, way] : upstream_)
      while ((n = recv(way.fd, buffer, sizeof buffer, 0)) > 0)
        if (!dark_)
          sendto(listen_, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<const sockaddr*>(&way.game),
                 sizeof way.game);
  }

 private:
  struct Way {
    int fd;
    sockaddr_in game;
  };

  static int Socket() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
  }
  static int PortOf(int fd) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
  }
  int Upstream(const sockaddr_in& game) {
    const auto key = std::make_pair(game.sin_addr.s_addr, game.sin_port);
    auto it = upstream_.find(key);
    if (it == upstream_.end()) {
      const int fd = Socket();
      connect(fd, reinterpret_cast<const sockaddr*>(&server_), sizeof server_);
      it = upstream_.emplace(key, Way{fd, game}).first;
    }
    return it->second.fd;
  }

  int listen_;
  int port_ = 0;
  sockaddr_in server_{};
  bool dark_ = false;
  std::map<std::pair<in_addr_t, in_port_t>, Way> upstream_;  // by the game's address
};

class Resume : public ServerFixture {};

TEST_F(Resume, AGameWhoseNetworkGoesDarkAndComesBackOnANewPortGetsItsSeatBack) {
  // Well inside the dark spell, so that the seat is seen away before it ends.
  StartServer({"--peer-timeout-ms", "4000"});
  UdpForwarder network(server_->port());
  alsoPump = [&] { network.Service(); };
  Client& ann = InRoom("Ann", true, RoomOptions{2, true});
  Client& bob = Connected(NewClient("Bob"), {network.Address(), "quickfive-tests", "1"});
  ASSERT_TRUE(bob->JoinRandomRoom(2));
  ASSERT_TRUE(Pump([&] { return bob->InRoom() && ann->PlayerCount() == 2; }));
  const NetId hat = bob->Instantiate("Hat", {}, {});
  ASSERT_TRUE(Pump([&] { return !ann.rec.copies.empty(); }));
  const int firstPort = network.SourcePort();
  ann.rec.Take();
  bob.rec.Take();

  network.GoDark();
  const auto darkAt = std::chrono::steady_clock::now();
  // Six seconds without a packet: the server times the connection out meanwhile, after 4 s.
  ASSERT_TRUE(Pump([&] { return ann->IsPeerAway(2); }, 6)) << server_->Log();
  EXPECT_EQ(ann.rec.Take(), Log{"away 2 Bob"});
  EXPECT_EQ(ann->PlayerCount(), 2) << "the seat stays, marked";
  ASSERT_TRUE(ann->Rpc(7, "Meanwhile", RpcTarget::All, {}));
  ann.rec.Take();
  ASSERT_TRUE(Pump([&] { return Since(darkAt) >= 6; }, 7));
  // Then the device is on another network.
  network.ComeBackFromNewPorts();

  ASSERT_TRUE(Pump([&] { return !bob->IsReconnecting() && !ann->IsPeerAway(2); }, 10)) << server_->Log();
  EXPECT_TRUE(bob->InRoom());
  EXPECT_EQ(bob->LocalNumber(), 2);
  EXPECT_NE(network.SourcePort(), firstPort);
  EXPECT_EQ(bob.rec.Take(), (Log{"reconnecting", "reconnected 2 count 2"})) << "its own copy is not made again";
  EXPECT_EQ(ann.rec.Take(), Log{"back 2 Bob"});
  EXPECT_EQ(ann->Peers(), bob->Peers());
  EXPECT_EQ(ann->HostNumber(), bob->HostNumber());
  EXPECT_EQ(ann.rec.copies.size(), 1u);
  EXPECT_EQ(ann.rec.copies.front().id, hat);

  ASSERT_TRUE(bob->Rpc(7, "Back", RpcTarget::All, {}));
  ASSERT_TRUE(ann->Rpc(7, "Welcome", RpcTarget::All, {}));
  ASSERT_TRUE(Pump([&] { return ann.rec.log.size() == 2 && bob.rec.log.size() == 2; }));
  EXPECT_EQ(ann.rec.Take(), (Log{"rpc 7 Welcome() from 1", "rpc 7 Back() from 2"}));
  EXPECT_EQ(bob.rec.Take(), (Log{"rpc 7 Back() from 2", "rpc 7 Welcome() from 1"}));
  EXPECT_TRUE(Contains(server_->Log(), "event=resume")) << server_->Log();
}

TEST_F(Resume, ASeatLostOverWebSocketIsTakenBackOverANewConnectionWithItsTokenOnce) {
  StartServer({"--ws", "127.0.0.1:0"});
  const std::string ws = server_->WsAddress();
  const int wsPort = std::stoi(ws.substr(ws.rfind(':') + 1));
  std::vector<std::unique_ptr<RawWs>> sockets;
  alsoPump = [&] {
    for (auto& w : sockets) w->Service();
  };
  auto say = [&](const std::vector<net::Message>& messages) -> RawWs& {
    RawWs& w = *sockets.emplace_back(std::make_unique<RawWs>(wsPort));
    EXPECT_TRUE(Pump([&] { return w.connected; }));
    w.Send(net::Hello{net::kProtocolVersion, "quickfive-tests", "1", "Bob"});
    for (const net::Message& m : messages) w.Send(m);
    EXPECT_TRUE(Pump([&] { return w.Last<net::Joined>() || w.Last<net::JoinFailed>() || w.closed; }));
    return w;
  };
  Client& ann = InRoom("Ann", true, RoomOptions{2, true});
  const std::string token = say({net::JoinRandom{{}, 2}}).Last<net::Joined>()->resumeToken;
  ASSERT_TRUE(Pump([&] { return ann->PlayerCount() == 2; }));
  ann.rec.Take();

  sockets.clear();  // the socket goes without a close frame, as a dropped network does
  ASSERT_TRUE(Pump([&] { return ann->IsPeerAway(2); }));
  RawWs& back = say({net::Resume{token}});
  ASSERT_TRUE(back.Last<net::Joined>()) << server_->Log();
  EXPECT_TRUE(back.Last<net::Joined>()->resumed);
  EXPECT_EQ(back.Last<net::Joined>()->local, 2);
  ASSERT_TRUE(Pump([&] { return !ann->IsPeerAway(2); }));
  EXPECT_EQ(ann.rec.Take(), (Log{"away 2 Bob", "back 2 Bob"}));

  const net::JoinFailed* again = say({net::Resume{token}}).Last<net::JoinFailed>();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->code, room_error::kResumeRefused);
  EXPECT_FALSE(Contains(server_->Log(), token));
}

// A game that presents its token to another process of the directory is sent
// to the one that keeps its seat, and takes it back there.
TEST_F(Resume, ATokenPresentedToAnotherProcessOfTheDirectoryIsSentWhereTheSeatIsKept) {
  RedisProcess redis;
  auto server = [&] {
    return std::make_unique<ServerProcess>(
        std::vector<std::string>{"--directory", redis.Url(), "--peer-timeout-ms", "1000"});
  };
  const auto holder = server(), other = server();
  auto raw = [&](const ServerProcess& at, const std::vector<net::Message>& say) -> RawPeer& {
    RawPeer& p = *raws_.emplace_back(std::make_unique<RawPeer>(at.port()));
    EXPECT_TRUE(Pump([&] { return p.connected; }));
    p.Send(net::Hello{net::kProtocolVersion, "quickfive-tests", "1", "Bob"});
    for (const net::Message& m : say) p.Send(m);
    EXPECT_TRUE(Pump([&] { return p.Last<net::Joined>() || p.Last<net::JoinFailed>() || p.Last<net::Move>(); }));
    return p;
  };
  RawPeer& ann = raw(*holder, {net::CreateRoom{2, true}});
  RawPeer& bob = raw(*holder, {net::JoinRandom{{}, 2}});
  ASSERT_TRUE(bob.Last<net::Joined>()) << holder->Log();
  const std::string token = bob.Last<net::Joined>()->resumeToken;
  Vanish(bob);
  ASSERT_TRUE(Pump([&] { return ann.Last<net::PeerAway>(); }, 5)) << holder->Log();

  const net::Move* move = raw(*other, {net::Resume{token}}).Last<net::Move>();
  ASSERT_TRUE(move) << other->Log();
  EXPECT_EQ(move->address, holder->Address());
  const net::Joined* back = raw(*holder, {net::Resume{move->ticket}}).Last<net::Joined>();
  ASSERT_TRUE(back) << holder->Log();
  EXPECT_TRUE(back->resumed);
  EXPECT_EQ(back->local, 2);
  ASSERT_TRUE(Pump([&] { return ann.Last<net::PeerBack>(); }));
  // Taken back: no process sends a game for that seat any more.
  const net::JoinFailed* again = raw(*other, {net::Resume{token}}).Last<net::JoinFailed>();
  ASSERT_TRUE(again) << other->Log();
  EXPECT_EQ(again->code, room_error::kResumeRefused);
}

}  // namespace
}  // namespace qf::test
