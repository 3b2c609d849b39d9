#pragma once
// The messages between the room client and quickfive-server, and their
// encoding. Bytes from the network are only ever read through Decode.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "net/room_types.h"

namespace qf::net {

// A client of another version is refused at its hello.
inline constexpr int32_t kProtocolVersion = 4;
inline constexpr uint16_t kDefaultPort = 7777;

// Calls and room events travel reliable and ordered; observed state travels on
// a channel of its own, unreliable and sequenced (a late state is dropped).
inline constexpr uint8_t kReliableChannel = 0;
inline constexpr uint8_t kStateChannel = 1;
inline constexpr std::size_t kChannelCount = 2;

// The largest message a well-behaved peer sends: a call at every RoomLimits
// maximum, with room to spare for the encoding.
inline constexpr std::size_t kMaxLegalMessage = 8192;

using Bytes = std::vector<uint8_t>;

inline constexpr const char* kRefusedServerFull = "The server is full: try again later.";
inline constexpr const char* kRefusedAddressLimit = "The server has too many connections from your address.";
// The data of the disconnect a game sends when it leaves. A connection that
// ends without it timed out, and the server logs it so.
inline constexpr uint32_t kDisconnectLeaving = 1;

// Client to server.
struct Hello {
  int32_t protocolVersion = kProtocolVersion;
  std::string appId;
  std::string appVersion;
  std::string nickname;
  friend bool operator==(const Hello&, const Hello&) = default;
};
// With a ticket (from a Move), a seat kept on this server for the game. It
// finds only rooms of `maxPlayers` (0: RoomLimits::kMaxPlayers, as a room
// asked for with 0 gets).
struct JoinRandom {
  std::string ticket;
  int32_t maxPlayers = 0;
  friend bool operator==(const JoinRandom&, const JoinRandom&) = default;
};
struct CreateRoom {
  int32_t maxPlayers = 0;
  bool keepOnLeave = false;
  bool isVisible = true;
  bool isOpen = true;
  bool friendCode = false;  // the server names the room with a code for a friend; random joins never find it
  friend bool operator==(const CreateRoom&, const CreateRoom&) = default;
};
// Joins the open room of that name (a friend's code).
struct JoinNamed {
  std::string name;
  friend bool operator==(const JoinNamed&, const JoinNamed&) = default;
};

// Server to client.
struct Welcome {
  friend bool operator==(const Welcome&, const Welcome&) = default;
};
// Sent just before the server closes the connection; the reason is for the player.
// A connection the server cannot take (right after it is made, before any
// hello) is refused with one of the two reasons below, word for word, so a
// game can tell a full server from a limit on its own address.
struct Refused {
  std::string reason;
  friend bool operator==(const Refused&, const Refused&) = default;
};
struct Joined {
  bool created = false;
  int32_t local = 0;
  int32_t host = 0;
  std::vector<PeerInfo> peers;  // ascending number, the joiner included
  std::string name;             // the room's code; empty for a room without one
  // What takes this seat back after a lost connection (Resume), once. Secret: never logged.
  std::string resumeToken;
  bool resumed = false;  // the answer to a Resume: the same seat, the room as it stands now
  friend bool operator==(const Joined&, const Joined&) = default;
};
struct JoinFailed {
  int16_t code = 0;
  std::string message;
  friend bool operator==(const JoinFailed&, const JoinFailed&) = default;
};
struct CreateFailed {
  int16_t code = 0;
  std::string message;
  friend bool operator==(const CreateFailed&, const CreateFailed&) = default;
};
struct PeerEntered {
  PeerInfo peer;
  friend bool operator==(const PeerEntered&, const PeerEntered&) = default;
};
struct PeerLeft {
  PeerInfo peer;
  friend bool operator==(const PeerLeft&, const PeerLeft&) = default;
};
struct HostChanged {
  PeerInfo peer;
  friend bool operator==(const HostChanged&, const HostChanged&) = default;
};
struct CopyRemoved {
  NetId id = 0;
  friend bool operator==(const CopyRemoved&, const CopyRemoved&) = default;
};

// The room a random join found is on another server: the game reconnects to
// `address` (HOST:PORT) and joins there with the ticket, which keeps its seat a
// few seconds.
struct Move {
  std::string address;
  std::string ticket;
  friend bool operator==(const Move&, const Move&) = default;
};

// After a lost connection, from a new one (after its hello): the seat that
// `token` was given with, back under its old number. Answered by Joined
// (resumed), or JoinFailed(kResumeRefused); from another server of the
// directory, by a Move to the one that holds the seat.
struct Resume {
  std::string token;
  friend bool operator==(const Resume&, const Resume&) = default;
};
// A seat whose connection was lost is kept for its game a while: its number
// stays taken and its copies stay. PeerBack when the game is back; PeerLeft
// when the time is up.
struct PeerAway {
  PeerInfo peer;
  friend bool operator==(const PeerAway&, const PeerAway&) = default;
};
struct PeerBack {
  PeerInfo peer;
  friend bool operator==(const PeerBack&, const PeerBack&) = default;
};

// A networked copy as it travels and as the server keeps it for peers that join
// later. Its place is plain numbers here; the client reads them as the
// engine's Vec3 and Quat.
struct CopyRecord {
  NetId id = 0;
  std::string templateName;
  int32_t owner = 0;
  std::array<float, 3> position{};
  std::array<float, 4> rotation{0, 0, 0, 1};  // x, y, z, w
  friend bool operator==(const CopyRecord&, const CopyRecord&) = default;
};

// Both ways. From a client, `from` and the copy's owner must be the sender's
// own number; the server refuses any other.
struct Copy {
  CopyRecord copy;
  friend bool operator==(const Copy&, const Copy&) = default;
};
struct Call {
  NetId object = 0;
  std::string method;
  RpcTarget target = RpcTarget::All;
  RpcArgs args;
  int32_t from = 0;
  // The host as the sender saw it when sending; the server reads it no more.
  int32_t hostSeen = 0;
  friend bool operator==(const Call&, const Call&) = default;
};
struct State {
  NetId object = 0;
  Bytes state;
  int32_t from = 0;
  friend bool operator==(const State&, const State&) = default;
};

// Both ways. The server asks a peer alone and silent in its room whether its
// game still waits there; the game answers with the same, so that a room only
// kept open by keep-alives is let go. Never relayed.
struct StillWaiting {
  friend bool operator==(const StillWaiting&, const StillWaiting&) = default;
};

using Message = std::variant<Hello, JoinRandom, CreateRoom, Welcome, Refused, Joined, JoinFailed, CreateFailed,
                             PeerEntered, PeerLeft, HostChanged, CopyRemoved, Copy, Call, State, Move, JoinNamed,
                             Resume, PeerAway, PeerBack, StillWaiting>;

Bytes Encode(const Message& message);

struct Decoded {
  std::optional<Message> message;
  std::string error;  // why the bytes were not a message
};

// Takes any bytes: a message is returned only when the bytes are exactly one
// well-formed message, every field of its type and range.
Decoded Decode(const uint8_t* data, std::size_t size);
inline Decoded Decode(const Bytes& bytes) { return Decode(bytes.data(), bytes.size()); }

// The message's name, for logs and errors.
const char* KindName(const Message& message);

}  // namespace qf::net
