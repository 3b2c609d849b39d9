#pragma once
// The records of the room service that client and server share, and the
// limits both ends keep. The engine's room interface (platform/room.h) uses
// them as they are.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qf {

using RpcArg = std::variant<int32_t, std::string>;
using RpcArgs = std::vector<RpcArg>;

// Server: to the room's referee on the server, run by no game.
enum class RpcTarget { All, Host, Server };

struct PeerInfo {
  int number = 0;
  std::string nickname;
  friend bool operator==(const PeerInfo&, const PeerInfo&) = default;
};

// Network identity of a networked object. Scene objects use fixed ids from 1
// to kNetIdsPerPeer - 1. The copies made by peer n get n * kNetIdsPerPeer + 1,
// + 2, ...: a client names its copy at once, without a round trip, and ids
// never clash because a peer number is not reused within a room.
using NetId = int32_t;
inline constexpr NetId kNetIdsPerPeer = 100000;
// Peer numbers stay low enough that number * kNetIdsPerPeer fits a NetId.
inline constexpr int kMaxPeerNumber = std::numeric_limits<NetId>::max() / kNetIdsPerPeer - 1;

// Codes of OnJoinRandomFailed and OnCreateRoomFailed.
namespace room_error {
inline constexpr int16_t kNoRoomFound = 1;
inline constexpr int16_t kRoomLimitReached = 2;
inline constexpr int16_t kNoSuchRoom = 3;      // no open room has that name
inline constexpr int16_t kTooManyGuesses = 4;  // too many wrong names a minute
inline constexpr int16_t kSizeNotPlayed = 5;   // the app is not played in rooms of that size here
inline constexpr int16_t kResumeRefused = 6;   // the seat of that token is not kept (any more)
}  // namespace room_error

// A friend's code: letters and digits that are easy to read aloud and that
// no other looks like (no 0/O, 1/I/L, 2/Z, 5/S, 8/B).
inline constexpr std::string_view kFriendCodeLetters = "ACDEFGHJKMNPQRTUVWXY34679";
inline constexpr std::size_t kFriendCodeLength = 5;

// What every room service accepts. A request beyond them is refused at once on
// the client; the server drops a peer that sends one anyway.
struct RoomLimits {
  static constexpr int kMaxPlayers = 16;
  static constexpr std::size_t kMaxArgs = 16;
  static constexpr std::size_t kMaxText = 256;            // bytes: method and template names, text arguments
  static constexpr std::size_t kMaxNickname = 32;         // bytes; longer names are cut
  static constexpr std::size_t kMaxObservedState = 1024;  // bytes
};

inline bool FitsRoomLimits(const std::string& method, const RpcArgs& args) {
  if (method.empty() || method.size() > RoomLimits::kMaxText || args.size() > RoomLimits::kMaxArgs) return false;
  for (const RpcArg& a : args)
    if (const auto* s = std::get_if<std::string>(&a); s && s->size() > RoomLimits::kMaxText) return false;
  return true;
}

}  // namespace qf
