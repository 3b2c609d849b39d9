#pragma once
// The room directory shared by several quickfive-server processes through one
// Redis. Each process keeps a heartbeat key; its open rooms are listed per app,
// oldest first; a random join claims the oldest room anywhere in one atomic
// step and, when the room is on another process, gets a ticket that keeps the
// seat a few seconds. While Redis cannot be reached the process matches its own
// games only, and lists its rooms again once Redis is back.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/room_directory.h"
#include "server/server_log.h"

typedef struct redisContext redisContext;

namespace qf::server {

struct RedisAddress {
  std::string host;
  int port = 6379;
  int db = 0;
};

// redis://HOST:PORT[/DB]; on failure returns nullopt with the reason in `error`.
std::optional<RedisAddress> ParseRedisUrl(const std::string& url, std::string& error);

struct RedisDirectoryOptions {
  RedisAddress address;
  std::string password;       // AUTH when not empty; never logged
  std::string publicAddress;  // HOST:PORT, what games on other processes are told
  // What games in a browser on other processes are told: HOST:PORT or a ws:// or wss:// URL;
  // empty when this process has no WebSocket listener (they are sent elsewhere).
  std::string publicWsAddress;
  double heartbeatSeconds = 1;
  double heartbeatTtlSeconds = 5;  // a process silent this long is taken for dead
  double ticketSeconds = 5;        // how long a seat this process claims elsewhere waits for its game
  double reapSeconds = 0.25;       // how often lapsed seats are looked for
  double retrySeconds = 1;         // between attempts to reach a lost Redis
  int commandTimeoutMs = 250;
};

// What happened, for logs and metrics.
struct DirectoryCounts {
  uint64_t claimedHere = 0;
  uint64_t sentElsewhere = 0;
  uint64_t ticketsRedeemed = 0;
  uint64_t ticketsRefused = 0;  // unknown, used or lapsed
  uint64_t seatsLapsed = 0;
  uint64_t redisLost = 0;
  uint64_t redisBack = 0;
  uint64_t deadRoomsDropped = 0;  // listed by a process whose heartbeat had lapsed
};

class RedisRoomDirectory final : public RoomDirectory {
 public:
  // `log` is told what happens, at its level: Redis lost is a warning, a password refused an error.
  using Log = std::function<void(LogLevel, const std::string&)>;
  RedisRoomDirectory(RedisDirectoryOptions options, Log log);
  ~RedisRoomDirectory() override;
  RedisRoomDirectory(const RedisRoomDirectory&) = delete;
  RedisRoomDirectory& operator=(const RedisRoomDirectory&) = delete;

  void List(RoomId room, const std::string& app) override;
  void Unlist(RoomId room) override;
  std::optional<RoomId> OldestListed(const std::string& app) const override { return local_.OldestListed(app); }
  bool SharedAcrossServers() const override { return true; }
  std::vector<RoomId> Tick(double now) override;
  void ReleaseName(const std::string& name) override;
  void SetFreeSlots(int slots) override { freeSlots_ = slots; }
  void KeepSeat(const std::string& token, double seconds) override;
  void ReleaseSeat(const std::string& token) override;
  // Each answer waits for Redis, with the command time-out as its bound: a
  // server's loop reaches this through a `DirectoryWorker`.
  Claim ClaimOldest(const std::string& app, RoomId future = 0, Carrier carrier = Carrier::Enet);
  std::optional<RoomId> Redeem(const std::string& ticket);
  bool ReserveName(const std::string& name, RoomId room);
  Claim FindName(const std::string& name, Carrier carrier = Carrier::Enet, const Guesser& guesser = {});
  Claim ClaimOlder(const std::string& app, RoomId room, Carrier carrier = Carrier::Enet);
  void ClaimOlder(const std::string& app, RoomId room, Carrier carrier, ClaimDone done) override {
    done(ClaimOlder(app, room, carrier));
  }
  std::vector<RoomId> ListedWhileAway() override;
  Claim FindSeat(const std::string& token, Carrier carrier = Carrier::Enet);
  void ClaimOldest(const std::string& app, RoomId future, Carrier carrier, ClaimDone done) override {
    done(ClaimOldest(app, future, carrier));
  }
  void Redeem(const std::string& ticket, RedeemDone done) override { done(Redeem(ticket)); }
  void ReserveName(const std::string& name, RoomId room, ReserveDone done) override { done(ReserveName(name, room)); }
  void FindName(const std::string& name, Carrier carrier, const Guesser& guesser, ClaimDone done) override {
    done(FindName(name, carrier, guesser));
  }
  void FindSeat(const std::string& token, Carrier carrier, ClaimDone done) override { done(FindSeat(token, carrier)); }

  bool Connected() const { return context_ != nullptr; }
  const DirectoryCounts& counts() const { return counts_; }
  // This process's name in Redis, new at every start.
  const std::string& instance() const { return instance_; }

 private:
  struct Listing {
    std::string app;
    std::string score;  // kept, so that a room listed again keeps its age
    // Written to Redis since it was last reached: only such a room, unlisted
    // while Redis is away, is taken off there once it is back.
    bool inRedis = false;
  };
  struct Reply;

  bool Connect();
  // A claim for `app`; with `regroup`, for the one game of that room of this process (see ClaimOlder).
  Claim Claimed(const std::string& app, RoomId future, Carrier carrier, RoomId regroup);
  void Lose(const std::string& why);
  // Redis answers but will not serve this process: its settings are wrong.
  void Refused(const std::string& what);
  // Why Redis cannot be used, said once for as long as it stays the same.
  void Trouble(LogLevel level, const std::string& what);
  // Runs one command; a null reply means Redis is lost (and was logged), and an
  // error reply is logged unless the caller says what it means.
  Reply Command(const std::vector<std::string>& args, bool logErrorReply = true);
  bool Heartbeat();
  bool WriteFreeSlots();
  void ListInRedis(RoomId room, Listing& listing);
  std::string Member(RoomId room) const;
  std::string HeartbeatTtl() const;  // in ms, as Redis takes it
  std::string TicketLength() const;
  // Takes the code in Redis unless another process holds it; true when it is this process's.
  bool TakeName(const std::string& name, RoomId room);

  RedisDirectoryOptions options_;
  Log log_;
  std::string instance_;
  redisContext* context_ = nullptr;
  MemoryRoomDirectory local_;  // what this process lists, and the answer while Redis is away
  std::map<RoomId, Listing> listed_;
  std::map<std::string, RoomId> names_;  // friends' codes this process holds
  // App, room: no more than were listed in Redis when it was lost.
  std::set<std::pair<std::string, RoomId>> unlistWhenBack_;
  std::vector<RoomId> listedWhileAway_;  // and listed in Redis since, not yet handed out
  // Below this many free slots each change is written at once, else at most every 100 ms.
  static constexpr int kFreeSlotsWrittenAtOnce = 256;
  std::optional<int> freeSlots_;  // unknown until the server says: never taken for full
  int writtenFreeSlots_ = -1;
  double nextFreeSlotsWrite_ = 0;
  double nextHeartbeat_ = 0;
  double nextReap_ = 0;
  double nextRetry_ = 0;
  std::string trouble_;  // the last said, until Redis is reached
  DirectoryCounts counts_;
};

}  // namespace qf::server
