#pragma once
// The room rules of quickfive-server, apart from the sockets: sessions say
// hello, meet in rooms, and relay copies, calls and states. The server is the
// authority on identity: it numbers the peers, stamps every relayed message
// with its sender, and drops a peer that breaks a rule or a limit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "net/protocol.h"
#include "server/duel_referee.h"
#include "server/log_line.h"
#include "server/room_directory.h"

namespace qf::server {

using SessionId = uint64_t;

struct ServerLimits {
  int maxRooms = 1024;
  std::size_t maxMessageBytes = net::kMaxLegalMessage;
  std::size_t maxText = RoomLimits::kMaxText;
  std::size_t maxArgs = RoomLimits::kMaxArgs;
  double messagesPerSecond = 100;  // a peer may also send this many at once
  double helloSeconds = 5;         // to say hello after connecting
  // The copies a room keeps for later joiners, and those one peer may make; a
  // peer that makes more is dropped. A room that could not keep a newcomer's
  // copies is not listed, so one peer cannot fill a room that others then join.
  std::size_t maxCopiesPerRoom = 256;
  std::size_t maxCopiesPerPeer = 16;
  // A peer that said hello and is in no room, asking for none, is dropped after
  // this long; so is one alone in its room that sends nothing.
  double lobbyIdleSeconds = 30;
  // A peer in a room with others that sends nothing this long is dropped, so a
  // silent host cannot hold its room-mates waiting for ever.
  double roomIdleSeconds = 30;
  // How long a random join that found no room waits for the room that peer is
  // about to create, instead of failing and making a second half-empty room.
  double createGraceSeconds = 1.0;
  // With a shared directory, how long the room a peer is about to make stays
  // listed for games sent to it from other servers: what asking for it takes.
  double futureRoomSeconds = 2.0;
  // The apps served, by appId, each with the room sizes it is played in. A
  // hello from another app is refused, and so is a room, or a random join, of
  // another size: a room that can never be a match takes no one.
  std::map<std::string, std::set<int>> apps = {{"quickfive", {2}}};
  // Wrong room codes one address may try in a minute; then its named joins fail for a while.
  int wrongNamesPerMinute = 5;
  // Rooms of this application have their duel refereed by the server.
  std::string refereedApp = "quickfive";
  RefereeRules referee;
  // A seat whose connection was lost (not left) is kept this long for its game
  // to take back with its resume token; 0 lets it go at once.
  double resumeSeconds = 20;
};

// Why a peer was dropped, as the metrics count it.
enum class DropKind : uint8_t {
  Protocol,      // broke a rule of the protocol
  Rate,          // sent too many messages
  HelloTimeout,  // said no hello in time
  LobbyIdle,     // stayed outside a room
  RoomIdle,      // sent nothing in a room with others
  Copies,        // made more copies than it may
  TooSlow,       // did not take in what was sent to it
  Count
};
const char* DropKindName(DropKind kind);

// Counts since the start, for the metrics.
struct RoomStats {
  uint64_t creates = 0;
  uint64_t joins = 0;
  uint64_t resumes = 0;
  uint64_t messagesIn = 0;
  uint64_t bytesIn = 0;
  std::array<uint64_t, static_cast<std::size_t>(DropKind::Count)> drops{};
};

// What the rules need from the network.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual void Send(SessionId to, uint8_t channel, const net::Bytes& message) = 0;
  // Tells the peer why, then closes its connection.
  virtual void Drop(SessionId who, const std::string& reason) = 0;
  virtual void Log(LogLevel level, const LogLine& line) = 0;
};

class RoomServer {
 public:
  RoomServer(ServerLimits limits, Transport& transport, RoomDirectory& directory);

  // `machine` is the peer's address without its port: what limits per address count, so a
  // reconnect from a new port is the same peer to them. `address` goes to the log; `carrier`
  // too, and it decides which other servers the peer may be sent to.
  void OnConnect(SessionId id, const std::string& machine, const std::string& address, double now,
                 Carrier carrier = Carrier::Enet);
  void OnReceive(SessionId id, const uint8_t* data, std::size_t size, double now);
  // Frames of the transport's own that are not messages; each counts against the rate as one.
  void OnFrames(SessionId id, int frames, double now);
  // The connection is gone: closed by the peer, or timed out (`timedOut`).
  void OnDisconnect(SessionId id, bool timedOut = false);
  // The network side's own reason to drop a peer (it does not take in what is sent to it).
  void Kick(SessionId id, DropKind kind, const std::string& reason);
  // Time limits and waiting joins.
  void Tick(double now);
  const ServerLimits& limits() const { return limits_; }
  // From the next message on (a settings reload); rooms and copies already there stay.
  void SetLimits(const ServerLimits& limits) { limits_ = limits; }

  std::size_t SessionCount() const { return sessions_.size(); }
  std::size_t RoomCount() const { return rooms_.size(); }
  // Rooms that take random joins, and the others (full, closed or hidden).
  std::size_t ListedRoomCount() const;
  // Applications with something kept for them.
  std::size_t AppCount() const { return apps_.size(); }
  const RoomStats& Stats() const { return stats_; }

 private:
  struct Session;
  struct Member {
    Session* session;
    PeerInfo info;
  };
  // A seat whose game lost its connection, kept for it until `until`.
  struct AwaySeat {
    PeerInfo info;
    std::string token;
    double until = 0;
    std::size_t copiesMade = 0;
  };
  struct Room {
    RoomId id = 0;
    std::string app;
    net::CreateRoom options;
    int capacity = 0;
    int nextNumber = 1;
    int host = 0;
    std::vector<Member> members;          // ascending number
    std::vector<AwaySeat> away;           // seats kept for games that lost their connection
    std::vector<net::CopyRecord> copies;  // in creation order
    double lastAdmitAt = 0;  // a member's silence counts from here at the earliest: the last arrival or leave
    bool listed = false;
    // Its match has begun (its members played while it was full): it takes no
    // one new. Before that, a seat left empty is offered again.
    bool closed = false;
    std::string name;                      // a friend's code, unique among the rooms; may be empty
    std::unique_ptr<DuelReferee> referee;  // for rooms of the refereed application
  };
  // Where a session stands. Each phase's data lives in its alternative of
  // `PhaseData`, in the same order; a session changes phase only through
  // `MoveTo` (which also ends the waits of a creator's joiners).
  enum class Phase { Greeting, Lobby, Asking, Waiting, Creating, Seated, Closed };
  struct Greeting {};  // connected, no hello yet
  struct Lobby {};     // greeted, in no room and asking for none
  // A join or a create waits for the directory's answer (a shared one answers later).
  struct Asking {
    uint64_t ask = 0;   // which question: an answer to another one is not for it
    RoomId future = 0;  // with a shared directory, the id a room it makes will take
    int tries = 0;      // claims whose room turned out full or gone
  };
  // A random join that found no room waits for the room another peer is about to make.
  struct Waiting {
    SessionId creator = 0;
    bool seatHeld = false;  // a seat in that room is kept for it: it goes straight in
  };
  // Its random join found no room: it is expected to make one, and peers that
  // also find none wait for it until `until`.
  struct Creating {
    double until = 0;
    std::vector<SessionId> joiners;
    // With a shared directory, the id its room will take, listed while it is made.
    RoomId futureRoom = 0;
    bool futureListed = false;  // ... already listed by the claim that found nothing
  };
  struct Seated {
    Room* room = nullptr;
    int number = 0;
    std::size_t copiesMade = 0;
    bool keep = false;  // on leaving: the connection was lost, the seat waits for the game
    std::string token;  // takes this seat back once its connection is lost; never logged
  };
  struct Closed {};  // dropped or gone: about to be forgotten
  using PhaseData = std::variant<Greeting, Lobby, Asking, Waiting, Creating, Seated, Closed>;
  static_assert(std::variant_size_v<PhaseData> == static_cast<std::size_t>(Phase::Closed) + 1);

  struct Session {
    SessionId id = 0;
    std::string machine;
    Carrier carrier = Carrier::Enet;
    double connectedAt = 0;
    std::string appId;
    std::string app;   // appId and appVersion, from the hello
    int joinSize = 0;  // the room size its random join asks for
    std::string nickname;
    double tokens = 0;
    double refilledAt = 0;
    double heardAt = 0;  // its last message, or its connection
    // When it was last asked whether its game still waits alone in its room.
    double askedWaitingAt = std::numeric_limits<double>::lowest();
    PhaseData phase;
    Phase phaseName() const { return static_cast<Phase>(phase.index()); }
    Seated* seat() { return std::get_if<Seated>(&phase); }
    const Seated* seat() const { return std::get_if<Seated>(&phase); }
    Creating* creating() { return std::get_if<Creating>(&phase); }
  };
  // A joiner let go by the creator it waited on, to be settled once that move is over.
  struct Released {
    SessionId joiner;
    bool seatHeld;
    RoomId room;  // the room its creator made, or 0
  };

  // The one way a session changes phase: it leaves its waits, its room and its
  // listings, and takes up the new phase's. Joiners it lets go are queued for `Resettle`.
  void MoveTo(Session& s, PhaseData next);
  void LeavePhase(Session& s, const PhaseData& next);
  void EnterPhase(Session& s);
  // The released joiners look again, in the order they came.
  void Resettle();

  void Receive(Session& s, const uint8_t* data, std::size_t size, double now);
  // Takes `count` from the peer's allowance of messages; past it the peer is dropped and false returned.
  bool Spend(Session& s, double count, double now);
  void Handle(Session& s, net::Message&& m, double now);
  void OnHello(Session& s, net::Hello&& hello);
  // Asks the directory, in the Asking phase; the answer is for `ask` only.
  uint64_t Ask(Session& s, RoomId future);
  // The session that asked `ask`, if it is still waiting for that answer.
  Session* Answered(SessionId id, uint64_t ask);
  void JoinRandom(Session& s, const std::string& ticket = {});
  void Redeemed(Session& s, std::optional<RoomId> kept);
  void ClaimRoom(Session& s);
  void Claimed(Session& s, const Claim& claim);
  // A room whose seat or claim nobody took: listed again if it takes joins.
  void Relist(RoomId id);
  // A room listed while the shared directory was away: its one game goes to an
  // older open room on another server, if there is one.
  void Regroup(RoomId id);
  // A creator that asks for a room anew first lets its joiners go.
  void StopCreating(Session& s);
  // Into the room with this id, or a wait for its creator; false when neither takes a game.
  bool Seat(Session& s, RoomId id);
  // Random joins meet by app and room size: the key of a listing and of the peers about to make a room.
  static std::string Pool(const std::string& app, int size);
  static std::string PoolOf(const Session& s) { return Pool(s.app, s.joinSize); }
  static std::string PoolOf(const Room& room) { return Pool(room.app, room.capacity); }
  // The games a room made by one asking for a room of its size still waits for.
  static std::size_t SeatsBesideCreator(const Session& s) { return static_cast<std::size_t>(s.joinSize - 1); }
  Session* CreatorOf(const std::string& pool, RoomId futureRoom);
  // Whether the session's app is played in rooms of `size` here.
  bool Plays(const Session& s, int size) const;
  // A random join of a size the app is not played in here.
  void RefuseSize(Session& s);
  // A room's size asked for: 0 is the largest.
  static int SizeAsked(int32_t maxPlayers) { return maxPlayers == 0 ? RoomLimits::kMaxPlayers : maxPlayers; }
  // Once the room is full, whether its match is under way; a call or a state among them begins it.
  void Played(Room& room);
  void Create(Session& s, const net::CreateRoom& request);
  void MakeRoom(Session& s, RoomId id, const net::CreateRoom& request, const std::string& code);
  void JoinNamed(Session& s, const std::string& name, double now);
  // `room` is the room here with that name, if any; `elsewhere` where another server holds it.
  void NameFound(Session& s, Room* room, const Claim& elsewhere);
  void RefuseGuess(Session& s);
  // A code no room here has.
  std::string NewFriendCode();
  // A code no room here or on a server sharing the directory has, kept for `room`; then the room is made.
  void ReserveCode(SessionId id, uint64_t ask, RoomId room, const net::CreateRoom& request);
  // Open to a friend who has its code.
  bool TakesFriend(const Room& room, const std::string& app) const;
  void OnCopy(Session& s, net::Copy&& copy);
  void OnCall(Session& s, net::Call&& call);
  void OnState(Session& s, net::State&& state);
  // A refereed room's referee, sending through this server.
  std::unique_ptr<DuelReferee> NewReferee(Room& room);

  void Admit(Session& s, Room& room, bool created);
  // The room as it stands: `joined` with every seat, the seats kept for games away, the copies.
  void SendRoom(const Session& to, const Room& room, net::Joined joined);
  void LeaveRoom(Session& s, const Seated& seat);
  // The seat stays, empty, for its game to take back with its token.
  void KeepSeat(Session& s, const Seated& seat);
  // The others hear the peer has gone, its copies go (unless kept), the host moves on.
  void SeatGone(Room& room, const PeerInfo& peer);
  // A room with no one in it and no seat kept is forgotten, its code and tokens with it.
  bool ForgetIfEmpty(Room& room);
  // A kept seat's token is good no more, here or through the directory.
  void ReleaseToken(const std::string& token);
  void OnResume(Session& s, const std::string& token);
  // Takes a seat of this server back for `s`: the old connection, if the
  // server has not noticed it is lost, is let go without a leave.
  void Resume(Session& s, Room& room, int number);
  // The one place where a seat comes back, after its game has been sent the
  // room as it stands: the others hear it is back.
  void SeatResumed(Room& room, int number);
  void ExpireAwaySeats(double now);
  std::string NewResumeToken();
  std::size_t Occupied(const Room& room) const { return room.members.size() + room.away.size(); }
  void UpdateListing(Room& room);
  bool TakesJoins(const Room& room) const;
  // ... and this session's random join: a room of its app and of the size it asked for.
  bool TakesRandomJoin(const Room& room, const Session& s) const;
  // True when the message passes; otherwise the session is dropped.
  bool CheckText(Session& s, const std::string& text, const char* what);
  void DropSession(Session& s, const std::string& reason, DropKind kind = DropKind::Protocol);
  // Why a session has waited too long, if it has.
  std::optional<DropKind> Idle(const Session& s, double now) const;
  // Its silence in its room counts from its last message or the room's last arrival or leave.
  static double QuietSince(const Session& s, const Seated& seat) { return std::max(s.heardAt, seat.room->lastAdmitAt); }
  // Alone in its room and silent for half the lobby's limit, not yet asked since.
  bool OwesStillWaiting(const Session& s, double now) const;
  void CheckIdle(double now);
  // Ends the session: out of its waits and its room, and gone.
  void Forget(Session& s);
  void Log(LogLevel level, const LogLine& line) { transport_.Log(level, line); }

  void Send(const Session& to, const net::Message& m);
  void SendToOthers(const Room& room, const Session* except, const net::Message& m,
                    uint8_t channel = net::kReliableChannel);
  Session* Find(SessionId id);

  ServerLimits limits_;
  Transport& transport_;
  RoomDirectory& directory_;
  std::unordered_map<SessionId, Session> sessions_;  // looked up for every message; nodes stay put
  std::map<RoomId, Room> rooms_;                     // sessions keep pointers to their room
  std::set<RoomId> refereed_;                        // the rooms with a referee: each pass ticks them, not every room
  // Per pool: the peers about to create a room, oldest first. The pool's size,
  // less one, is how many wait on one creator.
  std::map<std::string, std::vector<SessionId>> creators_;
  std::map<std::string, std::size_t> apps_;  // greeted peers per app
  std::deque<std::pair<double, SessionId>> helloDeadlines_;
  std::deque<Released> released_;
  std::deque<std::tuple<double, RoomId, int>> awayDeadlines_;  // until, room, number
  std::map<std::string, RoomId> named_;                        // rooms by friend's code
  std::map<std::string, std::pair<RoomId, int>> tokens_;       // seats by resume token
  std::map<std::string, std::deque<double>> wrongNames_;       // by machine: when wrong codes came
  std::mt19937 random_;
  RoomId nextRoom_ = 1;
  uint64_t lastAsk_ = 0;
  double now_ = 0;
  double idleCheckedAt_ = 0;
  RoomStats stats_;
};

}  // namespace qf::server
