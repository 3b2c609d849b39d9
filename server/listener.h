#pragma once
// One way games reach quickfive-server (the ENet host, the WebSocket
// listener), as the server loop drives it: each session is on one listener,
// which hands what comes in to the loop's events and carries what the rules send.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "net/protocol.h"
#include "server/metrics.h"
#include "server/room_directory.h"
#include "server/room_server.h"

namespace qf::server {

// The loop's time: seconds on the steady clock.
inline double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Why a listener could not start: a bad address is a bad setting, anything else is not.
enum class StartError { None, BadAddress, CannotListen };

// One message for one session.
struct Outgoing {
  uint8_t channel = net::kReliableChannel;
  // Shared by every peer the same message goes to: queued as it is, never copied per connection.
  std::shared_ptr<const net::Bytes> bytes;
  bool thenClose = false;  // the last one: no backlog limit, and the connection closes after it
  double arrival = 0;      // of the message that caused it, or 0: for the latency metric
};

// Counts a message handed to the network.
inline void CountSent(ServerMetrics& metrics, const Outgoing& o) {
  ++metrics.messagesOut;
  metrics.bytesOut += o.bytes->size();
  if (o.arrival > 0) metrics.ObserveLatency(SteadySeconds() - o.arrival);
}

// The limits of connections from peers that are not trusted; kept by the
// connections to come and, where they can be, by those there are.
struct ConnectionLimits {
  int handshakeMs = 2000;    // to set a connection up
  int peerTimeoutMs = 5000;  // a peer silent this long is dropped
  int maxHandshakesPerAddress = 4;
  int maxPeersPerAddress = 32;
  std::size_t readLimit = net::kMaxLegalMessage;  // the largest message taken in
  // Bytes waiting to be sent to one peer or acknowledged by it; a peer with more is too slow.
  std::size_t maxBacklogBytes = 256 * 1024;
  // A reverse proxy's IPv4 address (network order), 0 for none: connections from it are the games it
  // names, for the limits per address.
  uint32_t proxy = 0;
};

// What a listener tells the loop.
class ListenerEvents {
 public:
  virtual ~ListenerEvents() = default;
  // A connection from `host` (IPv4, network order) is set up: its session, or
  // 0 with the reason it is turned away in `refusal`.
  virtual SessionId Admit(Carrier carrier, uint32_t host, const std::string& address, const char*& refusal) = 0;
  virtual void Received(SessionId id, const uint8_t* data, std::size_t size, double arrival) = 0;
  // It sent `frames` frames that are not whole messages (control frames, unfinished fragments): each
  // counts against its rate as a message does.
  virtual void Framed(SessionId id, int frames, double arrival) = 0;
  // It sent something the transport itself does not carry.
  virtual void Broke(SessionId id, const std::string& reason) = 0;
  // A message to it would pass the backlog limit, and was not sent.
  virtual void Overflowed(SessionId id) = 0;
  // The connection is gone; `timedOut` when the peer did not say it was leaving.
  virtual void Closed(SessionId id, bool timedOut) = 0;
  virtual void Log(LogLevel level, const LogLine& line) = 0;
};

class Listener {
 public:
  Listener() = default;
  // A listener owns its sockets: never copied.
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  virtual ~Listener() = default;
  // How long the loop may wait before this listener has work of its own: at most `ms`.
  virtual int Patience(int ms) const { return ms; }
  // Sends what was queued since the last wait.
  virtual void Flush() {}
  // A descriptor that turns readable when something comes in; -1 when it has none to show.
  virtual int Descriptor() const { return -1; }
  // Waits up to `ms` for its own connections, or for `also` (-1: none) to turn readable.
  virtual void Wait(int ms, int also) = 0;
  // Hands what has come in to the events, without waiting.
  virtual void Poll() = 0;
  // Its part of each pass, after the rules' own: time limits of its own, messages held back.
  virtual void Upkeep(double /*now*/) {}
  virtual void Send(SessionId to, const Outgoing& message) = 0;
  // Closes the connection now, without waiting for what is queued.
  virtual void Abort(SessionId id) = 0;
  // Bytes waiting for the peer.
  virtual std::size_t Backlog(SessionId id) const = 0;
  virtual void SetLimits(const ConnectionLimits& limits) = 0;
  // Takes no one new; tells every peer `bye` and closes. The events hear of no more closes.
  virtual void CloseAll(const net::Bytes& bye) = 0;
  // Connections still open.
  virtual std::size_t Count() const = 0;
};

}  // namespace qf::server
