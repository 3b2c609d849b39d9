/*
 * Runs the rooms and their sessions: transport events come in through the On... methods, Kick and
 * Tick, and replies go out through the transport. A session is always in one phase, and MoveTo
 * changes it by undoing what the old phase held and setting up the new one. Questions to the room
 * directory are answered by callbacks, which may find the session gone or moved on, so they carry
 * ids and an ask number instead of references. Peers that waited on a room maker are queued in
 * released_ and placed by Resettle. DropSession and Forget erase the session, so a reference to it
 * is dead once either has run, and callers return at once.
 */
#include "server/room_server.h"

#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace qf::server {

// These names go into the log's `kind` field. There is no default case, so a compiler that warns
// of unhandled enumerators points here when a kind is added; Count and values outside the enum end
// as "?".
const char* DropKindName(DropKind kind) {
  switch (kind) {
    case DropKind::Protocol:
      return "protocol";
    case DropKind::Rate:
      return "rate";
    case DropKind::HelloTimeout:
      return "hello_timeout";
    case DropKind::LobbyIdle:
      return "lobby_idle";
    case DropKind::RoomIdle:
      return "room_idle";
    case DropKind::Copies:
      return "copies";
    case DropKind::TooSlow:
      return "too_slow";
    case DropKind::Count:
      break;
  }
  return "?";
}

namespace {

// For log lines: 3 members in a room of 4 give "3/4".
std::string Count(std::size_t members, int capacity) {
  return std::to_string(members) + "/" + std::to_string(capacity);
}

// %g leaves out trailing zeros, so 30.0 reads "30 s" and 0.25 reads "0.25 s".
std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", s);
  return text;
}

std::string NotPlayed(int size) { return "this game is not played in rooms of " + std::to_string(size) + " here"; }

}  // namespace

// random_ draws the friend codes and the referees' seeds; resume tokens come from getrandom
// instead.
RoomServer::RoomServer(ServerLimits limits, Transport& transport, RoomDirectory& directory)
    : limits_(limits), transport_(transport), directory_(directory), random_(std::random_device{}()) {}

// Null for an id that is unknown or already dropped. Code that keeps an id across a drop or a
// callback has to look it up again here.
RoomServer::Session* RoomServer::Find(SessionId id) {
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : &it->second;
}

// The phase is not set, so a new session starts in its default one and has to say hello before
// anything else.
void RoomServer::OnConnect(SessionId id, const std::string& machine, const std::string& address, double now,
                           Carrier carrier) {
  now_ = now;
  Session& s = sessions_[id];
  s.id = id;
  s.machine = machine;
  s.carrier = carrier;
  s.connectedAt = now;
  // A full allowance from the start: a new peer may send one second's worth of messages in a
  // burst.
  s.tokens = limits_.messagesPerSecond;
  s.refilledAt = now;
  s.heardAt = now;
  // Appended in connect order, so with a constant helloSeconds and a clock that does not run back
  // the front is the earliest deadline, which Tick relies on. The entry stays if the session
  // greets or leaves first; Tick then just discards it.
  helloDeadlines_.emplace_back(now + limits_.helloSeconds, id);
  Log(LogLevel::Info, LogLine("connect")
                          .Add("peer", id)
                          .Add("address", address)
                          .Add("transport", carrier == Carrier::WebSocket ? "ws" : "enet"));
}

// Bytes for an id no longer known are ignored. Receive may erase the session, so it is not touched
// afterwards; Resettle then places whoever the message released.
void RoomServer::OnReceive(SessionId id, const uint8_t* data, std::size_t size, double now) {
  now_ = now;
  if (Session* s = Find(id)) Receive(*s, data, size, now);
  Resettle();
}

// Charges frames to the same allowance as messages, but neither counts them in the statistics nor
// moves heardAt, so frames alone do not keep a peer from being idle.
void RoomServer::OnFrames(SessionId id, int frames, double now) {
  now_ = now;
  if (Session* s = Find(id)) Spend(*s, frames, now);
  Resettle();
}

// A token bucket that holds at most one second's worth. With a limit of 100 and 10 tokens left, a
// quarter of a second adds 25, so 35 may be spent at once. A count above the limit cannot pass
// even with a full bucket. False means the session has been dropped and `s` is gone.
bool RoomServer::Spend(Session& s, double count, double now) {
  s.tokens = std::min(limits_.messagesPerSecond, s.tokens + (now - s.refilledAt) * limits_.messagesPerSecond);
  s.refilledAt = now;
  if (s.tokens < count) {
    DropSession(s,
                "sent more than " + std::to_string(static_cast<long>(limits_.messagesPerSecond)) + " messages a second",
                DropKind::Rate);
    return false;
  }
  s.tokens -= count;
  return true;
}

// The message is counted and the peer noted as heard before any check, so refused messages show in
// the statistics too. Rate and size are checked before decoding, so a message over either limit
// costs no decoding.
void RoomServer::Receive(Session& session, const uint8_t* data, std::size_t size, double now) {
  Session* s = &session;
  s->heardAt = now;
  ++stats_.messagesIn;
  stats_.bytesIn += size;
  if (!Spend(*s, 1, now)) return;
  if (size > limits_.maxMessageBytes) {
    DropSession(*s, "sent a message of " + std::to_string(size) + " bytes; the limit is " +
                        std::to_string(limits_.maxMessageBytes));
    return;
  }
  net::Decoded d = net::Decode(data, size);
  if (!d.message) {
    DropSession(*s, "sent bytes that are not a message (" + d.error + ")");
    return;
  }
  // Handle may drop the session, so this has to stay the last use of it.
  Handle(*s, std::move(*d.message), now);
}

// The connection is gone already, so the session is forgotten without a Drop to the transport and
// without counting as a drop. If this server dropped it earlier, Find returns null and a late
// disconnect does nothing.
void RoomServer::OnDisconnect(SessionId id, bool timedOut) {
  Session* s = Find(id);
  if (!s) return;
  Log(LogLevel::Info, LogLine("disconnect").Add("peer", id).Add("cause", timedOut ? "timeout" : "left"));
  // A lost connection is not a leave: the game may come back from another one.
  if (Seated* seat = s->seat(); seat && timedOut && limits_.resumeSeconds > 0) seat->keep = true;
  // `keep` has to be set before this: LeavePhase reads it to choose between KeepSeat and
  // LeaveRoom.
  Forget(*s);
  Resettle();
}

// Resettle is needed here because the dropped peer may have been making a room that others waited
// for.
void RoomServer::Kick(SessionId id, DropKind kind, const std::string& reason) {
  if (Session* s = Find(id)) DropSession(*s, reason, kind);
  Resettle();
}

// Goes by the flag UpdateListing last set. A room that is still being made may be listed in the
// directory, but it is not in rooms_ and so is not counted.
std::size_t RoomServer::ListedRoomCount() const {
  return static_cast<std::size_t>(
      std::count_if(rooms_.begin(), rooms_.end(), [](const auto& r) { return r.second.listed; }));
}

// MoveTo comes first, because leaving a phase still needs the session's id, nickname and pool.
// After DropSession the phase is Closed already and this second move undoes nothing.
void RoomServer::Forget(Session& s) {
  MoveTo(s, Closed{});
  // Nothing stays for an app once its last peer is gone (only a greeted peer has an app).
  if (auto it = apps_.find(s.app); !s.app.empty() && it != apps_.end() && --it->second == 0) {
    apps_.erase(it);
  }
  // Ends the life of `s`; callers must not use it after Forget returns.
  sessions_.erase(s.id);
}

void RoomServer::Tick(double now) {
  now_ = now;
  // A deadline equal to `now` has passed. Sessions that greeted in time or are gone are popped
  // without effect.
  while (!helloDeadlines_.empty() && helloDeadlines_.front().first <= now) {
    const SessionId id = helloDeadlines_.front().second;
    helloDeadlines_.pop_front();
    if (Session* s = Find(id); s && s->phaseName() == Phase::Greeting)
      DropSession(*s, "said no hello in time", DropKind::HelloTimeout);
  }
  // CheckIdle walks all sessions, so it runs at most four times a second however often Tick is
  // called. An idle drop may therefore come a quarter of a second or more after its limit.
  if (now - idleCheckedAt_ >= 0.25) {
    idleCheckedAt_ = now;
    CheckIdle(now);
  }
  if (wrongNames_.size() > 1024)
    std::erase_if(wrongNames_, [&](const auto& entry) { return entry.second.back() <= now - 60; });
  // Collected first, because StopCreating removes entries from creators_, which would break the
  // walk. The maker stays connected and returns to the lobby, while those who waited on it look
  // for a room again.
  std::vector<SessionId> expired;
  for (const auto& [app, ids] : creators_)
    for (SessionId id : ids)
      if (Session* s = Find(id); s && s->creating() && s->creating()->until <= now) expired.push_back(id);
  for (SessionId id : expired)
    if (Session* s = Find(id)) StopCreating(*s);
  ExpireAwaySeats(now);
  // Seats kept for games sent here from other servers that never came.
  for (RoomId id : directory_.Tick(now)) Relist(id);
  for (RoomId id : directory_.ListedWhileAway()) Regroup(id);
  // Collected first, because dropping a session can empty its room and erase it from refereed_
  // during the walk. rooms_.at cannot fail here as long as MakeRoom and ForgetIfEmpty keep
  // refereed_ in step with rooms_.
  std::vector<SessionId> holdingTheStart;
  for (RoomId id : refereed_) {
    Room& room = rooms_.at(id);
    room.referee->Tick(now);
    for (int seat : room.referee->HoldingTheStart(now))
      for (const Member& m : room.members)
        if (m.info.number == seat) holdingTheStart.push_back(m.session->id);
  }
  // Its rival hears it leave, as from any duel that never began.
  for (SessionId id : holdingTheStart)
    if (Session* s = Find(id))
      DropSession(*s, "did not start its duel within " + Seconds(limits_.referee.startSeconds), DropKind::RoomIdle);
  Resettle();
}

// Tells which idle limit a peer has reached, or none; reaching it exactly counts. A seat kept for
// an absent game is not among the members, so its room-mate can count as alone. Nothing is changed
// here, which lets CheckIdle ask again after each drop.
std::optional<DropKind> RoomServer::Idle(const Session& s, double now) const {
  // A peer that has not said hello is left to the hello deadline; one waiting for a room, to that wait.
  if (const Seated* seat = s.seat()) {
    const double since = QuietSince(s, *seat);
    // Alone, it holds a room and a slot for no match: as long as a peer outside a room may.
    if (seat->room->members.size() < 2)
      return now - since >= limits_.lobbyIdleSeconds ? std::optional(DropKind::LobbyIdle) : std::nullopt;
    if (now - since >= limits_.roomIdleSeconds) return DropKind::RoomIdle;
  } else if (s.phaseName() == Phase::Lobby && now - s.heardAt >= limits_.lobbyIdleSeconds) {
    return DropKind::LobbyIdle;
  }
  return std::nullopt;
}

// Asks once per quiet spell, halfway to the limit. With lobbyIdleSeconds at 60 and quiet since
// 100, the question goes out at 130 and askedWaitingAt becomes 130, so it is not repeated and the
// peer is dropped at 160. Once an answer moves the quiet time's start to 131, 130 is no longer
// later than it, and the next question is due at 161.
bool RoomServer::OwesStillWaiting(const Session& s, double now) const {
  const Seated* seat = s.seat();
  if (!seat || seat->room->members.size() >= 2) return false;
  const double since = QuietSince(s, *seat);
  // An answer may come at the very moment it was asked (the in-process hub has no delay).
  return s.askedWaitingAt <= since && now - since >= limits_.lobbyIdleSeconds / 2;
}

// Works in two passes, since DropSession erases from sessions_ and must not run while that map is
// being walked.
void RoomServer::CheckIdle(double now) {
  std::vector<SessionId> idle;
  for (auto& [id, s] : sessions_) {
    if (Idle(s, now)) {
      idle.push_back(id);
    } else if (OwesStillWaiting(s, now)) {
      // A game waiting for a rival answers; a peer that only keeps its connection alive does not.
      s.askedWaitingAt = now;
      Send(s, net::StillWaiting{});
    }
  }
  std::sort(idle.begin(), idle.end());  // the first come go first, whatever the map's order
  // Asked again as each goes: of two silent room-mates, the one left alone waits on no one.
  for (SessionId id : idle) {
    Session* s = Find(id);
    // Dropping one of two silent room-mates leaves the other alone, so it is now judged by
    // lobbyIdleSeconds instead of roomIdleSeconds and may stay.
    const std::optional<DropKind> kind = s ? Idle(*s, now) : std::nullopt;
    if (!kind) continue;
    if (*kind == DropKind::RoomIdle)
      DropSession(*s, "sent nothing for " + Seconds(limits_.roomIdleSeconds) + " while others waited in its room",
                  *kind);
    else if (s->seat())
      DropSession(*s, "sent nothing for " + Seconds(limits_.lobbyIdleSeconds) + " alone in its room", *kind);
    else
      DropSession(*s, "stayed outside a room for " + Seconds(limits_.lobbyIdleSeconds), *kind);
  }
}

// Sorts messages by kind and checks that the phase allows them. A message out of place costs the
// peer its connection, whereas a request that merely cannot be met gets a failure reply. Each
// refusal returns at once, because DropSession has erased `s`; a false CheckText means the same.
void RoomServer::Handle(Session& s, net::Message&& m, double now) {
  if (auto* hello = std::get_if<net::Hello>(&m)) {
    if (s.phaseName() != Phase::Greeting) return DropSession(s, "said hello twice");
    return OnHello(s, std::move(*hello));
  }
  if (s.phaseName() == Phase::Greeting)
    return DropSession(s, "sent a " + std::string(net::KindName(m)) + " before its hello");
  // The three ways to ask for a room share one phase check, so a second request cannot arrive
  // while the directory still owes an answer to the first.
  if (std::holds_alternative<net::JoinRandom>(m) || std::holds_alternative<net::CreateRoom>(m) ||
      std::holds_alternative<net::JoinNamed>(m)) {
    // A peer about to make a room may ask for another instead; one waiting for a creator may not.
    if (s.phaseName() != Phase::Lobby && s.phaseName() != Phase::Creating)
      return DropSession(s, "asked for a room while in one or while asking for one");
    if (auto* join = std::get_if<net::JoinRandom>(&m)) {
      if (!CheckText(s, join->ticket, "ticket")) return;
      // 0 is let through and left to SizeAsked; negative numbers and those above kMaxPlayers are
      // protocol errors.
      if (join->maxPlayers < 0 || join->maxPlayers > RoomLimits::kMaxPlayers)
        return DropSession(s, "asked for a room of " + std::to_string(join->maxPlayers) + " players");
      // Has to come before joinSize changes: leaving Creating finds the maker's entry in creators_
      // through PoolOf(s), which must still be the pool it was entered under.
      StopCreating(s);
      s.joinSize = SizeAsked(join->maxPlayers);
      // A ticket may be for a friend's room, of whatever size: it is looked at first.
      if (join->ticket.empty() && !Plays(s, s.joinSize)) return RefuseSize(s);
      return JoinRandom(s, join->ticket);
    }
    if (auto* named = std::get_if<net::JoinNamed>(&m)) return JoinNamed(s, named->name, now);
    // A peer in Creating is left in that phase here, because Create may use the room id that was
    // put aside for it.
    return Create(s, std::get<net::CreateRoom>(m));
  }
  if (auto* resume = std::get_if<net::Resume>(&m)) {
    // Resume writes the session's phase directly in one case, which is right only because a peer
    // in the lobby has nothing to undo.
    if (s.phaseName() != Phase::Lobby)
      return DropSession(s, "asked for its seat back while in a room or asking for one");
    if (!CheckText(s, resume->token, "resume token")) return;
    return OnResume(s, resume->token);
  }
  if (std::holds_alternative<net::Copy>(m) || std::holds_alternative<net::Call>(m) ||
      std::holds_alternative<net::State>(m) || std::holds_alternative<net::StillWaiting>(m)) {
    // OnCopy, OnCall and OnState use s.seat() without a check and rely on this one.
    if (!s.seat()) return DropSession(s, "sent a " + std::string(net::KindName(m)) + " outside a room");
    if (std::holds_alternative<net::StillWaiting>(m)) return;  // hearing it was all it is for
    if (auto* copy = std::get_if<net::Copy>(&m)) return OnCopy(s, std::move(*copy));
    if (auto* call = std::get_if<net::Call>(&m)) return OnCall(s, std::move(*call));
    return OnState(s, std::move(std::get<net::State>(m)));
  }
  DropSession(s, "sent a " + std::string(net::KindName(m)) + ", which only the server sends");
}

// Everything is checked before anything is stored. A refused hello leaves `app` empty, so Forget
// takes nothing off the count in apps_.
void RoomServer::OnHello(Session& s, net::Hello&& hello) {
  if (hello.protocolVersion != net::kProtocolVersion)
    return DropSession(s, "speaks protocol version " + std::to_string(hello.protocolVersion) +
                              "; this server speaks version " + std::to_string(net::kProtocolVersion) +
                              ": update the game");
  if (hello.appId.empty()) return DropSession(s, "named no application");
  if (!CheckText(s, hello.appId, "application name") || !CheckText(s, hello.appVersion, "application version")) return;
  if (hello.nickname.size() > RoomLimits::kMaxNickname)
    return DropSession(s, "sent a nickname of " + std::to_string(hello.nickname.size()) + " bytes; the limit is " +
                              std::to_string(RoomLimits::kMaxNickname));
  // Only the apps served have anything kept for them, here or in a shared directory.
  if (!limits_.apps.count(hello.appId))
    return DropSession(s, "is one this server does not serve (\"" + hello.appId + "\")");
  s.appId = hello.appId;
  // Id and version together form the key that rooms and pools compare, so "quiz" 1.2 and "quiz"
  // 1.3 do not meet. appId alone is kept for looking up limits, which do not depend on the
  // version.
  s.app = hello.appId + '\n' + hello.appVersion;
  s.nickname = std::move(hello.nickname);
  // Forget takes this one back when the session ends.
  ++apps_[s.app];
  MoveTo(s, Lobby{});
  Log(LogLevel::Info, LogLine("hello")
                          .Add("peer", s.id)
                          .Add("nickname", s.nickname)
                          .Add("app", hello.appId)
                          .Add("version", hello.appVersion));
  Send(s, net::Welcome{});
}

// Puts the session in Asking under a fresh number. This has to happen before the directory is
// called, so that an answer given within that call is recognised too.
uint64_t RoomServer::Ask(Session& s, RoomId future) {
  const uint64_t ask = ++lastAsk_;
  MoveTo(s, Asking{ask, future, 0});
  return ask;
}

// Null if the session is gone, has left Asking or is on a later ask. If ask 7 was given up and 8
// is pending, an answer to 7 finds nobody, and its callback must give back whatever the answer had
// taken.
RoomServer::Session* RoomServer::Answered(SessionId id, uint64_t ask) {
  Session* s = Find(id);
  const auto* asking = s ? std::get_if<Asking>(&s->phase) : nullptr;
  return asking && asking->ask == ask ? s : nullptr;
}

// Puts a room back on the listing after a claim took it off for someone who did not come. The id
// may belong to a finished room, which is listed only if it still takes joins, or to one still
// being made, which goes back under its maker's pool. An id that is neither is ignored.
void RoomServer::Relist(RoomId id) {
  if (auto it = rooms_.find(id); it != rooms_.end()) return UpdateListing(it->second);
  for (const auto& [pool, ids] : creators_)
    if (CreatorOf(pool, id)) directory_.List(id, pool);
}

// Tries to move a player who sits alone to a room elsewhere, so that two peers do not each wait in
// a room of their own. The size check also guards the front() below.
void RoomServer::Regroup(RoomId id) {
  auto it = rooms_.find(id);
  if (it == rooms_.end() || it->second.members.size() != 1 || !TakesJoins(it->second)) return;
  const Session& alone = *it->second.members.front().session;
  directory_.ClaimOlder(PoolOf(it->second), id, alone.carrier, [this, id, who = alone.id](const Claim& claim) {
    if (claim.ticket.empty()) return;
    auto room = rooms_.find(id);
    Session* s = Find(who);
    // Someone came or went meanwhile: the seat kept elsewhere lapses, and a room still here is listed again.
    if (room == rooms_.end() || room->second.members.size() != 1 || !s || !s->seat() ||
        s->seat()->room != &room->second)
      return Relist(id);
    transport_.Log(LogLevel::Info, LogLine("move").Add("session", s->id).Add("to", claim.address).Add("from", id));
    // Takes the only member out, which erases the room; `room` must not be used from here on.
    MoveTo(*s, Lobby{});
    Send(*s, net::Move{claim.address, claim.ticket});
  });
}

// Also the way back for released joiners, who come without a ticket. A future id of 0 means that
// no id was set aside. An id set aside and not used is simply skipped, so room ids may have gaps.
void RoomServer::JoinRandom(Session& s, const std::string& ticket) {
  // The id a room made here would take: a shared directory lists it in the
  // claim itself when nothing is open.
  const uint64_t ask = Ask(s, directory_.SharedAcrossServers() ? nextRoom_++ : 0);
  if (ticket.empty()) return ClaimRoom(s);
  directory_.Redeem(ticket, [this, id = s.id, ask](std::optional<RoomId> kept) {
    if (Session* asker = Answered(id, ask)) return Redeemed(*asker, kept);
    if (kept) Relist(*kept);  // the seat it kept is free again
  });
}

// Decides what a ticket leads to: a friend's room admits the peer or fails outright, any other
// room or maker gives it a seat if it still can, and otherwise the peer joins at random like one
// without a ticket.
void RoomServer::Redeemed(Session& s, std::optional<RoomId> kept) {
  // A friend's room is found by its code alone, so its seat goes by the ticket.
  if (auto it = kept ? rooms_.find(*kept) : rooms_.end(); it != rooms_.end() && !it->second.name.empty()) {
    if (TakesFriend(it->second, s.app)) return Admit(s, it->second, false);
    MoveTo(s, Lobby{});
    return Send(s, net::JoinFailed{room_error::kNoSuchRoom, "no open room has that code"});
  }
  if (kept && Seat(s, *kept)) return;
  transport_.Log(LogLevel::Info, LogLine("ticket")
                                     .Add("session", s.id)
                                     .Add("result", kept ? "room gone or full" : "not valid")
                                     .Add("then", "joins anew"));
  // Handle puts this check off for a join with a ticket; falling back to a random join makes it
  // necessary.
  if (!Plays(s, s.joinSize)) return RefuseSize(s);
  ClaimRoom(s);
}

// Needs a session in Asking. The ask number and the future id are copied into the callback,
// because `asking` refers into s.phase, which the answer replaces.
void RoomServer::ClaimRoom(Session& s) {
  const Asking& asking = std::get<Asking>(s.phase);
  directory_.ClaimOldest(PoolOf(s), asking.future, s.carrier,
                         [this, id = s.id, ask = asking.ask, future = asking.future](const Claim& claim) {
                           if (Session* asker = Answered(id, ask)) return Claimed(*asker, claim);
                           // No one is left to take what the claim took.
                           if (claim.here) Relist(*claim.here);
                           if (claim.listedFuture) directory_.Unlist(future);
                         });
}

// Goes through the outcomes in order: a seat here, a move to another server, waiting for a peer
// that is making a room, and last making one itself.
void RoomServer::Claimed(Session& s, const Claim& claim) {
  Asking& asking = std::get<Asking>(s.phase);
  // A room taken off the listing that turns out full or gone is skipped.
  if (claim.here) {
    if (Seat(s, *claim.here)) return;
    // Allows four claims in all: `tries` becomes 1, 2 and 3 on the failures that lead to another
    // claim, and 4 ends the search, which bounds the work when listed rooms keep turning out full.
    if (++asking.tries < 4) return ClaimRoom(s);
  }
  // Copied because the moves below replace the phase that `asking` refers to.
  const RoomId future = asking.future;
  if (!claim.ticket.empty()) {
    MoveTo(s, Lobby{});
    transport_.Log(LogLevel::Info, LogLine("move").Add("session", s.id).Add("to", claim.address));
    return Send(s, net::Move{claim.address, claim.ticket});
  }
  // Another peer found no room a moment ago and is making one: wait for it,
  // rather than make a second half-empty room.
  if (auto it = creators_.find(PoolOf(s)); !claim.shared && it != creators_.end()) {
    const std::size_t seats = SeatsBesideCreator(s);
    for (SessionId id : it->second) {
      Session* creator = Find(id);
      const Creating* making = creator ? creator->creating() : nullptr;
      if (!making || making->joiners.size() >= seats) continue;
      // No seat was taken from a listing for this joiner, hence false: when it stops waiting,
      // nothing has to be listed again.
      return MoveTo(s, Waiting{id, false});
    }
  }
  // With a shared directory the room is listed under its id while it is made,
  // and games sent here from other servers hold seats in it: its maker gets
  // the time asking for it takes on a loaded machine, and no more, so that a
  // maker that never asks holds those games only that long.
  const double until =
      now_ + (future ? std::max(limits_.createGraceSeconds, limits_.futureRoomSeconds) : limits_.createGraceSeconds);
  // With a grace of 2 and futureRoomSeconds of 5, a peer at time 100 has until 105 with a future
  // id and until 102 without. Tick returns it to the lobby if it has not asked by then.
  MoveTo(s, Creating{until, {}, future, claim.listedFuture});
  // For a peer that may make a room this failure is the cue to send CreateRoom, so it goes out
  // when the session is in Creating already.
  Send(s, net::JoinFailed{room_error::kNoRoomFound, "no open room with space"});
}

void RoomServer::JoinNamed(Session& s, const std::string& name, double now) {
  if (!CheckText(s, name, "room name")) return;
  StopCreating(s);
  // Wrong names are counted per machine, so a guesser gains nothing by reconnecting.
  std::deque<double>& wrong = wrongNames_[s.machine];
  while (!wrong.empty() && wrong.front() <= now - 60) wrong.pop_front();
  // Checked before the name is looked up, so at the limit a right code is refused as well. The
  // refusal itself is not counted and thus does not lengthen the wait.
  if (static_cast<int>(wrong.size()) >= limits_.wrongNamesPerMinute) return RefuseGuess(s);
  // named_ and rooms_ are filled and cleared together, so at() finds the room.
  if (auto it = named_.find(name); it != named_.end()) return NameFound(s, &rooms_.at(it->second), {});
  // Held by another server: the game goes there, as a random join does. A shared directory also
  // counts the machine's wrong codes on every server.
  const uint64_t ask = Ask(s, 0);
  directory_.FindName(name, s.carrier, {s.machine, limits_.wrongNamesPerMinute},
                      [this, id = s.id, ask](const Claim& elsewhere) {
                        if (Session* asker = Answered(id, ask)) NameFound(*asker, nullptr, elsewhere);
                      });
}

void RoomServer::RefuseGuess(Session& s) {
  Send(s, net::JoinFailed{room_error::kTooManyGuesses, "too many wrong codes; try again in a minute"});
}

// Takes the result of both searches: a room here with an empty claim, or no room and the
// directory's claim. A room that is full, closed or of another app gets the same reply as an
// unknown code and counts as a wrong one.
void RoomServer::NameFound(Session& s, Room* room, const Claim& elsewhere) {
  if (elsewhere.tooManyGuesses) {
    MoveTo(s, Lobby{});
    return RefuseGuess(s);
  }
  std::deque<double>& wrong = wrongNames_[s.machine];
  if (!elsewhere.ticket.empty() || (room && TakesFriend(*room, s.app))) {
    // A right code does not wipe out earlier wrong ones; only an empty record is removed. `wrong`
    // may be dangling after this.
    if (wrong.empty()) wrongNames_.erase(s.machine);
    if (room) return Admit(s, *room, false);
    MoveTo(s, Lobby{});
    transport_.Log(LogLevel::Info, LogLine("move").Add("session", s.id).Add("to", elsewhere.address));
    return Send(s, net::Move{elsewhere.address, elsewhere.ticket});
  }
  // Uses now_, since the directory may answer later than the call that asked.
  wrong.push_back(now_);
  LogLine line("wrong room name");
  line.Add("peer", s.id);
  if (!elsewhere.unreachable.empty()) line.Add("reason", elsewhere.unreachable);
  Log(LogLevel::Info, line);
  MoveTo(s, Lobby{});
  Send(s, net::JoinFailed{room_error::kNoSuchRoom, "no open room has that code"});
}

// Draws again until the code is unused on this server. Codes held by other servers are found out
// by ReserveName, and ReserveCode then starts over. The distribution includes its upper bound,
// hence the size minus one.
std::string RoomServer::NewFriendCode() {
  std::uniform_int_distribution<std::size_t> letter(0, kFriendCodeLetters.size() - 1);
  for (;;) {
    std::string code;
    for (std::size_t i = 0; i < kFriendCodeLength; ++i) code += kFriendCodeLetters[letter(random_)];
    if (!named_.count(code)) return code;
  }
}

// The request is captured by value, because the message it came in is gone when the directory
// answers later. The room id stays the same through all attempts; only the code changes.
void RoomServer::ReserveCode(SessionId id, uint64_t ask, RoomId room, const net::CreateRoom& request) {
  const std::string code = NewFriendCode();
  directory_.ReserveName(code, room, [this, id, ask, room, request, code](bool mine) {
    Session* s = Answered(id, ask);
    if (!s) {
      // The asker left in the meantime: a reserved code without a room would otherwise stay taken.
      if (mine) directory_.ReleaseName(code);
      return;
    }
    // Held by another server, or taken here while it was asked for: another code.
    if (!mine || named_.count(code)) return ReserveCode(id, ask, room, request);
    MakeRoom(*s, room, request, code);
  });
}

// Does not look at isVisible, which MakeRoom turns off for rooms with a code, nor at the size the
// peer last asked for: a friend's code leads to a room of whatever size.
bool RoomServer::TakesFriend(const Room& room, const std::string& app) const {
  return !room.name.empty() && room.app == app && !room.closed && room.options.isOpen &&
         static_cast<int>(Occupied(room)) < room.capacity;
}

// `app` already contains the version, so a pool key reads like "quiz\n1.2\n2": peers meet only
// with the same app, version and room size.
std::string RoomServer::Pool(const std::string& app, int size) { return app + '\n' + std::to_string(size); }

void RoomServer::RefuseSize(Session& s) {
  MoveTo(s, Lobby{});
  Send(s, net::JoinFailed{room_error::kSizeNotPlayed, NotPlayed(s.joinSize)});
}

// Looks up appId, not `app`: which sizes are played does not depend on the game's version.
bool RoomServer::Plays(const Session& s, int size) const {
  const auto it = limits_.apps.find(s.appId);
  return it != limits_.apps.end() && it->second.count(size);
}

// The size has to match exactly: a peer that asked for 2 is not put into a room of 4, even if that
// has space.
bool RoomServer::TakesRandomJoin(const Room& room, const Session& s) const {
  return TakesJoins(room) && room.app == s.app && room.capacity == s.joinSize;
}

// Finds the peer making the room that is listed under this id. Makers without such a room have
// futureRoom 0, so callers must not pass 0, or the first of those would match.
RoomServer::Session* RoomServer::CreatorOf(const std::string& pool, RoomId futureRoom) {
  auto it = creators_.find(pool);
  if (it == creators_.end()) return nullptr;
  for (SessionId id : it->second)
    if (Session* creator = Find(id); creator && creator->creating() && creator->creating()->futureRoom == futureRoom)
      return creator;
  return nullptr;
}

// Seats the peer in a finished room or, if the id belongs to a room still being made, lets it wait
// for the maker. False leaves the phase as it was, so the caller can go on with another claim.
bool RoomServer::Seat(Session& s, RoomId id) {
  if (auto it = rooms_.find(id); it != rooms_.end()) {
    if (!TakesRandomJoin(it->second, s)) return false;
    Admit(s, it->second, false);
    return true;
  }
  Session* creator = CreatorOf(PoolOf(s), id);
  if (!creator) return false;
  // True records that the claim took a seat off the listing; LeavePhase lists the room again if
  // this peer stops waiting first.
  MoveTo(s, Waiting{creator->id, true});
  return true;
}

void RoomServer::Create(Session& s, const net::CreateRoom& request) {
  if (request.maxPlayers < 0 || request.maxPlayers > RoomLimits::kMaxPlayers)
    return DropSession(s, "asked for a room of " + std::to_string(request.maxPlayers) + " players");
  const int size = SizeAsked(request.maxPlayers);
  if (!Plays(s, size)) {
    // The peer cannot make this room, so those who wait on it are let go before it hears of the
    // failure.
    StopCreating(s);
    return Send(s, net::CreateFailed{room_error::kSizeNotPlayed, NotPlayed(size)});
  }
  if (!request.friendCode) {
    // The room listed while it was made is one of the size the join asked for.
    const Creating* making = s.creating();
    // The id set aside is used only for the size it was listed with. If 12 was listed for two
    // players and the request is for four, the room gets a new id, say 13, and LeavePhase takes 12
    // off the listing.
    return MakeRoom(s, making && making->futureRoom && size == s.joinSize ? making->futureRoom : nextRoom_++, request,
                    {});
  }
  // A room found by its code alone takes no random joins: whoever waits on this peer looks again.
  StopCreating(s);
  const uint64_t ask = Ask(s, 0);
  ReserveCode(s.id, ask, nextRoom_++, request);
}

// Called while the maker is still in Lobby, Creating or Asking. Admit moves it to its seat, and
// leaving Creating at that point hands its joiners this room's id.
void RoomServer::MakeRoom(Session& s, RoomId id, const net::CreateRoom& request, const std::string& code) {
  // Whoever waited on the room now finds it, or looks again.
  if (static_cast<int>(rooms_.size()) >= limits_.maxRooms) {
    // The code was reserved before the limit was checked, so it has to be given back when no room
    // comes of it.
    if (!code.empty()) directory_.ReleaseName(code);
    Send(s, net::CreateFailed{room_error::kRoomLimitReached, "the server has no room for another room"});
    return MoveTo(s, Lobby{});
  }
  // Seats and the referee's callback keep the address of this element, so it must not move for as
  // long as the room exists.
  Room& room = rooms_[id];
  room.id = id;
  room.app = s.app;
  room.options = request;
  room.capacity = SizeAsked(request.maxPlayers);
  if (!code.empty()) {
    room.options.isVisible = false;  // found by its code alone
    room.name = code;
    named_[code] = id;
  }
  if (s.appId == limits_.refereedApp) {
    // Created before Admit, because EnterPhase tells the referee about each seat taken and would
    // leave out the maker otherwise.
    room.referee = NewReferee(room);
    refereed_.insert(id);
  }
  ++stats_.creates;
  Admit(s, room, true);
}

// The callback refers to the room, which owns the referee, so it must not outlive it. Seat 0
// addresses all members; a call for a seat that is away matches none and is lost, which is why
// SendStanding follows a return.
std::unique_ptr<DuelReferee> RoomServer::NewReferee(Room& room) {
  auto send = [this, &room](int seat, const net::Call& call) {
    const net::Bytes bytes = net::Encode(call);
    for (const Member& m : room.members)
      if (seat == 0 || m.info.number == seat) transport_.Send(m.session->id, net::kReliableChannel, bytes);
  };
  return std::make_unique<DuelReferee>(limits_.referee, static_cast<std::uint32_t>(random_()), send);
}

// The others are told before the newcomer is a member, so it does not hear of its own arrival.
// Joined goes out after MoveTo, so that the peer list in it includes the newcomer. Numbers count
// upwards and are not used again in the same room.
void RoomServer::Admit(Session& s, Room& room, bool created) {
  const PeerInfo me{room.nextNumber++, s.nickname};
  // Host 0 means that the room has none yet, so the first peer admitted becomes it.
  if (room.host == 0) room.host = me.number;
  SendToOthers(room, nullptr, net::PeerEntered{me});
  const std::string token = NewResumeToken();
  tokens_[token] = {room.id, me.number};
  MoveTo(s, Seated{&room, me.number, 0, false, token});
  if (!created) ++stats_.joins;
  SendRoom(s, room, net::Joined{created, me.number, room.host, {}, room.name, token, false});
  Log(LogLevel::Info, LogLine("join")
                          .Add("peer", s.id)
                          .Add("room", room.id)
                          .Add("number", me.number)
                          .Add("created", created)
                          .Add("count", Count(room.members.size(), room.capacity)));
}

// Sends a room in an order the game can build on: the peers, then which of them are away, then the
// copies. Absent peers are in the sorted list too, since they still hold their numbers. `joined`
// is taken by value because the list is filled in here.
void RoomServer::SendRoom(const Session& to, const Room& room, net::Joined joined) {
  for (const Member& m : room.members) joined.peers.push_back(m.info);
  for (const AwaySeat& a : room.away) joined.peers.push_back(a.info);
  std::sort(joined.peers.begin(), joined.peers.end(),
            [](const PeerInfo& a, const PeerInfo& b) { return a.number < b.number; });
  Send(to, joined);
  for (const AwaySeat& a : room.away) Send(to, net::PeerAway{a.info});
  for (const net::CopyRecord& c : room.copies) Send(to, net::Copy{c});
}

// Runs while s.phase still holds `seat`. ForgetIfEmpty has to come before SeatGone, which needs a
// member to make host, and when it returns true `room` is gone.
void RoomServer::LeaveRoom(Session& s, const Seated& seat) {
  Room* room = seat.room;
  const PeerInfo me{seat.number, s.nickname};
  std::erase_if(room->members, [&](const Member& m) { return m.session == &s; });
  // The directory is not told, because it only knows the tokens of seats kept by KeepSeat.
  tokens_.erase(seat.token);
  Log(LogLevel::Info, LogLine("leave")
                          .Add("peer", s.id)
                          .Add("room", room->id)
                          .Add("count", Count(room->members.size(), room->capacity)));
  // A leave changes the company in the room just as an arrival does, so it sets this time as well.
  room->lastAdmitAt = now_;
  if (ForgetIfEmpty(*room)) return;
  SeatGone(*room, me);
  UpdateListing(*room);
}

// The seat stays taken: its number, token and copies remain, and an absent host stays host until
// the seat lapses. The others hear PeerAway instead of PeerLeft.
void RoomServer::KeepSeat(Session& s, const Seated& seat) {
  Room* room = seat.room;
  const PeerInfo me{seat.number, s.nickname};
  std::erase_if(room->members, [&](const Member& m) { return m.session == &s; });
  const double until = now_ + limits_.resumeSeconds;
  // Added before ForgetIfEmpty, so that the token is released along with the others if this was
  // the last member. copiesMade goes along, so losing the connection does not renew the allowance.
  room->away.push_back({me, seat.token, until, seat.copiesMade});
  Log(LogLevel::Info, LogLine("away")
                          .Add("peer", s.id)
                          .Add("room", room->id)
                          .Add("number", me.number)
                          .Add("kept", Seconds(limits_.resumeSeconds)));
  if (ForgetIfEmpty(*room)) return;
  // The same wait applies to all seats, so the queue stays ordered by deadline, as ExpireAwaySeats
  // expects.
  awayDeadlines_.emplace_back(until, room->id, me.number);
  directory_.KeepSeat(seat.token, limits_.resumeSeconds);
  // The duel goes on without it: it cannot claim while away.
  if (room->referee) room->referee->SeatLeft(me.number, now_);
  SendToOthers(*room, nullptr, net::PeerAway{me});
}

// Gives up a seat for good, after a leave or when a kept seat lapses. At least one member must
// remain. Copies go before their owner, and a new host is named after the old one has left.
void RoomServer::SeatGone(Room& room, const PeerInfo& peer) {
  if (room.referee) room.referee->SeatLeft(peer.number, now_);
  if (!room.options.keepOnLeave) {
    for (const net::CopyRecord& c : room.copies)
      if (c.owner == peer.number) SendToOthers(room, nullptr, net::CopyRemoved{c.id});
    std::erase_if(room.copies, [&](const net::CopyRecord& c) { return c.owner == peer.number; });
  }
  SendToOthers(room, nullptr, net::PeerLeft{peer});
  if (room.host == peer.number) {
    // Members are kept sorted by number, so the front has the lowest. Absent peers are not among
    // them and cannot become host.
    const PeerInfo next = room.members.front().info;  // the lowest number left
    room.host = next.number;
    SendToOthers(room, nullptr, net::HostChanged{next});
  }
}

// For kept seats, whose token is known to the directory as well as here; dropping just one side
// would leave a seat that can be found but not taken.
void RoomServer::ReleaseToken(const std::string& token) {
  tokens_.erase(token);
  directory_.ReleaseSeat(token);
}

// A true result means that the room has been destroyed and the caller's reference is dead. The
// erase from rooms_ comes last, because the steps before it still read the room.
bool RoomServer::ForgetIfEmpty(Room& room) {
  // Seats kept for games that lost their connection go with the last game still there.
  if (!room.members.empty()) return false;
  for (const AwaySeat& a : room.away) ReleaseToken(a.token);
  directory_.Unlist(room.id);
  if (!room.name.empty()) {
    named_.erase(room.name);
    directory_.ReleaseName(room.name);
  }
  refereed_.erase(room.id);
  rooms_.erase(room.id);
  return true;
}

void RoomServer::ExpireAwaySeats(double now) {
  while (!awayDeadlines_.empty() && std::get<0>(awayDeadlines_.front()) <= now) {
    const auto [until, id, number] = awayDeadlines_.front();
    awayDeadlines_.pop_front();
    auto room = rooms_.find(id);
    if (room == rooms_.end()) continue;
    // A seat taken back and lost again since has a later deadline.
    std::vector<AwaySeat>& away = room->second.away;
    // A seat lost at 100 and kept to 130, taken back at 110 and lost again at 120 is kept to 150.
    // The entry for 130 finds 150 and leaves the seat alone; its own entry follows later in the
    // queue.
    auto seat = std::find_if(away.begin(), away.end(),
                             [&](const AwaySeat& a) { return a.info.number == number && a.until <= now; });
    if (seat == away.end()) continue;
    // Copied before the erase below destroys the seat. SeatGone can count on a member, since a
    // room without any has been erased already.
    const PeerInfo gone = seat->info;
    ReleaseToken(seat->token);
    away.erase(seat);
    Log(LogLevel::Info, LogLine("seat lapsed").Add("room", id).Add("number", number));
    SeatGone(room->second, gone);
    UpdateListing(room->second);
  }
}

// Turns 16 random bytes into 32 hex digits; a byte of 0xa7 gives "a7".
std::string RoomServer::NewResumeToken() {
  // From the kernel's CSPRNG: a token is all it takes to sit in another's seat.
  unsigned char bytes[16];
  for (std::size_t got = 0; got < sizeof bytes;) {
    // The call may deliver fewer bytes than asked for or fail; the loop goes on from `got` until
    // the array is full.
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

// tokens_ covers seats in use as well as kept ones. A token for a room of another app or version
// is not honoured here and goes the same way as an unknown one.
void RoomServer::OnResume(Session& s, const std::string& token) {
  if (auto it = tokens_.find(token); it != tokens_.end()) {
    Room& room = rooms_.at(it->second.first);
    if (room.app == s.app) return Resume(s, room, it->second.second);
  }
  // Kept by another server of the directory: the game goes there, as with a ticket.
  const uint64_t ask = Ask(s, 0);
  directory_.FindSeat(token, s.carrier, [this, id = s.id, ask, token](const Claim& elsewhere) {
    Session* asker = Answered(id, ask);
    if (!asker) return;
    MoveTo(*asker, Lobby{});
    if (!elsewhere.address.empty()) {
      Log(LogLevel::Info, LogLine("move").Add("session", id).Add("to", elsewhere.address).Add("for", "resume"));
      // The game presents the same token to the other server, which knows the seat by it.
      return Send(*asker, net::Move{elsewhere.address, token});
    }
    Log(LogLevel::Info, LogLine("resume refused").Add("peer", id));
    Send(*asker, net::JoinFailed{room_error::kResumeRefused, "the seat is no longer kept"});
  });
}

// The number must belong to a member or to a kept seat of this room, which holds for each entry in
// tokens_. The token is replaced on return, so the old one cannot be used again.
void RoomServer::Resume(Session& s, Room& room, int number) {
  const std::string token = NewResumeToken();
  auto live =
      std::find_if(room.members.begin(), room.members.end(), [&](const Member& m) { return m.info.number == number; });
  if (live != room.members.end()) {
    // The old connection is lost but not yet timed out: the seat changes hands
    // at once, and the room hears of no leave.
    Session& old = *live->session;
    Seated seat = *old.seat();
    tokens_.erase(seat.token);
    seat.token = token;
    // The room-mates know the seat by this name, so it replaces the one given in the new hello.
    s.nickname = old.nickname;
    live->session = &s;
    // Set directly, because MoveTo would take the seat out of the room. Forget below then finds a
    // closed session with nothing left to undo.
    old.phase = Closed{};
    // Also set directly: the member entry already points to the new session, and EnterPhase would
    // insert a second one.
    s.phase = seat;
    transport_.Drop(old.id, "The server closed the connection: the game took its seat back over another one.");
    Forget(old);
  } else {
    auto away =
        std::find_if(room.away.begin(), room.away.end(), [&](const AwaySeat& a) { return a.info.number == number; });
    // Copied, because the erase that follows destroys the original.
    const AwaySeat seat = *away;
    room.away.erase(away);
    ReleaseToken(seat.token);
    s.nickname = seat.info.nickname;
    // Here MoveTo is right, as the seat was taken out of the members when it became away and
    // EnterPhase has to put it back.
    MoveTo(s, Seated{&room, number, seat.copiesMade, false, token});
  }
  tokens_[token] = {room.id, number};
  ++stats_.resumes;
  Log(LogLevel::Info, LogLine("resume").Add("peer", s.id).Add("room", room.id).Add("number", number));
  SendRoom(s, room, net::Joined{false, number, room.host, {}, room.name, token, true});
  // Its own return closes the room as it stands: the game knows it has all of it.
  Send(s, net::PeerBack{PeerInfo{number, s.nickname}});
  // Comes after SendRoom, so that the duel's standing reaches a game that already has its room.
  SeatResumed(room, number);
}

void RoomServer::SeatResumed(Room& room, int number) {
  const auto member =
      std::find_if(room.members.begin(), room.members.end(), [&](const Member& m) { return m.info.number == number; });
  SendToOthers(room, member->session, net::PeerBack{member->info});
  // Its game is sent the duel as it stands, so that both screens agree again.
  if (room.referee) {
    room.referee->SeatTaken(number, now_);
    room.referee->SendStanding(number);
  }
}

// The order matters: LeavePhase reads the data of the old phase, and EnterPhase reads the new data
// in its final place in the session.
void RoomServer::MoveTo(Session& s, PhaseData next) {
  LeavePhase(s, next);
  s.phase = std::move(next);
  EnterPhase(s);
}

// Undoes what the current phase holds outside the session: a place among a maker's joiners, a
// listing, or a seat. Greeting, Lobby, Asking and Closed hold nothing there.
void RoomServer::LeavePhase(Session& s, const PhaseData& next) {
  if (const auto* waiting = std::get_if<Waiting>(&s.phase)) {
    Session* creator = Find(waiting->creator);
    // Null if the maker is gone or has stopped making its room; its list of joiners went with that
    // phase, so there is nothing to remove.
    if (Creating* making = creator ? creator->creating() : nullptr) {
      std::erase(making->joiners, s.id);
      // The seat it took is free again.
      if (waiting->seatHeld && making->futureRoom) directory_.List(making->futureRoom, PoolOf(*creator));
    }
  } else if (auto* making = s.creating()) {
    // If the room has been made under this id, the listing now belongs to it and UpdateListing
    // looks after it.
    if (making->futureRoom && !rooms_.count(making->futureRoom)) directory_.Unlist(making->futureRoom);
    if (auto it = creators_.find(PoolOf(s)); it != creators_.end()) {
      std::erase(it->second, s.id);
      if (it->second.empty()) creators_.erase(it);
    }
    // The room just made (if any) takes the first of them.
    const auto* made = std::get_if<Seated>(&next);
    for (SessionId id : making->joiners) {
      Session* joiner = Find(id);
      const auto* wait = joiner ? std::get_if<Waiting>(&joiner->phase) : nullptr;
      if (!wait) continue;
      // They are queued and not placed here, because the maker is not in its room yet. Room 0
      // means that none was made, and Resettle then lets them join anew.
      released_.push_back({id, wait->seatHeld, made ? made->room->id : 0});
      // Going through MoveTo would remove the joiner from making->joiners while this loop walks
      // it.
      joiner->phase = Lobby{};  // its wait is over on this side: nothing of it is left to undo
    }
  } else if (const Seated* seat = s.seat()) {
    if (seat->keep)
      KeepSeat(s, *seat);
    else
      LeaveRoom(s, *seat);
  }
}

void RoomServer::EnterPhase(Session& s) {
  if (const auto* waiting = std::get_if<Waiting>(&s.phase)) {
    Session& creator = *Find(waiting->creator);  // found by the caller, and making a room
    Creating& making = *creator.creating();
    making.joiners.push_back(s.id);
    // The claim took the room off the listing, so it goes back on while seats remain. With 3 seats
    // beside the maker, the first and second joiner list it again and the third leaves it off.
    if (waiting->seatHeld && making.joiners.size() < SeatsBesideCreator(creator))
      directory_.List(making.futureRoom, PoolOf(creator));
  } else if (const Creating* making = s.creating()) {
    creators_[PoolOf(s)].push_back(s.id);
    // The directory may have listed the room within the claim itself; listing it again is then
    // left out.
    if (making->futureRoom && !making->futureListed) directory_.List(making->futureRoom, PoolOf(s));
  } else if (const Seated* seat = s.seat()) {
    // The list has to stay sorted, since SeatGone takes its front as the next host. If 2 comes
    // back to a room of 1 and 3, it is inserted before 3.
    std::vector<Member>& members = seat->room->members;
    // By number: a seat taken back may be below the others.
    members.insert(
        std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.info.number > seat->number; }),
        {&s, PeerInfo{seat->number, s.nickname}});
    seat->room->lastAdmitAt = now_;
    if (seat->room->referee) seat->room->referee->SeatTaken(seat->number, now_);
    // Last, so that the new member counts when it is decided whether the room takes more.
    UpdateListing(*seat->room);
  }
}

// Does nothing in other phases. Those who waited are placed at once, before the peer's own next
// request is dealt with.
void RoomServer::StopCreating(Session& s) {
  if (!s.creating()) return;
  MoveTo(s, Lobby{});
  Resettle();
}

void RoomServer::Resettle() {
  // In the order they waited, until the queue is empty. If no room was made, the first may become
  // the new maker and the next ones then wait on it.
  while (!released_.empty()) {
    const Released r = released_.front();
    released_.pop_front();
    Session* joiner = Find(r.joiner);
    // The joiner may have been dropped, or moved on by other means, since it was queued.
    if (!joiner || joiner->phaseName() != Phase::Lobby) continue;
    // One that took a seat in the room just made goes straight in.
    if (auto it = rooms_.find(r.room); r.seatHeld && it != rooms_.end() && TakesRandomJoin(it->second, *joiner))
      Admit(*joiner, it->second, false);
    else
      JoinRandom(*joiner);
  }
}

// Governs random joins and the listing. The last test keeps space for a newcomer's whole share of
// copies: with 100 per peer and 500 per room, a room takes joins up to 400 copies and not at 401.
// The peer number is limited because network ids are divided up by it.
bool RoomServer::TakesJoins(const Room& room) const {
  return room.options.isOpen && room.options.isVisible && !room.closed &&
         static_cast<int>(Occupied(room)) < room.capacity && room.nextNumber <= kMaxPeerNumber &&
         room.copies.size() + limits_.maxCopiesPerPeer <= limits_.maxCopiesPerRoom;
}

// The first call or state in a full room closes it, and a later leave does not open it again, so
// no one joins a game in progress. Messages sent before the room is full have no such effect. The
// listing needs no update, as a full room is off it already.
void RoomServer::Played(Room& room) {
  if (static_cast<int>(Occupied(room)) >= room.capacity) room.closed = true;
}

// Has to run after each change to what TakesJoins reads, or the directory sends peers to a room
// that refuses them.
void RoomServer::UpdateListing(Room& room) {
  const bool takesJoins = TakesJoins(room);
  room.listed = takesJoins;
  if (takesJoins)
    directory_.List(room.id, PoolOf(room));
  else
    directory_.Unlist(room.id);
}

// The owner keeps the copy on its own side, so it goes to the others and into room.copies, from
// which SendRoom gives it to later arrivals. Unlike a call or a state, a copy does not close a
// full room.
void RoomServer::OnCopy(Session& s, net::Copy&& m) {
  Seated& seat = *s.seat();
  Room& room = *seat.room;
  const net::CopyRecord& c = m.copy;
  if (c.owner != seat.number) return DropSession(s, "made a copy for peer " + std::to_string(c.owner));
  // A peer's ids are a block given by its number, without the block's first. If kNetIdsPerPeer
  // were 1000, peer 3 could use 3001 to 3999, while 3000 and 4001 would be refused.
  if (c.id / kNetIdsPerPeer != seat.number || c.id % kNetIdsPerPeer == 0)
    return DropSession(s, "made a copy with id " + std::to_string(c.id) + ", which is not among its own");
  if (std::any_of(room.copies.begin(), room.copies.end(), [&](const net::CopyRecord& o) { return o.id == c.id; }))
    return DropSession(s, "made a second copy with id " + std::to_string(c.id));
  if (c.templateName.empty()) return DropSession(s, "made a copy of no template");
  if (!CheckText(s, c.templateName, "template name")) return;
  if (seat.copiesMade >= limits_.maxCopiesPerPeer)
    return DropSession(s, "made more copies than one peer may (" + std::to_string(limits_.maxCopiesPerPeer) + ")",
                       DropKind::Copies);
  if (room.copies.size() >= limits_.maxCopiesPerRoom)
    return DropSession(s, "made more copies than a room keeps (" + std::to_string(limits_.maxCopiesPerRoom) + ")",
                       DropKind::Copies);
  ++seat.copiesMade;
  room.copies.push_back(c);
  SendToOthers(room, &s, m);
  // More copies may leave too little space for another peer's share, which ends the listing.
  UpdateListing(room);
}

// All checks come before Played and before anything is passed on, so a refused call has no effect
// on the room. `from` must be the sender's own number, so receivers can rely on it.
void RoomServer::OnCall(Session& s, net::Call&& call) {
  const Seated& seat = *s.seat();
  if (call.from != seat.number)
    return DropSession(
        s, "sent a call as peer " + std::to_string(call.from) + ", but it is peer " + std::to_string(seat.number));
  if (call.method.empty()) return DropSession(s, "sent a call with no method");
  if (!CheckText(s, call.method, "method name")) return;
  if (call.args.size() > limits_.maxArgs)
    return DropSession(s, "sent a call with " + std::to_string(call.args.size()) + " arguments; the limit is " +
                              std::to_string(limits_.maxArgs));
  for (const RpcArg& a : call.args)
    if (const auto* text = std::get_if<std::string>(&a); text && !CheckText(s, *text, "text argument")) return;
  Room& room = *seat.room;
  Played(room);
  if (call.target == RpcTarget::Server) {
    // Without a referee the call is ignored, and the sender keeps its connection.
    if (room.referee) room.referee->OnCall(seat.number, call, now_);
    return;
  }
  // The sender is left out and gets no echo. What remains below is a call for the host; while the
  // host is away no member has its number and the call reaches no one.
  if (call.target == RpcTarget::All) return SendToOthers(room, &s, call);
  // A call to the host from the host itself ran there already, or is lost with
  // the host change it crossed: a game runs no call that comes back as its own.
  if (room.host != seat.number)
    for (const Member& m : room.members)
      if (m.info.number == room.host) Send(*m.session, call);
}

void RoomServer::OnState(Session& s, net::State&& state) {
  const Seated& seat = *s.seat();
  if (state.from != seat.number)
    return DropSession(
        s, "sent a state as peer " + std::to_string(state.from) + ", but it is peer " + std::to_string(seat.number));
  if (state.state.size() > RoomLimits::kMaxObservedState)
    return DropSession(s, "sent a state of " + std::to_string(state.state.size()) + " bytes; the limit is " +
                              std::to_string(RoomLimits::kMaxObservedState));
  Played(*seat.room);
  // States are passed on and not stored, so a peer that joins or returns sees an object's state
  // only when its owner sends the next one.
  SendToOthers(*seat.room, &s, state, net::kStateChannel);
}

// False means that the session has been dropped, so the caller has to return without touching it.
// A length equal to maxText is allowed.
bool RoomServer::CheckText(Session& s, const std::string& text, const char* what) {
  if (text.size() <= limits_.maxText) return true;
  DropSession(s, "sent a " + std::string(what) + " of " + std::to_string(text.size()) + " bytes; the limit is " +
                     std::to_string(limits_.maxText));
  return false;
}

// `reason` is put after "the game", so it starts with a verb: "named no application" becomes "the
// game named no application." The kind is an index into stats_.drops and must be below Count. The
// id is copied because Forget erases the session.
void RoomServer::DropSession(Session& s, const std::string& reason, DropKind kind) {
  const SessionId id = s.id;
  ++stats_.drops[static_cast<std::size_t>(kind)];
  Log(LogLevel::Warn, LogLine("drop").Add("peer", id).Add("kind", DropKindName(kind)).Add("reason", reason));
  MoveTo(s, Closed{});  // its room-mates hear it has left before it hears why
  transport_.Drop(id, "The server closed the connection: the game " + reason + ".");
  Forget(s);
}

void RoomServer::Send(const Session& to, const net::Message& m) {
  transport_.Send(to.id, net::kReliableChannel, net::Encode(m));
}

// Encodes once for all receivers. With a null `except` all members get the message. Absent peers
// get nothing and are brought up to date by SendRoom on their return.
void RoomServer::SendToOthers(const Room& room, const Session* except, const net::Message& m, uint8_t channel) {
  const net::Bytes bytes = net::Encode(m);
  for (const Member& member : room.members)
    if (member.session != except) transport_.Send(member.session->id, channel, bytes);
}

}  // namespace qf::server
