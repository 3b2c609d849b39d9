#pragma once
// quickfive-server's ENet host, its limits set for peers that are not trusted.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "server/listener.h"
#include "server/metrics.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetPacket ENetPacket;

namespace qf::server {

class EnetListener final : public Listener {
 public:
  EnetListener(ListenerEvents& events, ServerMetrics& metrics);
  ~EnetListener() override;

  // Binds `bind`:`port` (0: any free one) for `maxPeers` peers and packets up
  // to `packetLimit` bytes; on failure says why in `error`.
  StartError Start(const std::string& bind, uint16_t port, int maxPeers, std::size_t packetLimit, std::string& error);
  uint16_t port() const;

  void SetLimits(const ConnectionLimits& limits) override;
  void Flush() override;
  int Descriptor() const override;
  void Wait(int ms, int also) override;
  void Poll() override;
  void Upkeep(double now) override;
  void Send(SessionId to, const Outgoing& message) override;
  void Abort(SessionId id) override;
  std::size_t Backlog(SessionId id) const override;
  void CloseAll(const net::Bytes& bye) override;
  std::size_t Count() const override { return peers_.size(); }

 private:
  // The bytes of one peer's packets that ENet still holds; outlives the peer
  // until the last of them is freed.
  struct PacketBacklog {
    std::size_t bytes = 0;
    std::size_t packets = 0;
    bool orphaned = false;
    ServerMetrics* metrics = nullptr;
  };
  struct Connection {
    ENetPeer* peer;
    PacketBacklog* backlog;
  };
  static void OnPacketFreed(ENetPacket* packet);

  // No peer taken in or turned away, and no datagram for a while: no slot has work.
  bool Quiet(double now) const;
  // Quiet, and nothing has come in: the host need not be serviced.
  bool Idle(double now);
  void OnConnect(ENetPeer* peer);
  void OnDisconnect(ENetPeer* peer, uint32_t data);
  void Refuse(ENetPeer* peer, const char* reason);
  void ExpireHandshakes(double now);
  // Peers that have not answered for peerTimeoutMs are timed out.
  void ExpireSilent(double now);

  ListenerEvents& events_;
  ServerMetrics& metrics_;
  ConnectionLimits limits_;
  ENetHost* host_ = nullptr;
  std::unordered_map<SessionId, Connection> peers_;              // until ENet reports the disconnect
  std::unordered_set<ENetPeer*> refused_;                        // told why they were turned away
  std::map<ENetPeer*, std::pair<uint32_t, double>> handshakes_;  // by connect id: first seen
  // Peers at once when the host's slots are fewer than the server's peer limit: the slots less the spare ones.
  std::size_t takesAtMost_ = std::numeric_limits<std::size_t>::max();
  double trafficAt_ = 0;  // when a datagram last came, as far as a pass saw
  double silentCheckedAt_ = 0;
  double handshakesCheckedAt_ = 0;
  bool closingAll_ = false;
};

}  // namespace qf::server
