#pragma once
// quickfive-server's network side: one ENet host, its limits set for peers
// that are not trusted, and the room rules fed from its events.
#include <csignal>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "server/room_directory.h"
#include "server/room_server.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace qf::server {

struct ServerOptions {
  std::string bind = "127.0.0.1";
  uint16_t port = net::kDefaultPort;  // 0: any free port, written in the "listening" line
  int maxPeers = 1024;
  int maxPeersPerAddress = 16;
  int peerTimeoutMs = 5000;  // a peer that stays silent this long is dropped
  int delayMs = 0;           // for tests: every message the server sends waits this long
  int delayEvenMs = -1;      // for tests: messages to every second connection wait this long instead
  ServerLimits limits;
};

class EnetServer final : private Transport {
 public:
  EnetServer(ServerOptions options, std::ostream& log);
  ~EnetServer() override;
  EnetServer(const EnetServer&) = delete;
  EnetServer& operator=(const EnetServer&) = delete;

  // Binds the address; on failure returns false with the reason in `error`.
  bool Start(std::string& error);
  // Serves until `stop` is set, then tells every peer and closes.
  void Run(const volatile std::sig_atomic_t& stop);

 private:
  struct Outgoing {
    double due;
    SessionId to;
    uint8_t channel;
    net::Bytes bytes;
    bool drop;  // the bytes are the last message; close the connection after it
  };

  void Send(SessionId to, uint8_t channel, const net::Bytes& message) override;
  void Drop(SessionId who, const std::string& reason) override;
  void Log(const std::string& line) override;

  void HandleEvents(double now);
  void SendDue(double now);
  void Put(const Outgoing& o);
  double DelayTo(SessionId to) const;
  void Transmit(const Outgoing& o);
  void Shutdown();
  double Now() const;

  ServerOptions options_;
  std::ostream& log_;
  MemoryRoomDirectory directory_;
  RoomServer rooms_;
  ENetHost* host_ = nullptr;
  std::unordered_map<SessionId, ENetPeer*> peers_;  // until ENet reports the disconnect
  std::unordered_set<SessionId> closing_;           // dropped: nothing more is read from them
  std::multimap<double, Outgoing> delayed_;         // by due time; one connection's in the order sent
  SessionId nextSession_ = 1;
};

}  // namespace qf::server
