#pragma once
// A running quickfive-server with game clients and raw ENet peers around it,
// all pumped together in real time.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/inbox.h"
#include "net/protocol.h"
#include "net/server_process.h"
#include "platform/enet/enet_room.h"
#include "platform/room_contract.h"

namespace qf::test {

// What a log or a page holds.
inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
// Matches may overlap, as the search resumes one character after the last hit: "aa" occurs twice
// in "aaa".
inline int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}
inline double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Speaks the wire protocol by hand, so it can say what a game never would.
class RawPeer : public Inbox {
 public:
  // `from`: the local address to connect from (any of 127.0.0.0/8 is this machine).
  explicit RawPeer(int port, const char* from = nullptr) {
    enet_initialize();
    ENetAddress local{};
    if (from) enet_address_set_host_ip(&local, from);
    host_ = enet_host_create(from ? &local : nullptr, 1, net::kChannelCount, 0, 0);
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = static_cast<enet_uint16>(port);
    peer_ = enet_host_connect(host_, &address, net::kChannelCount, 0);
  }
  // Goes without a word, as a killed process does.
  ~RawPeer() { enet_host_destroy(host_); }
  // Says it is going, so that the server lets it go at once.
  void Leave() {
    enet_peer_disconnect_now(peer_, 0);
    enet_host_flush(host_);
    closed = true;
  }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  void Send(const net::Message& m, uint8_t channel = net::kReliableChannel) { SendBytes(net::Encode(m), channel); }
  void SendBytes(const net::Bytes& bytes, uint8_t channel = net::kReliableChannel) {
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    // ENet takes over the packet when the send succeeds; on failure it is still the caller's to
    // free.
    if (enet_peer_send(peer_, channel, packet) != 0) enet_packet_destroy(packet);
    enet_host_flush(host_);
  }
  void Service() {
    if (deaf) return;
    ENetEvent e;
    // A timeout of 0 takes what has already arrived and returns, so one peer cannot hold up the
    // others in Pump.
    while (!closed && enet_host_service(host_, &e, 0) > 0) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (e.type == ENET_EVENT_TYPE_DISCONNECT) closed = true;
      if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        net::Decoded d = net::Decode(e.packet->data, e.packet->dataLength);
        EXPECT_TRUE(d.message) << d.error;
        if (d.message) received.push_back(std::move(*d.message));
        enet_packet_destroy(e.packet);
      }
    }
  }
  bool connected = false;
  bool closed = false;
  bool deaf = false;  // takes in nothing and acknowledges nothing, as a stalled reader

 private:
  ENetHost* host_;
  ENetPeer* peer_;
};

class ServerFixture : public ::testing::Test {
 protected:
  static constexpr double kPatience = 5.0;
  using Log = std::vector<std::string>;

  struct Client {
    explicit Client(const std::string& nickname, std::unique_ptr<RoomService> over = NewEnetRoomClient())
        : service(std::move(over)), rec(*service) {
      service->SetNickname(nickname);
    }
    RoomService* operator->() const { return service.get(); }
    // Declared before `rec`, which is built on *service: the recorder is made after the service
    // and destroyed before it.
    std::unique_ptr<RoomService> service;
    RoomRecorder rec;
  };

  // On a second call the new server is started before the old one is stopped, as the assignment
  // destroys the old one last.
  void StartServer(std::vector<std::string> args = {}) { server_ = std::make_unique<ServerProcess>(std::move(args)); }
  RoomSettings Settings() const { return {server_->Address(), "quickfive-tests", "1"}; }

  // `done` is asked before the clock, so a condition that the last pass made true still counts
  // when the time has just run out.
  bool Pump(const std::function<bool()>& done, double seconds = kPatience) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      for (auto& c : clients_) c->service->Poll(now);
      for (auto& r : raws_) r->Service();
      if (alsoPump) alsoPump();
    }
    return true;
  }

  Client& NewClient(const std::string& nickname) { return *clients_.emplace_back(std::make_unique<Client>(nickname)); }
  Client& Connected(const std::string& nickname) { return Connected(NewClient(nickname), Settings()); }
  Client& Connected(Client& c, const RoomSettings& settings) {
    const std::string& nickname = c->Nickname();
    EXPECT_TRUE(c->ConnectUsingSettings(settings));
    EXPECT_TRUE(Pump([&] { return c->IsConnected(); })) << nickname << " never connected";
    return c;
  }
  Client& InRoom(const std::string& nickname, bool create, const RoomOptions& options = {}) {
    Client& c = Connected(nickname);
    EXPECT_TRUE(create ? c->CreateRoom(options) : c->JoinRandomRoom(options.maxPlayers));
    EXPECT_TRUE(Pump([&] { return c->InRoom(); })) << nickname << " never got into a room";
    return c;
  }

  // The reason the game is given when the server drops it for what `act` makes it send.
  std::string ReasonForDrop(Client& c, const std::function<void()>& act) {
    std::string reason;
    struct Why : RoomListener {
      std::string* out;
      void OnDisconnected(const std::string& r) override { *out = r; }
    } why;
    why.out = &reason;
    c->AddListener(&why);
    act();
    EXPECT_TRUE(Pump([&] { return !c->IsConnected(); })) << "never dropped";
    // The listener lives in this stack frame, so it has to be taken off before the function
    // returns.
    c->RemoveListener(&why);
    return reason;
  }

  RawPeer& NewRaw(const char* from = nullptr) {
    RawPeer& raw = *raws_.emplace_back(std::make_unique<RawPeer>(server_->port(), from));
    EXPECT_TRUE(Pump([&] { return raw.connected; })) << "the raw peer never connected";
    return raw;
  }
  // A raw peer that said hello and joined a random room.
  RawPeer& RawInRoom(const std::string& nickname) {
    RawPeer& raw = NewRaw();
    raw.Send(net::Hello{net::kProtocolVersion, "quickfive-tests", "1", nickname});
    raw.Send(net::JoinRandom{});
    // A drop ends the wait too, so a caller that needs the room must check for Joined itself.
    EXPECT_TRUE(Pump([&] { return raw.Last<net::Joined>() || raw.closed; }));
    return raw;
  }
  // The raw peer goes without a word.
  void Vanish(RawPeer& raw) {
    // This destroys the RawPeer, so `raw` must not be used afterwards.
    std::erase_if(raws_, [&](const std::unique_ptr<RawPeer>& r) { return r.get() == &raw; });
  }

  void TearDown() override {
    // The callback may refer to locals of the test body, which are gone by now.
    alsoPump = nullptr;
    raws_.clear();
    clients_.clear();
  }

  std::unique_ptr<ServerProcess> server_;
  std::vector<std::unique_ptr<Client>> clients_;
  std::vector<std::unique_ptr<RawPeer>> raws_;
  std::function<void()> alsoPump;  // more to serve on each pass
};

}  // namespace qf::test
