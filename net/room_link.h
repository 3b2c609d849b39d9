#pragma once
// One connection to a room server at a time, as the room client uses it: bytes
// out on a channel, and what happened since the last poll. The client's rules
// (its hello, moves, fallback servers, deadlines) are the client's; a link only
// carries bytes. It includes nothing of the engine: the network clients and the
// server's in-process hub are links alike.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "net/protocol.h"

namespace qf::net {

// What happened on a connection: bytes arrived on a channel, or it ended.
struct LinkEvent {
  static LinkEvent Received(uint8_t channel, Bytes bytes) { return {false, channel, std::move(bytes), {}}; }
  // `fault` is empty when the connection closed or the server could not be
  // reached (another server may be tried), else why this address cannot be
  // used at all, told to the game as it is.
  static LinkEvent Closed(std::string fault = {}) { return {true, kReliableChannel, {}, std::move(fault)}; }

  bool closed = false;  // no event of the connection follows
  uint8_t channel = kReliableChannel;
  Bytes bytes;
  std::string fault;
};

class RoomLink {
 public:
  // Lets the connection go; a link over a network first waits a moment, at
  // most kGoodbyeOnDestroyMs, for goodbyes still on their way.
  virtual ~RoomLink() = default;
  // Starts a connection to `address` (the last one closed). What is sent from
  // here on goes out, in order, once the connection is made. False when the
  // link can reach no server any more; a fault of this address is an event.
  virtual bool Open(const std::string& address, double now) = 0;
  // Without an open connection the bytes go nowhere. On kStateChannel they may
  // be lost, but never arrive after bytes sent later on it.
  virtual void Send(uint8_t channel, const Bytes& bytes) = 0;
  // Says goodbye after what was sent, so that the server counts a leave, not a
  // loss. Nothing more of this connection is reported.
  virtual void Close() = 0;
  // What happened since the last poll, in order. `now` is the game's clock,
  // which the link's own waits (for a goodbye, for a delay) run on.
  virtual std::vector<LinkEvent> Poll(double now) = 0;
};

// How long a goodbye may take before the connection is simply let go.
inline constexpr double kGoodbyeSeconds = 2.0;
inline constexpr int kGoodbyeOnDestroyMs = 250;

}  // namespace qf::net
