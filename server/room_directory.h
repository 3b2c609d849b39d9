#pragma once
// Which rooms take random joins, oldest first. Kept behind an interface so that
// several server processes can later share one directory.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qf::server {

using RoomId = uint64_t;  // counts up: a lower id is an older room

// How a game reached this server: a shared directory sends it only to servers
// it can reach the same way.
enum class Carrier { Enet, WebSocket };

// Where a random join goes: a room here, a seat kept on another server, or
// nowhere yet.
struct Claim {
  std::optional<RoomId> here;
  std::string address;  // of the other server, with the ticket that keeps the seat
  std::string ticket;
  // The answer covers every server sharing the directory, rooms about to be
  // made included: the server then has nothing of its own to look at.
  bool shared = false;
  // Nothing was open, and the room about to be made was listed in the same step.
  bool listedFuture = false;
  // Why a room found elsewhere cannot be offered to this game, for the log.
  std::string unreachable;
  // The guesser's wrong friends' codes, counted among every server sharing the directory, are at the limit.
  bool tooManyGuesses = false;
};

// Who looks for a friend's code: a shared directory counts its wrong codes for
// every server, `wrongPerMinute` at most (none counted when 0).
struct Guesser {
  std::string machine;
  int wrongPerMinute = 0;
};

// The answers a join waits for come through a callback: at once, or from a
// later Tick, on the caller's thread either way.
class RoomDirectory {
 public:
  using ClaimDone = std::function<void(const Claim&)>;
  using RedeemDone = std::function<void(std::optional<RoomId>)>;
  using ReserveDone = std::function<void(bool)>;

  virtual ~RoomDirectory() = default;
  // A room of `app` that is open, visible and has space takes random joins;
  // any other room is unlisted.
  virtual void List(RoomId room, const std::string& app) = 0;
  virtual void Unlist(RoomId room) = 0;
  virtual std::optional<RoomId> OldestListed(const std::string& app) const = 0;

  // The oldest listed room of `app`. A shared directory takes it off the
  // listing: the caller lists it again if it still has space after the join.
  // When none is open, a shared directory lists `future` (if not 0) in the same
  // atomic step, so that two servers claiming at once cannot both find nothing.
  // A shared directory passes over the rooms of servers `carrier` does not reach.
  virtual void ClaimOldest(const std::string& app, RoomId /*future*/, Carrier /*carrier*/, ClaimDone done) {
    done({OldestListed(app), {}, {}, false, false, {}});
  }
  // True when other servers share the listing: a room about to be made is
  // listed under the id it will take, so that they can send games to it.
  virtual bool SharedAcrossServers() const { return false; }
  // A ticket a game presented: the room whose seat it kept, once, while it is valid.
  virtual void Redeem(const std::string& /*ticket*/, RedeemDone done) { done(std::nullopt); }
  // A friend's code for `room`, kept for it among every server sharing the
  // directory; false when another server holds it.
  virtual void ReserveName(const std::string& /*name*/, RoomId /*room*/, ReserveDone done) { done(true); }
  virtual void ReleaseName(const std::string& /*name*/) {}
  // A friend's code another live server holds: its address for `carrier`, with
  // a ticket for the room; no ticket when that server cannot be reached so.
  // Anything else is a wrong code of `guesser`'s.
  virtual void FindName(const std::string& /*name*/, Carrier /*carrier*/, const Guesser& /*guesser*/, ClaimDone done) {
    done({});
  }
  // Rooms listed while a shared directory could not be reached, listed there
  // since: another server may hold a game just as alone. Each is handed out once.
  virtual std::vector<RoomId> ListedWhileAway() { return {}; }
  // For the one game of `room`, such a room: a seat in an older room of `app` on
  // another server, both rooms taken off the listing; no ticket when there is none.
  virtual void ClaimOlder(const std::string& /*app*/, RoomId /*room*/, Carrier /*carrier*/, ClaimDone done) {
    done({});
  }
  // A seat kept here for a game that lost its connection, until it takes it
  // back with `token` or the seat goes: other servers send the game here.
  virtual void KeepSeat(const std::string& /*token*/, double /*seconds*/) {}
  virtual void ReleaseSeat(const std::string& /*token*/) {}
  // The live server that keeps the seat of `token`, as reached by `carrier`;
  // no address when none does.
  virtual void FindSeat(const std::string& /*token*/, Carrier /*carrier*/, ClaimDone done) { done({}); }
  // How many more connections this process takes: a shared directory sends it
  // no more games from other servers than that.
  virtual void SetFreeSlots(int /*slots*/) {}
  // Heartbeat and upkeep, and the answers that came meanwhile; returns the
  // rooms whose kept seats lapsed unused.
  virtual std::vector<RoomId> Tick(double /*now*/) { return {}; }
};

class MemoryRoomDirectory final : public RoomDirectory {
 public:
  void List(RoomId room, const std::string& app) override {
    if (apps_.emplace(room, app).second) listed_[app].insert(room);
  }
  void Unlist(RoomId room) override {
    auto it = apps_.find(room);
    if (it == apps_.end()) return;
    auto rooms = listed_.find(it->second);
    rooms->second.erase(room);
    if (rooms->second.empty()) listed_.erase(rooms);
    apps_.erase(it);
  }
  std::optional<RoomId> OldestListed(const std::string& app) const override {
    auto it = listed_.find(app);
    if (it == listed_.end()) return std::nullopt;
    return *it->second.begin();
  }
  // Each listed room, with its app.
  const std::map<RoomId, std::string>& Listed() const { return apps_; }

 private:
  std::map<RoomId, std::string> apps_;
  std::map<std::string, std::set<RoomId>> listed_;
};

}  // namespace qf::server
