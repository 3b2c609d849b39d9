#pragma once
// quickfive-server's loop: the room rules fed from every listener (the ENet
// host and, when asked for, the WebSocket listener) on one thread, so that a
// game in a browser and one on a desktop meet in the same rooms. It keeps what
// spans the listeners: the sessions, the limits per address, the directory.
#include <array>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/listener.h"
#include "server/metrics.h"
#include "server/room_directory.h"
#include "server/room_server.h"
#include "server/server_log.h"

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

class ServerLoop final : private Transport, private ListenerEvents {
 public:
  // Takes each listener as it is made and returns the one the loop drives: itself, or one around it.
  using ListenerWrap = std::function<std::unique_ptr<Listener>(std::unique_ptr<Listener>)>;

  ServerLoop(ServerOptions options, ServerLog& log, ServerMetrics& metrics, ListenerWrap wrap = {});
  ~ServerLoop() override;
  ServerLoop(const ServerLoop&) = delete;
  ServerLoop& operator=(const ServerLoop&) = delete;

  // Binds the addresses; on failure says why in `error`.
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
  struct Peer {
    Listener* via;
    Carrier carrier;
    uint32_t host;         // its IPv4 address
    bool closing = false;  // dropped: nothing more is read from it
  };

  void Send(SessionId to, uint8_t channel, const net::Bytes& message) override;
  void Drop(SessionId who, const std::string& reason) override;
  // `message`, as the last one sent when it is the same bytes.
  std::shared_ptr<const net::Bytes> Shared(const net::Bytes& message);

  SessionId Admit(Carrier carrier, uint32_t host, const std::string& address, const char*& refusal) override;
  void Received(SessionId id, const uint8_t* data, std::size_t size, double arrival) override;
  void Framed(SessionId id, int frames, double arrival) override;
  void Broke(SessionId id, const std::string& reason) override;
  void Overflowed(SessionId id) override { tooSlow_.insert(id); }
  void Closed(SessionId id, bool timedOut) override;

  Listener& Add(std::unique_ptr<Listener> listener, Carrier carrier);
  StartError StartWs(std::string& error);
  StartError ShareDirectory(uint16_t enetPort, std::string& error);
  ConnectionLimits LimitsOf(const ServerOptions& o) const;
  // One wait for every listener at once, then what each brought in.
  void Serve(int ms);
  void CloseListeners();
  // Connections taken before the next is told the server is full.
  int FreeSlots() const;
  // Why a new connection from `host` cannot be taken in, counted and logged; null when it can.
  const char* RefusalFor(uint32_t host, const std::string& address);
  void KickSlowPeers();
  void PublishMetrics(double now);
  void Shutdown();

  ServerOptions options_;
  ServerLog& log_;
  ServerMetrics& metrics_;
  ListenerWrap wrap_;
  // A shared directory is made once the port is known: it names it. It runs on a thread of its own.
  std::unique_ptr<RoomDirectory> directory_;
  std::unique_ptr<RoomServer> rooms_;
  std::vector<std::unique_ptr<Listener>> listeners_;  // the ENet host first
  std::array<Listener*, 2> byCarrier_{};
  std::unordered_map<SessionId, Peer> peers_;     // until their connection is gone
  std::unordered_map<uint32_t, int> perAddress_;  // taken-in peers by IPv4 address, every listener
  std::set<SessionId> tooSlow_;                   // over their backlog, to be dropped after this step
  SessionId nextSession_ = 1;
  std::shared_ptr<const net::Bytes> lastSent_;
  double currentArrival_ = 0;
  double publishedAt_ = 0;
};

}  // namespace qf::server
