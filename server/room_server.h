#pragma once
// The room rules of quickfive-server, apart from the sockets: sessions say
// hello, meet in rooms, and relay copies, calls and states. The server is the
// authority on identity: it numbers the peers, stamps every relayed message
// with its sender, and drops a peer that breaks a rule or a limit.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/protocol.h"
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
  // The copies a room keeps for later joiners; a peer that makes more is dropped.
  std::size_t maxCopiesPerRoom = 256;
  // How long a random join that found no room waits for the room that peer is
  // about to create, instead of failing and making a second half-empty room.
  double createGraceSeconds = 1.0;
};

// What the rules need from the network.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual void Send(SessionId to, uint8_t channel, const net::Bytes& message) = 0;
  // Tells the peer why, then closes its connection.
  virtual void Drop(SessionId who, const std::string& reason) = 0;
  virtual void Log(const std::string& line) = 0;
};

class RoomServer {
 public:
  RoomServer(ServerLimits limits, Transport& transport, RoomDirectory& directory);

  void OnConnect(SessionId id, const std::string& address, double now);
  void OnReceive(SessionId id, const uint8_t* data, std::size_t size, double now);
  // The connection is gone: closed by the peer or timed out.
  void OnDisconnect(SessionId id);
  // Hello time-outs and waiting joins.
  void Tick(double now);

  const ServerLimits& limits() const { return limits_; }
  // From the next message on; rooms and copies already there stay.
  void SetLimits(const ServerLimits& limits) { limits_ = limits; }

  std::size_t SessionCount() const { return sessions_.size(); }
  std::size_t RoomCount() const { return rooms_.size(); }

 private:
  struct Session;
  struct Member {
    Session* session;
    PeerInfo info;
  };
  struct Room {
    RoomId id = 0;
    std::string app;
    net::CreateRoom options;
    int capacity = 0;
    int nextNumber = 1;
    int host = 0;
    std::vector<Member> members;          // ascending number
    std::vector<net::CopyRecord> copies;  // in creation order
  };
  struct Session {
    SessionId id = 0;
    std::string address;
    double connectedAt = 0;
    bool greeted = false;
    std::string app;  // appId and appVersion
    std::string nickname;
    double tokens = 0;
    double refilledAt = 0;
    bool requestPending = false;  // a join or create is under way
    Room* room = nullptr;
    int number = 0;
    // After a random join found no room: the time until which peers that also
    // find none wait for the room this one creates, and those that wait.
    std::optional<double> creatingUntil;
    std::vector<SessionId> waitingJoiners;
    std::optional<SessionId> waitingOn;  // the creator this one waits on
  };

  void Handle(Session& s, net::Message&& m, double now);
  void OnHello(Session& s, net::Hello&& hello);
  void JoinRandom(Session& s, double now);
  void Create(Session& s, const net::CreateRoom& request);
  void OnCopy(Session& s, net::Copy&& copy);
  void OnCall(Session& s, net::Call&& call);
  void OnState(Session& s, net::State&& state);

  void Admit(Session& s, Room& room, bool created);
  void LeaveRoom(Session& s);
  // Ends a wait for a room about to be made, in either role.
  void StopWaiting(Session& s, double now);
  void UpdateListing(const Room& room);
  // True when the message passes; otherwise the session is dropped.
  bool CheckText(Session& s, const std::string& text, const char* what);
  void DropSession(Session& s, const std::string& reason);

  void Send(const Session& to, const net::Message& m);
  void SendToOthers(const Room& room, const Session* except, const net::Message& m,
                    uint8_t channel = net::kReliableChannel);
  Session* Find(SessionId id);

  ServerLimits limits_;
  Transport& transport_;
  RoomDirectory& directory_;
  std::map<SessionId, Session> sessions_;
  std::map<RoomId, Room> rooms_;  // sessions keep pointers to their room
  // Per app: the peers about to create a room, oldest first, and the size of
  // the app's last room made, which is how many wait on one creator (less one).
  std::map<std::string, std::vector<SessionId>> creators_;
  std::map<std::string, int> expectedCapacity_;
  std::deque<std::pair<double, SessionId>> helloDeadlines_;
  RoomId nextRoom_ = 1;
  double now_ = 0;
};

}  // namespace qf::server
