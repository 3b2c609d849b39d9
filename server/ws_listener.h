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
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "net/protocol.h"
#include "server/metrics.h"
#include "server/room_server.h"

namespace qf::server {

// What the listener asks of the server it feeds.
class WsOwner {
 public:
  virtual ~WsOwner() = default;
  // An upgraded connection from `host` (IPv4, network order): its session, or
  // 0 with the reason it is turned away in `refusal`.
  virtual SessionId WsAdmit(uint32_t host, const std::string& address, const char*& refusal) = 0;
  virtual void WsReceived(SessionId id, const uint8_t* data, std::size_t size) = 0;
  // It sent something that is not one whole binary message.
  virtual void WsBroke(SessionId id, const std::string& reason) = 0;
  // The connection is gone; `left`: the peer said so with a close frame.
  virtual void WsClosed(SessionId id, bool left) = 0;
};

struct WsOptions {
  int handshakeMs = 2000;    // from the TCP accept to the upgrade
  int peerTimeoutMs = 5000;  // silent this long (pinged at half of it), the connection is dropped
  int maxHandshakesPerAddress = 4;
  std::size_t readLimit = net::kMaxLegalMessage;
  // The reverse proxy's IPv4 address (network order), 0 for none: connections from it are the games its
  // X-Real-IP header names, for the limits per address.
  uint32_t proxy = 0;
};

class WsListener {
 public:
  WsListener(WsOwner& owner, ServerMetrics& metrics);
  ~WsListener();
  WsListener(const WsListener&) = delete;
  WsListener& operator=(const WsListener&) = delete;

  // Listens on `host` (IPv4) and `port` (0: any free one). Returns the port, or 0 with the reason in `error`.
  uint16_t Start(const std::string& host, uint16_t port, std::string& error, bool& badAddress);
  // For the connections to come.
  void SetOptions(const WsOptions& options) { options_ = options; }

  // Runs what is ready; waits up to `ms` for this listener's sockets or for
  // `fd` to become readable, whichever comes first.
  void Wait(int fd, int ms);

  bool Has(SessionId id) const { return sessions_.count(id) != 0; }
  std::size_t Count() const { return sessions_.size(); }
  // Queues one message. False, and nothing queued, when the bytes waiting for
  // the peer (queued here, or in the socket unsent or unacknowledged) would
  // pass `maxBacklog`. With `thenClose`, no limit, and a close frame follows.
  bool Send(SessionId id, const net::Bytes& bytes, std::size_t maxBacklog, bool thenClose = false);
  // Closes the connection now, without waiting for what is queued.
  void Abort(SessionId id);
  // Bytes waiting for the peer.
  std::size_t Backlog(SessionId id) const;
  // Stops accepting; tells every peer `bye` and closes with a close frame.
  // The owner hears of no more closes.
  void CloseAll(const net::Bytes& bye);

 private:
  struct Connection;
  void Accept();
  void OnAccepted(std::shared_ptr<Connection> c);
  // The upgrade is over: done, or failed (by its time limit, or otherwise).
  void Upgraded(const std::shared_ptr<Connection>& c, std::optional<bool> failedByTime);
  void OnUpgraded(const std::shared_ptr<Connection>& c);
  void Read(const std::shared_ptr<Connection>& c);
  void Ended(const std::shared_ptr<Connection>& c, bool left);
  void Queue(const std::shared_ptr<Connection>& c, const net::Bytes& bytes, bool thenClose);
  void WriteNext(const std::shared_ptr<Connection>& c);
  void Bad(const std::shared_ptr<Connection>& c, WsBadMessage kind, const std::string& reason);

  struct Io;
  std::unique_ptr<Io> io_;  // first made, last gone: the sockets need it
  WsOwner& owner_;
  ServerMetrics& metrics_;
  WsOptions options_;
  std::unordered_map<SessionId, std::shared_ptr<Connection>> sessions_;
  std::unordered_map<uint32_t, int> handshakes_;  // upgrades under way, by IPv4 address
  bool closingAll_ = false;
};

}  // namespace qf::server
