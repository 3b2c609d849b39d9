#include "server/redis_directory.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <random>
#include <utility>

namespace qf::server {

namespace {

// Keys: qf:alive:ID (the process's public address, with a time to live),
// qf:open:APP (a sorted set of "ID|ROOM" by listing time), and per process
// qf:pending:ID (tickets by expiry, in ms) and qf:held:ID (seats kept per room),
// qf:name:CODE ("ID|ROOM" of a friend's code, with the heartbeat's time to live),
// qf:wrong:MACHINE (the times of a machine's wrong codes in the last minute, in ms),
// qf:free:ID (the connections the process can still take, with the same) and
// qf:ws:ID (where games in a browser reach the process, with the same; only a
// process with a WebSocket listener has it), qf:seat:TOKEN (the process that
// keeps a seat for a game that lost its connection, as long as it keeps it).
// A room with a kept seat is not listed again until the ticket is used or lapses.
// Every key has a time to live: the listings and the kept seats are given one
// whenever they are written and at each heartbeat of a process that uses them,
// so that what a dead process leaves goes a while after it.

// The scripts' flag for a game in a browser, which reaches only processes with a WebSocket listener.
const char* InBrowser(Carrier carrier) { return carrier == Carrier::WebSocket ? "1" : "0"; }

// How long, past its last write, what a process lists or keeps outlives it.
constexpr long kLeftoverMs = 60000;

// A seat kept in `room` of process `owner` for ARGV[3] ms: the ticket, "ROOM.HEX".
// Its keys outlive the ticket by `leftover` ms, should the owner be dead and never refresh them.
constexpr const char* kKeepSeat = R"lua(
local function KeepSeat(owner, room, now, leftover)
  local ticket = room .. '.' .. ARGV[2]
  local keep = tonumber(ARGV[3]) + tonumber(leftover)
  redis.call('ZADD', 'qf:pending:' .. owner, now + tonumber(ARGV[3]), ticket)
  redis.call('HINCRBY', 'qf:held:' .. owner, room, 1)
  redis.call('PEXPIRE', 'qf:pending:' .. owner, keep)
  redis.call('PEXPIRE', 'qf:held:' .. owner, keep)
  return ticket
end
)lua";

// The oldest open room of an app; a room of a process without a heartbeat is
// dropped from the listing on the way. A room of a process that cannot take one
// more connection (its free slots, less the seats already kept there) stays
// listed for its own games: a game sent there would only be turned away. For a
// game in a browser (ARGV[5] is '1') so does a room of a process without a
// WebSocket listener, and the address it gets is the WebSocket one.
// Answers {dropped} with nothing open, {dropped, room} for one of the caller's,
// {dropped, room, address, ticket}. With none open, the claimer's room about to
// be made (ARGV[4], if given) is listed before any other claim can run:
// {dropped, '', score}. ARGV[6]: see KeepSeat, and how long the listing outlives it.
// With ARGV[7], the caller's room whose one game looks for another: only older
// rooms of other processes are taken, and the caller's room leaves the listing
// with them; {dropped} when there is none (or the caller's room is not listed).
const std::string kClaimScript = std::string(kKeepSeat) + R"lua(
local function Full(owner)
  local free = redis.call('GET', 'qf:free:' .. owner)
  return free and tonumber(free) <= redis.call('ZCARD', 'qf:pending:' .. owner)
end
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local dropped = 0
local at = 0
local regroup = ARGV[7] ~= ''
local before = regroup and tonumber(redis.call('ZSCORE', KEYS[1], ARGV[7]))
if regroup and not before then return {dropped} end
-- Rooms passed over, at most: a claim stays a short step.
while at < 64 do
  local found = redis.call('ZRANGE', KEYS[1], at, at, 'WITHSCORES')
  local m = found[1]
  if not m or (regroup and tonumber(found[2]) >= before) then break end
  local bar = string.find(m, '|', 1, true)
  local owner, room = string.sub(m, 1, bar - 1), string.sub(m, bar + 1)
  if owner == ARGV[1] and regroup then
    at = at + 1
  elseif owner == ARGV[1] then
    redis.call('ZREM', KEYS[1], m)
    return {dropped, room}
  else
    local address = redis.call('GET', 'qf:alive:' .. owner)
    if not address then
      redis.call('ZREM', KEYS[1], m)
      dropped = dropped + 1
    else
      if ARGV[5] == '1' then address = redis.call('GET', 'qf:ws:' .. owner) end
      if address and not Full(owner) then
        redis.call('ZREM', KEYS[1], m)
        if regroup then redis.call('ZREM', KEYS[1], ARGV[7]) end
        return {dropped, room, address, KeepSeat(owner, room, now, ARGV[6])}
      end
      at = at + 1
    end
  end
end
if ARGV[4] == '' then return {dropped} end
local score = t[1] .. string.format('%06d', tonumber(t[2]))
redis.call('ZADD', KEYS[1], score, ARGV[4])
redis.call('PEXPIRE', KEYS[1], ARGV[6])
return {dropped, '', score}
)lua";

// A friend's code of another live process: {room, address, ticket}, or {}; (ARGV[5]: see KeepSeat) for
// a game in a browser (ARGV[4] is '1') the WebSocket address, or {room} when
// the process has no WebSocket listener. Any answer but a ticket is a wrong
// code, counted in KEYS[2] when ARGV[6] (the limit a minute) is above 0; at the
// limit the answer is 0 and the code is not looked up.
const std::string kFindNameScript = std::string(kKeepSeat) + R"lua(
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local limit = tonumber(ARGV[6])
if limit > 0 then
  redis.call('ZREMRANGEBYSCORE', KEYS[2], '-inf', now - 60000)
  if redis.call('ZCARD', KEYS[2]) >= limit then return 0 end
end
local function Wrong(answer)
  if limit > 0 then
    redis.call('ZADD', KEYS[2], now, now .. '.' .. ARGV[2])
    redis.call('PEXPIRE', KEYS[2], 60000)
  end
  return answer
end
local v = redis.call('GET', KEYS[1])
if not v then return Wrong({}) end
local bar = string.find(v, '|', 1, true)
local owner, room = string.sub(v, 1, bar - 1), string.sub(v, bar + 1)
if owner == ARGV[1] then return Wrong({}) end
local address = redis.call('GET', 'qf:alive:' .. owner)
if not address then return Wrong({}) end
if ARGV[4] == '1' then
  address = redis.call('GET', 'qf:ws:' .. owner)
  if not address then return Wrong({room}) end
end
return {room, address, KeepSeat(owner, room, now, ARGV[5])}
)lua";

// Takes a friend's code (again, with a fresh time to live) unless another live
// process holds it: 1 when it is the caller's.
constexpr const char* kTakeNameScript = R"lua(
local v = redis.call('GET', KEYS[1])
if v and v ~= ARGV[1] then
  local owner = string.sub(v, 1, string.find(v, '|', 1, true) - 1)
  if redis.call('EXISTS', 'qf:alive:' .. owner) == 1 then return 0 end
end
redis.call('SET', KEYS[1], ARGV[1], 'PX', ARGV[2])
return 1
)lua";

// Only the holder lets a code go.
constexpr const char* kReleaseNameScript = R"lua(
if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) end
return 1
)lua";

// The live process that keeps the seat of a token for its game, other than the
// caller: {address}, the WebSocket one for a game in a browser (ARGV[2] is
// '1'), or {}.
constexpr const char* kFindSeatScript = R"lua(
local owner = redis.call('GET', KEYS[1])
if not owner or owner == ARGV[1] then return {} end
local address = redis.call('GET', (ARGV[2] == '1' and 'qf:ws:' or 'qf:alive:') .. owner)
if not address then return {} end
return {address}
)lua";

// Lists a room unless a seat of it is kept, the listing living ARGV[4] ms past it; returns {listed, score}.
constexpr const char* kListScript = R"lua(
local score = ARGV[2]
if score == '' then
  local t = redis.call('TIME')
  score = t[1] .. string.format('%06d', tonumber(t[2]))
end
if tonumber(redis.call('HGET', KEYS[2], ARGV[3]) or '0') > 0 then return {0, score} end
redis.call('ZADD', KEYS[1], score, ARGV[1])
redis.call('PEXPIRE', KEYS[1], ARGV[4])
return {1, score}
)lua";

// A ticket is used once: whoever removes it from the pending set has it.
constexpr const char* kRedeemScript = R"lua(
if redis.call('ZREM', KEYS[1], ARGV[1]) == 0 then return false end
local room = string.sub(ARGV[1], 1, string.find(ARGV[1], '.', 1, true) - 1)
if redis.call('HINCRBY', KEYS[2], room, -1) <= 0 then redis.call('HDEL', KEYS[2], room) end
return room
)lua";

constexpr const char* kReapScript = R"lua(
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local rooms = {}
for _, ticket in ipairs(redis.call('ZRANGEBYSCORE', KEYS[1], '-inf', now)) do
  redis.call('ZREM', KEYS[1], ticket)
  local room = string.sub(ticket, 1, string.find(ticket, '.', 1, true) - 1)
  if redis.call('HINCRBY', KEYS[2], room, -1) <= 0 then redis.call('HDEL', KEYS[2], room) end
  table.insert(rooms, room)
end
return rooms
)lua";

std::string RandomHex(int words) {
  std::random_device device;
  std::string out;
  for (int i = 0; i < words; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", device());
    out += part;
  }
  return out;
}

std::optional<RoomId> RoomIdOf(const std::string& text) {
  RoomId id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc() || end != text.data() + text.size() || id == 0) return std::nullopt;
  return id;
}

timeval Millis(int ms) { return timeval{ms / 1000, (ms % 1000) * 1000}; }

}  // namespace

std::optional<RedisAddress> ParseRedisUrl(const std::string& url, std::string& error) {
  const std::string scheme = "redis://";
  error = "--directory \"" + url + "\" is not redis://HOST:PORT[/DB]";
  if (url.rfind(scheme, 0) != 0) return std::nullopt;
  std::string rest = url.substr(scheme.size());
  RedisAddress a;
  if (const std::size_t slash = rest.find('/'); slash != std::string::npos) {
    const std::string db = rest.substr(slash + 1);
    auto [end, ec] = std::from_chars(db.data(), db.data() + db.size(), a.db);
    if (db.empty() || ec != std::errc() || end != db.data() + db.size() || a.db < 0 || a.db > 15) return std::nullopt;
    rest.resize(slash);
  }
  const std::size_t colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  a.host = rest.substr(0, colon);
  const std::string port = rest.substr(colon + 1);
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), a.port);
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || a.port < 1 || a.port > 65535 ||
      a.host.find_first_of("@/ ") != std::string::npos)
    return std::nullopt;
  error.clear();
  return a;
}

struct RedisRoomDirectory::Reply {
  std::unique_ptr<redisReply, void (*)(void*)> r{nullptr, freeReplyObject};
  explicit operator bool() const { return r != nullptr; }
  const redisReply* operator->() const { return r.get(); }
  bool IsError() const { return r && r->type == REDIS_REPLY_ERROR; }
};

RedisRoomDirectory::RedisRoomDirectory(RedisDirectoryOptions options, Log log)
    : options_(std::move(options)), log_(std::move(log)), instance_(RandomHex(2)) {
  if (!Connect()) nextRetry_ = 0;  // the first Tick tries again
}

RedisRoomDirectory::~RedisRoomDirectory() {
  if (!context_) return;
  // Gone at once, rather than at the end of the heartbeat's time to live.
  Command({"DEL", "qf:alive:" + instance_, "qf:free:" + instance_, "qf:ws:" + instance_});
  for (const auto& [room, listing] : listed_) Command({"ZREM", "qf:open:" + listing.app, Member(room)});
  for (const auto& [name, room] : names_) Command({"EVAL", kReleaseNameScript, "1", "qf:name:" + name, Member(room)});
  if (context_) redisFree(context_);
}

std::string RedisRoomDirectory::Member(RoomId room) const { return instance_ + "|" + std::to_string(room); }

std::string RedisRoomDirectory::HeartbeatTtl() const {
  return std::to_string(static_cast<long>(options_.heartbeatTtlSeconds * 1000));
}

std::string RedisRoomDirectory::TicketLength() const {
  return std::to_string(static_cast<long>(options_.ticketSeconds * 1000));
}

bool RedisRoomDirectory::Connect() {
  const std::string where = "redis://" + options_.address.host + ":" + std::to_string(options_.address.port);
  context_ =
      redisConnectWithTimeout(options_.address.host.c_str(), options_.address.port, Millis(options_.commandTimeoutMs));
  if (!context_ || context_->err) {
    const std::string why = context_ ? context_->errstr : "out of memory";
    if (context_) redisFree(context_);
    context_ = nullptr;
    Trouble(LogLevel::Warn, "cannot reach " + where + " (" + why + ")");
    return false;
  }
  redisSetTimeout(context_, Millis(options_.commandTimeoutMs));
  redisEnableKeepAlive(context_);
  if (!options_.password.empty()) {
    Reply auth = Command({"AUTH", options_.password}, false);
    if (!auth) return false;
    if (auth.IsError()) {
      Refused(where + " refused the password (directory-password)");
      return false;
    }
  }
  if (options_.address.db != 0) {
    Reply select = Command({"SELECT", std::to_string(options_.address.db)}, false);
    if (!select) return false;
    if (select.IsError()) {
      Refused(where + " refused database " + std::to_string(options_.address.db));
      return false;
    }
  }
  if (!Heartbeat()) return false;
  // After a restart of Redis, or a spell away from it, the listing is this process's again.
  for (const auto& [app, room] : unlistWhenBack_) Command({"ZREM", "qf:open:" + app, Member(room)});
  unlistWhenBack_.clear();
  for (auto& [room, listing] : listed_) {
    if (!listing.inRedis) listedWhileAway_.push_back(room);
    ListInRedis(room, listing);
  }
  if (!context_) return false;
  trouble_.clear();
  log_(LogLevel::Info, "directory: on " + where + " as " + instance_ + " at " + options_.publicAddress +
                           (options_.publicWsAddress.empty() ? "" : " and " + options_.publicWsAddress) + ", " +
                           std::to_string(listed_.size()) + " rooms listed");
  return true;
}

void RedisRoomDirectory::Lose(const std::string& why) {
  if (!context_) return;
  redisFree(context_);
  context_ = nullptr;
  ++counts_.redisLost;
  trouble_.clear();
  log_(LogLevel::Warn, "directory: lost Redis (" + why + "); matching games on this server only until it is back");
}

void RedisRoomDirectory::Refused(const std::string& what) {
  redisFree(context_);
  context_ = nullptr;
  Trouble(LogLevel::Error, what);
}

void RedisRoomDirectory::Trouble(LogLevel level, const std::string& what) {
  if (std::exchange(trouble_, what) != what) log_(level, "directory: " + what + "; matching games on this server only");
}

RedisRoomDirectory::Reply RedisRoomDirectory::Command(const std::vector<std::string>& args, bool logErrorReply) {
  Reply reply;
  if (!context_) return reply;
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  for (const std::string& a : args) {
    argv.push_back(a.data());
    lengths.push_back(a.size());
  }
  reply.r.reset(
      static_cast<redisReply*>(redisCommandArgv(context_, static_cast<int>(args.size()), argv.data(), lengths.data())));
  if (!reply) Lose(context_->errstr[0] ? context_->errstr : "no answer");
  // A script that fails is a fault of ours, not Redis gone: it is logged and the answer is "nothing".
  if (reply.IsError() && logErrorReply)
    log_(LogLevel::Error, "directory: Redis refused " + args[0] + " (" + reply->str + ")");
  return reply;
}

bool RedisRoomDirectory::Heartbeat() {
  const std::string ttl = HeartbeatTtl();
  if (!Command({"SET", "qf:alive:" + instance_, options_.publicAddress, "PX", ttl})) return false;
  if (!options_.publicWsAddress.empty() && !Command({"SET", "qf:ws:" + instance_, options_.publicWsAddress, "PX", ttl}))
    return false;
  if (freeSlots_ && !WriteFreeSlots()) return false;
  // Kept seats and listings of a process that died go with it, a while after its heartbeat.
  const std::string keep = std::to_string(kLeftoverMs);
  Command({"PEXPIRE", "qf:pending:" + instance_, keep});
  Command({"PEXPIRE", "qf:held:" + instance_, keep});
  std::set<std::string> apps;
  for (const auto& [room, listing] : listed_) apps.insert(listing.app);
  for (const std::string& app : apps) Command({"PEXPIRE", "qf:open:" + app, keep});
  // Codes live as long as the heartbeat; after a spell away one may have gone to another process.
  for (const auto& [name, room] : names_)
    if (!TakeName(name, room) && context_)
      log_(LogLevel::Info, "directory: friend code of room " + std::to_string(room) + " is held elsewhere now");
  return context_ != nullptr;
}

bool RedisRoomDirectory::WriteFreeSlots() {
  const std::string ttl = HeartbeatTtl();
  if (!Command({"SET", "qf:free:" + instance_, std::to_string(*freeSlots_), "PX", ttl})) return false;
  writtenFreeSlots_ = *freeSlots_;
  return true;
}

void RedisRoomDirectory::ListInRedis(RoomId room, Listing& listing) {
  Reply r = Command({"EVAL", kListScript, "2", "qf:open:" + listing.app, "qf:held:" + instance_, Member(room),
                     listing.score, std::to_string(room), std::to_string(kLeftoverMs)});
  if (r && r->type == REDIS_REPLY_ARRAY && r->elements == 2 && r->element[1]->type == REDIS_REPLY_STRING) {
    listing.score = r->element[1]->str;
    listing.inRedis = true;
  }
}

void RedisRoomDirectory::List(RoomId room, const std::string& app) {
  local_.List(room, app);
  auto [it, added] = listed_.try_emplace(room, Listing{app, {}});
  unlistWhenBack_.erase({app, room});
  // Listed again too: a claim here takes the room off Redis's listing but not off this one.
  ListInRedis(room, it->second);
}

void RedisRoomDirectory::Unlist(RoomId room) {
  local_.Unlist(room);
  auto it = listed_.find(room);
  if (it == listed_.end()) return;
  if (it->second.inRedis && !Command({"ZREM", "qf:open:" + it->second.app, Member(room)}))
    unlistWhenBack_.insert({it->second.app, room});
  listed_.erase(it);
}

Claim RedisRoomDirectory::ClaimOldest(const std::string& app, RoomId future, Carrier carrier) {
  return Claimed(app, future, carrier, 0);
}

Claim RedisRoomDirectory::ClaimOlder(const std::string& app, RoomId room, Carrier carrier) {
  return Claimed(app, 0, carrier, room);
}

std::vector<RoomId> RedisRoomDirectory::ListedWhileAway() { return std::exchange(listedWhileAway_, {}); }

Claim RedisRoomDirectory::Claimed(const std::string& app, RoomId future, Carrier carrier, RoomId regroup) {
  Reply r = Command({"EVAL", kClaimScript, "1", "qf:open:" + app, instance_, RandomHex(4), TicketLength(),
                     future ? Member(future) : "", InBrowser(carrier), std::to_string(kLeftoverMs),
                     regroup ? Member(regroup) : ""});
  if (!r || r.IsError()) return {local_.OldestListed(app), {}, {}, false, false, {}};
  Claim claim;
  claim.shared = true;
  if (r->type != REDIS_REPLY_ARRAY || r->elements == 0 || r->element[0]->type != REDIS_REPLY_INTEGER) return claim;
  counts_.deadRoomsDropped += static_cast<uint64_t>(std::max<long long>(r->element[0]->integer, 0));
  if (r->elements == 3 && future) {
    // Kept here as any listed room is, with the age Redis gave it.
    local_.List(future, app);
    listed_[future] = Listing{app, r->element[2]->str ? r->element[2]->str : "", true};
    unlistWhenBack_.erase({app, future});
    claim.listedFuture = true;
    return claim;
  }
  if (r->elements < 2) return claim;
  const std::optional<RoomId> room = RoomIdOf(r->element[1]->str ? r->element[1]->str : "");
  if (!room) return claim;
  if (r->elements == 2) {
    ++counts_.claimedHere;
    claim.here = room;
  } else if (r->elements == 4 && r->element[2]->str && r->element[3]->str) {
    ++counts_.sentElsewhere;
    claim.address = r->element[2]->str;
    claim.ticket = r->element[3]->str;
  }
  return claim;
}

std::optional<RoomId> RedisRoomDirectory::Redeem(const std::string& ticket) {
  // Tickets are ours: "ROOM.HEX". Anything else is not looked up.
  const std::size_t dot = ticket.find('.');
  if (dot == std::string::npos || !RoomIdOf(ticket.substr(0, dot)) || ticket.size() - dot - 1 != 32) {
    ++counts_.ticketsRefused;
    return std::nullopt;
  }
  Reply r = Command({"EVAL", kRedeemScript, "2", "qf:pending:" + instance_, "qf:held:" + instance_, ticket});
  if (!r || r->type != REDIS_REPLY_STRING) {
    ++counts_.ticketsRefused;
    return std::nullopt;
  }
  ++counts_.ticketsRedeemed;
  return RoomIdOf(r->str);
}

bool RedisRoomDirectory::TakeName(const std::string& name, RoomId room) {
  const std::string ttl = HeartbeatTtl();
  Reply r = Command({"EVAL", kTakeNameScript, "1", "qf:name:" + name, Member(room), ttl});
  return r && r->type == REDIS_REPLY_INTEGER && r->integer == 1;
}

bool RedisRoomDirectory::ReserveName(const std::string& name, RoomId room) {
  // With Redis away the code is unique on this process only; it is taken in Redis once it is back.
  if (context_ && !TakeName(name, room) && context_) return false;
  names_[name] = room;
  return true;
}

void RedisRoomDirectory::ReleaseName(const std::string& name) {
  auto it = names_.find(name);
  if (it == names_.end()) return;
  Command({"EVAL", kReleaseNameScript, "1", "qf:name:" + name, Member(it->second)});
  names_.erase(it);
}

Claim RedisRoomDirectory::FindName(const std::string& name, Carrier carrier, const Guesser& guesser) {
  Claim claim;
  Reply r = Command({"EVAL", kFindNameScript, "2", "qf:name:" + name, "qf:wrong:" + guesser.machine, instance_,
                     RandomHex(4), TicketLength(), InBrowser(carrier), std::to_string(kLeftoverMs),
                     std::to_string(guesser.machine.empty() ? 0 : guesser.wrongPerMinute)});
  if (r && r->type == REDIS_REPLY_INTEGER) {
    claim.shared = true;
    claim.tooManyGuesses = true;
    return claim;
  }
  if (r && r->type == REDIS_REPLY_ARRAY && r->elements == 1) {
    claim.shared = true;
    claim.unreachable = "its room is on a server that takes no games over WebSocket";
    return claim;
  }
  if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 3 || !r->element[1]->str || !r->element[2]->str)
    return claim;
  claim.shared = true;
  ++counts_.sentElsewhere;
  claim.address = r->element[1]->str;
  claim.ticket = r->element[2]->str;
  return claim;
}

namespace {

// Tokens are ours: 32 hex digits. Anything else is not looked up.
bool IsToken(const std::string& token) {
  return token.size() == 32 && token.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

void RedisRoomDirectory::KeepSeat(const std::string& token, double seconds) {
  if (!IsToken(token)) return;
  Command({"SET", "qf:seat:" + token, instance_, "PX", std::to_string(static_cast<long>(seconds * 1000))});
}

void RedisRoomDirectory::ReleaseSeat(const std::string& token) {
  if (IsToken(token)) Command({"EVAL", kReleaseNameScript, "1", "qf:seat:" + token, instance_});
}

Claim RedisRoomDirectory::FindSeat(const std::string& token, Carrier carrier) {
  Claim claim;
  if (!IsToken(token)) return claim;
  Reply r = Command({"EVAL", kFindSeatScript, "1", "qf:seat:" + token, instance_, InBrowser(carrier)});
  if (r && r->type == REDIS_REPLY_ARRAY && r->elements == 1 && r->element[0]->str) {
    claim.shared = true;
    claim.address = r->element[0]->str;
  }
  return claim;
}

std::vector<RoomId> RedisRoomDirectory::Tick(double now) {
  std::vector<RoomId> lapsed;
  if (!context_) {
    if (now < nextRetry_) return lapsed;
    nextRetry_ = now + options_.retrySeconds;
    if (!Connect()) return lapsed;
    ++counts_.redisBack;
    log_(LogLevel::Info, "directory: Redis is back");
    nextHeartbeat_ = now + options_.heartbeatSeconds;
  }
  if (now >= nextHeartbeat_) {
    nextHeartbeat_ = now + options_.heartbeatSeconds;
    if (!Heartbeat()) {
      nextRetry_ = now + options_.retrySeconds;
      return lapsed;
    }
  }
  // Near the limit every change counts: another process must not send more games than fit.
  if (freeSlots_ && *freeSlots_ != writtenFreeSlots_ &&
      (*freeSlots_ < kFreeSlotsWrittenAtOnce || now >= nextFreeSlotsWrite_)) {
    nextFreeSlotsWrite_ = now + 0.1;
    if (!WriteFreeSlots()) return lapsed;
  }
  if (now >= nextReap_) {
    nextReap_ = now + options_.reapSeconds;
    Reply r = Command({"EVAL", kReapScript, "2", "qf:pending:" + instance_, "qf:held:" + instance_});
    if (r && r->type == REDIS_REPLY_ARRAY)
      for (std::size_t i = 0; i < r->elements; ++i)
        if (auto room = RoomIdOf(r->element[i]->str ? r->element[i]->str : "")) lapsed.push_back(*room);
    counts_.seatsLapsed += lapsed.size();
    if (!lapsed.empty())
      log_(LogLevel::Info, "directory: " + std::to_string(lapsed.size()) + " kept seats lapsed unused");
  }
  if (!context_) nextRetry_ = now + options_.retrySeconds;
  return lapsed;
}

}  // namespace qf::server
