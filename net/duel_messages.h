#pragma once
// The duel's messages between the server's referee and the two games, one
// descriptor each: its name on the wire, where it goes, and the types of its
// arguments. The sender builds the arguments and the receiver reads them
// through the same descriptor, so both ends agree on every message by
// construction, and each argument has a type of its own: a seat where a round
// is expected does not compile. Header only: the game's code reads it without
// linking the protocol library.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "net/room_types.h"

namespace qf::net::duel {

// A call from the referee carries this sender number: no game has it, and the
// server refuses a game's call that claims it.
inline constexpr int kReferee = 0;

// The scene objects the duel's messages are addressed to (fixed network ids).
inline constexpr NetId kControllerId = 1;
inline constexpr NetId kCardId = 2;
inline constexpr NetId kBoardId = 3;

// One whole number of the wire with a meaning of its own.
template <class Tag>
struct Number {
  std::int32_t value = 0;
  friend bool operator==(Number, Number) = default;
  friend auto operator<=>(Number, Number) = default;
};
using Round = Number<struct RoundTag>;        // from 1
using Seat = Number<struct SeatTag>;          // the player's peer number, 1 or 2
using Figure = Number<struct FigureTag>;      // figure index, 0 to 4
using Colour = Number<struct ColourTag>;      // the figure index whose colour it is
using Place = Number<struct PlaceTag>;        // a card place (0, 1) or a table place (0 to 4)
using Rounds = Number<struct RoundsTag>;      // a count of rounds
using Points = Number<struct PointsTag>;      // a player's score
using Millis = Number<struct MillisTag>;      // milliseconds
using Token = Number<struct TokenTag>;        // names one echo
using PhaseCode = Number<struct PhaseTag>;    // a StandingPhase
using SeatMask = Number<struct SeatMaskTag>;  // bit k: seat k + 1

// Where a message goes: to the referee on the server, or from it to both games.
enum class To { Referee, Games };

template <To kTo, NetId kObject, class... Args>
struct Message {
  const char* name;
  static constexpr To to = kTo;
  static constexpr NetId object = kObject;
  static constexpr RpcTarget target = kTo == To::Referee ? RpcTarget::Server : RpcTarget::All;
  using Arguments = std::tuple<Args...>;
};

namespace wire {
template <class T>
struct Of {
  using type = std::int32_t;
  static std::int32_t Put(T v) { return v.value; }
  static T Get(std::int32_t v) { return T{v}; }
};
template <>
struct Of<std::string> {
  using type = std::string;
  static std::string Put(const std::string& v) { return v; }
  static std::string Get(const std::string& v) { return v; }
};
}  // namespace wire

template <class T>
using WireOf = typename wire::Of<T>::type;

// The arguments of `m`, in its order and of its types.
template <To kTo, NetId kObject, class... Args>
RpcArgs Encode(const Message<kTo, kObject, Args...>&, const std::type_identity_t<Args>&... args) {
  return RpcArgs{RpcArg(wire::Of<Args>::Put(args))...};
}

// The arguments of `m` read back; none when their number or types differ.
template <To kTo, NetId kObject, class... Args>
std::optional<std::tuple<Args...>> Decode(const Message<kTo, kObject, Args...>&, const RpcArgs& args) {
  if (args.size() != sizeof...(Args)) return std::nullopt;
  return [&]<std::size_t... I>(std::index_sequence<I...>)->std::optional<std::tuple<Args...>> {
    if (!(std::holds_alternative<WireOf<Args>>(args[I]) && ...)) return std::nullopt;
    return std::tuple<Args...>{wire::Of<Args>::Get(std::get<WireOf<Args>>(args[I]))...};
  }
  (std::index_sequence_for<Args...>{});
}

// Where a duel stands, as a seat that comes back is told it.
enum class StandingPhase { Waiting, Intro, Draw, Pick, RoundOver, Ended };

template <NetId kObject, class... Args>
using ToReferee = Message<To::Referee, kObject, Args...>;
template <NetId kObject, class... Args>
using ToGames = Message<To::Games, kObject, Args...>;

// ---- from a game to the referee ----------------------------------------------
// The game is in the room and ready, with its duel's rounds and waits: the
// intro before the first round, the draw before each card, and each round's
// result before the next. The first seat's terms are the duel's.
inline constexpr ToReferee<kControllerId, Rounds, Millis, Millis, Millis> kReady{"Ready"};
// The local player picked this figure for this round's card.
inline constexpr ToReferee<kControllerId, Round, Figure> kClaimAnswer{"ClaimAnswer"};
// The answer to an Echo, sent the moment it arrives.
inline constexpr ToReferee<kControllerId, Token> kEchoBack{"EchoBack"};
inline constexpr ToReferee<kControllerId> kRematch{"Rematch"};

// ---- from the referee to both games ------------------------------------------
inline constexpr ToGames<kControllerId, Token> kEcho{"Echo"};
inline constexpr ToGames<kControllerId, Rounds> kStartTheGame{"StartTheGame"};
inline constexpr ToGames<kBoardId, Round, Place, Place, Place, Place, Place> kSetPlaces{"SetPlaces"};
inline constexpr ToGames<kControllerId, Round> kStartDraw{"StartDraw"};
// The card shows its two holders: figure and colour, the first at card place
// `flip`, the second at the other. The answer is for each game to find.
inline constexpr ToGames<kCardId, Round, Place, Figure, Colour, Figure, Colour> kDealCard{"DealCard"};
inline constexpr ToGames<kControllerId, Seat, Round> kPlayerPoint{"PlayerPoint"};
// A right answer that came after the winner's, by this much reaction time.
inline constexpr ToGames<kControllerId, Seat, Round, Millis> kTooLate{"TooLate"};
inline constexpr ToGames<kControllerId, Seat, Round> kThatsToBad{"ThatsToBad"};
inline constexpr ToGames<kControllerId, Round> kAllWrongResults{"AllWrongResults"};
inline constexpr ToGames<kControllerId, Points, Points> kTheGameIsOver{"TheGameIsOver"};
inline constexpr ToGames<kControllerId, Seat> kRematchAsked{"RematchAsked"};
// The duel as it stands: round, rounds left, scores, phase, the card up (flip
// and holders, -1 when none), and the seats that have answered this round.
inline constexpr ToGames<kControllerId, Round, Rounds, Points, Points, PhaseCode, Place, Figure, Colour, Figure, Colour,
                         SeatMask>
    kStanding{"Standing"};

}  // namespace qf::net::duel
