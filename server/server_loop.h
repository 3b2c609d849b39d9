#pragma once
// quickfive-server's network side: one ENet host and, when asked for, a
// WebSocket listener, their limits set for peers that are not trusted, and the
// room rules fed from both on one thread: a game in a browser and one on a
// desktop meet in the same rooms.
#include <csignal>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "server/metrics.h"
#include "server/redis_directory.h"
#include "server/room_directory.h"
#include "server/room_server.h"
#include "server/server_log.h"
#include "server/ws_listener.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetPacket ENetPacket;
typedef struct _ENetEvent ENetEvent;

namespace qf::server {

struct ServerOptions {
  std::string bind = "127.0.0.1";
  uint16_t port = net::kDefaultPort;  // 0: any free port, written in the "listening" line
  int maxPeers = 1024;
  // Players behind one NAT share an address; the limit is there against one
  // machine taking every slot, not against households.
  int maxPeersPerAddress = 32;
  int peerTimeoutMs = 5000;  // a peer that stays silent this long is dropped
  int handshakeMs = 2000;    // a connection not set up within this long is forgotten
  int maxHandshakesPerAddress = 4;
  // Bytes waiting to be sent to one peer or acknowledged by it; a peer with more is too slow and dropped.
  std::size_t maxBacklogBytes = 256 * 1024;
  int delayMs = 0;       // for tests: every message the server sends waits this long
  int delayEvenMs = -1;  // for tests: messages to every second connection wait this long instead
  ServerLimits limits;
  // redis://HOST:PORT[/DB] to share rooms with other processes; empty: this process's own directory.
  std::string directory;
  std::string directoryPassword;
  std::string publicAddress;  // empty: the bind address and port, unless that is 0.0.0.0
  // HOST:PORT of the WebSocket listener (PORT 0: any free one); empty: none.
  std::string ws;
  // HOST:PORT or a ws:// or wss:// URL: where games in a browser on other processes are sent for a room
  // here; empty: the listener's own address, unless it binds 0.0.0.0.
  std::string publicWsAddress;
  // The IPv4 address of a reverse proxy in front of it, trusted to name each game's address; empty: none.
  std::string wsProxy;
};

// Why Start failed: a bad address is a bad setting, anything else is not.
enum class StartError { None, BadAddress, CannotListen };

class EnetServer final : private Transport, private WsOwner {
 public:
  EnetServer(ServerOptions options, ServerLog& log, ServerMetrics& metrics);
  ~EnetServer() override;
  EnetServer(const EnetServer&) = delete;
  EnetServer& operator=(const EnetServer&) = delete;

  // Binds the address; on failure says why in `error`.
  StartError Start(std::string& error);
  // Serves until `stop` is set, then tells every peer and closes. Each time
  // `hangup` is set, it is cleared and `onHangup` runs between two passes.
  void Run(const volatile std::sig_atomic_t& stop, volatile std::sig_atomic_t& hangup,
           const std::function<void()>& onHangup);
  // New limits, kept by the connections to come and, where they can be, by
  // those there are. The address, the port and the peer slots stay.
  void Reconfigure(const ServerOptions& options);

  void Log(LogLevel level, const LogLine& line) override;

 private:
  struct Outgoing {
    double due;
    SessionId to;
    uint8_t channel;
    net::Bytes bytes;
    bool drop;       // the bytes are the last message; close the connection after it
    double arrival;  // of the message that caused it, or 0
  };
  // The bytes of one peer's packets that ENet still holds; outlives the peer
  // until the last of them is freed.
  struct Backlog {
    std::size_t bytes = 0;
    std::size_t packets = 0;
    bool orphaned = false;
    ServerMetrics* metrics = nullptr;
  };
  static void OnPacketFreed(ENetPacket* packet);

  void Send(SessionId to, uint8_t channel, const net::Bytes& message) override;
  void Drop(SessionId who, const std::string& reason) override;

  SessionId WsAdmit(uint32_t host, const std::string& address, const char*& refusal) override;
  void WsReceived(SessionId id, const uint8_t* data, std::size_t size) override;
  void WsBroke(SessionId id, const std::string& reason) override;
  void WsClosed(SessionId id, bool left) override;
  StartError StartWs(std::string& error);
  WsOptions WsOptionsOf(const ServerOptions& o) const;

  void HandleEvents();
  void OnConnect(ENetPeer* peer, double arrival);
  void OnDisconnect(ENetPeer* peer, uint32_t data);
  // Connections taken before the next is told the server is full.
  int FreeSlots() const;
  // Why a new connection from `host` cannot be taken in, counted and logged; null when it can.
  const char* RefusalFor(uint32_t host, const std::string& address);
  // The id of a session taken in, counted against its address.
  SessionId Admit(uint32_t host);
  // Its connection is gone: out of the rules (unless dropped by them) and of the counts.
  void Ended(SessionId id, uint32_t host, bool timedOut);
  void Refuse(ENetPeer* peer, const char* reason);
  // Waits for either transport, up to `ms`, and runs the WebSocket side's ready handlers.
  int Service(ENetEvent& event, int ms);
  void ExpireHandshakes(double now);
  void KickSlowPeers();
  void SendDue(double now);
  void Put(const Outgoing& o);
  double DelayTo(SessionId to) const;
  void Transmit(const Outgoing& o);
  void TransmitWs(const Outgoing& o);
  // Counts a message handed to the network.
  void Counted(const Outgoing& o);
  void PublishMetrics(double now);
  void Shutdown();
  double Now() const;

  ServerOptions options_;
  ServerLog& log_;
  ServerMetrics& metrics_;
  // A shared directory is made once the port is known: it names it.
  std::unique_ptr<RoomDirectory> directory_;
  const RedisRoomDirectory* shared_ = nullptr;  // directory_, when it is the one on Redis: for its counts
  std::unique_ptr<RoomServer> rooms_;
  ENetHost* host_ = nullptr;
  std::unique_ptr<WsListener> ws_;
  std::unordered_map<SessionId, uint32_t> wsHosts_;  // the WebSocket sessions, by their IPv4 address
  struct Connection {
    ENetPeer* peer;
    uint32_t host;  // its IPv4 address
    Backlog* backlog;
  };
  std::unordered_map<SessionId, Connection> peers_;              // until ENet reports the disconnect
  std::unordered_map<uint32_t, int> perAddress_;                 // taken-in peers by IPv4 address, both transports
  std::unordered_set<SessionId> closing_;                        // dropped: nothing more is read from them
  std::unordered_set<SessionId> tooSlow_;                        // over their backlog, to be dropped after this step
  std::unordered_set<ENetPeer*> refused_;                        // told why they were turned away
  std::map<ENetPeer*, std::pair<uint32_t, double>> handshakes_;  // by connect id: first seen
  std::multimap<double, Outgoing> delayed_;                      // by due time; one connection's in the order sent
  SessionId nextSession_ = 1;
  double currentArrival_ = 0;
  double handshakesCheckedAt_ = 0;
  double publishedAt_ = 0;
};

}  // namespace qf::server
