#pragma once
// quickfive-server's WebSocket listener, for games in a browser, which have no
// UDP. It feeds the same room rules as the ENet host, on the same thread.
//
// The framing: one binary WebSocket message is exactly one msgpack message,
// the same bytes as one ENet packet's payload. WebSocket is reliable and
// ordered, so the state channel is simply sent reliably, in order with the
// rest (nothing is replaced or skipped). A text message, a message over the
// read limit (refused from its frame header, before it is buffered), and
// anything else that is not one whole binary message is a protocol error: the
// peer is dropped and counted.
//
// Any Origin is accepted: the page may be served from anywhere, and nothing
// here rests on cookies or credentials that another site could borrow.
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/protocol.h"
#include "server/listener.h"
#include "server/metrics.h"

namespace qf::server {

class WsListener final : public Listener {
 public:
  WsListener(ListenerEvents& events, ServerMetrics& metrics);
  ~WsListener() override;

  // Listens on `host` (IPv4) and `port` (0: any free one); on failure says why in `error`.
  StartError Start(const std::string& host, uint16_t port, std::string& error);
  uint16_t port() const { return port_; }  // as listened on
  // For the connections to come.
  void SetLimits(const ConnectionLimits& limits) override { limits_ = limits; }

  // Runs what is ready; waits up to `ms` for this listener's sockets or for
  // `also` to become readable, whichever comes first.
  void Wait(int ms, int also) override;
  void Poll() override;
  // No wait while a connection has a read held back for the next pass.
  int Patience(int ms) const override;

  std::size_t Count() const override { return sessions_.size(); }
  // Queues one message, unless the bytes waiting for the peer (queued here, or
  // in the socket unsent or unacknowledged) would pass the backlog limit.
  void Send(SessionId id, const Outgoing& message) override;
  void Abort(SessionId id) override;
  // Queued here, and unsent or unacknowledged in the socket.
  std::size_t Backlog(SessionId id) const override;
  void CloseAll(const net::Bytes& bye) override;

 private:
  struct Connection;
  void Accept();
  // Out of file descriptors, or near: accepting stops for a moment, and the log says so (once in a while).
  void PauseAccepting(const std::string& why);
  // Each pass may read a budget from each connection; the reads held back go ahead.
  void NextPass();
  // The frames that are not whole messages, counted against each peer's rate.
  void ChargeFrames();
  void OnAccepted(std::shared_ptr<Connection> c);
  // The upgrade is over: done, or failed (by its time limit, or otherwise).
  void Upgraded(const std::shared_ptr<Connection>& c, std::optional<bool> failedByTime);
  void OnUpgraded(const std::shared_ptr<Connection>& c);
  void Read(const std::shared_ptr<Connection>& c);
  void Ended(const std::shared_ptr<Connection>& c, bool left);
  void Queue(const std::shared_ptr<Connection>& c, std::shared_ptr<const net::Bytes> bytes, bool thenClose);
  void WriteNext(const std::shared_ptr<Connection>& c);
  // `adding` more bytes would pass the backlog limit.
  bool OverBacklog(Connection& c, std::size_t adding) const;
  void Bad(const std::shared_ptr<Connection>& c, WsBadMessage kind, const std::string& reason);

  struct Io;
  std::unique_ptr<Io> io_;  // first made, last gone: the sockets need it
  ListenerEvents& events_;
  ServerMetrics& metrics_;
  ConnectionLimits limits_;
  std::unordered_map<SessionId, std::shared_ptr<Connection>> sessions_;
  std::unordered_map<uint32_t, int> handshakes_;  // upgrades under way, by IPv4 address
  bool closingAll_ = false;
  uint64_t pass_ = 1;
  std::vector<std::weak_ptr<Connection>> held_;    // a read waits for the next pass
  std::vector<std::weak_ptr<Connection>> framed_;  // frames counted, not yet charged
  uint64_t acceptPauses_ = 0;
  double acceptPauseLoggedAt_ = 0;
  uint16_t port_ = 0;
};

}  // namespace qf::server
