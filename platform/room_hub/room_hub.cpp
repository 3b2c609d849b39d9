#include "platform/room_hub/room_hub.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <list>
#include <utility>

#include "platform/room_client.h"

namespace qf {

namespace hub_detail {

class HubClient;

struct Member {
  HubClient* client;
  PeerInfo info;
};

struct Room {
  std::string app;  // appId and appVersion: peers of different builds never meet
  RoomOptions options;
  int nextNumber = 1;
  int host = 0;
  std::vector<Member> members;      // ascending number, as numbers count up in join order
  std::vector<NetworkCopy> copies;  // in creation order, for peers that join later
};

struct HubState {
  double delay = 0;
  int roomLimit = 0;
  bool closed = false;
  std::vector<HubClient*> clients;
  std::list<Room> rooms;  // a list, so members can keep a pointer to their room
};

namespace {

struct Message {
  enum class Kind {
    Connected,
    Disconnected,
    JoinFailed,
    CreateFailed,
    Joined,
    PeerEntered,
    PeerLeft,
    HostChanged,
    Copy,
    CopyRemoved,
    Call,
    State,
  };
  Kind kind;
  double due = 0;
  // Joined
  bool created = false;
  int local = 0;
  int host = 0;
  std::vector<PeerInfo> peers{};
  // JoinFailed, CreateFailed, Disconnected
  int16_t code = 0;
  std::string text{};
  bool resetDone = false;  // Disconnected by the client: its view was reset then
  // PeerEntered, PeerLeft, HostChanged
  PeerInfo peer{};
  // Copy, CopyRemoved, Call, State
  NetworkCopy copy{};
  NetId object = 0;
  RpcArgs args{};
  std::vector<uint8_t> state{};
  int from = 0;
};

int Capacity(const RoomOptions& o) { return o.maxPlayers == 0 ? RoomLimits::kMaxPlayers : o.maxPlayers; }

}  // namespace

class HubClient final : public RoomClient {
 public:
  explicit HubClient(std::shared_ptr<HubState> hub) : hub_(std::move(hub)) { hub_->clients.push_back(this); }

  ~HubClient() override {
    LeaveRoom();
    std::erase(hub_->clients, this);
  }

  bool ConnectUsingSettings(const RoomSettings& s) override {
    if (hub_->closed || Connecting() || IsConnected() || s.server.empty() || s.appId.empty()) return false;
    StartConnecting();
    seat_ = Seat{true, s.appId + '\n' + s.appVersion, Nickname(), nullptr, 0};
    Send(*this, {.kind = Message::Kind::Connected});
    return true;
  }

  bool JoinRandomRoom() override {
    if (!CanRequestRoom() || !seat_.connected) return false;
    StartRequest();
    for (Room& room : hub_->rooms) {
      if (room.app == seat_.app && room.options.isOpen && room.options.isVisible &&
          static_cast<int>(room.members.size()) < Capacity(room.options) && room.nextNumber <= kMaxPeerNumber) {
        Admit(room, false);
        return true;
      }
    }
    Send(*this,
         {.kind = Message::Kind::JoinFailed, .code = room_error::kNoRoomFound, .text = "no open room with space"});
    return true;
  }

  bool CreateRoom(const RoomOptions& options) override {
    if (!CanRequestRoom() || !seat_.connected) return false;
    if (options.maxPlayers < 0 || options.maxPlayers > RoomLimits::kMaxPlayers) return false;
    StartRequest();
    if (hub_->roomLimit > 0 && static_cast<int>(hub_->rooms.size()) >= hub_->roomLimit) {
      Send(*this,
           {.kind = Message::Kind::CreateFailed, .code = room_error::kRoomLimitReached, .text = "too many rooms"});
      return true;
    }
    Room& room = hub_->rooms.emplace_back();
    room.app = seat_.app;
    room.options = options;
    Admit(room, true);
    return true;
  }

  void Disconnect() override {
    if (!Connecting() && !IsConnected()) return;
    LeaveRoom();
    seat_ = {};
    ResetView();
    inbox_.clear();  // what was on the way belonged to the session that ends here
    inbox_.push_back(
        {.kind = Message::Kind::Disconnected, .due = now_, .text = "disconnected by the client", .resetDone = true});
  }

  NetId Instantiate(const std::string& templateName, Vec3 position, Quat rotation) override {
    if (!seat_.room) return 0;
    const std::optional<NetworkCopy> copy = NewCopy(templateName, position, rotation);
    if (!copy) return 0;
    seat_.room->copies.push_back(*copy);
    // The others first: a call made from inside the local OnNetworkCopy must reach them after it.
    for (const Member& m : seat_.room->members)
      if (m.client != this) Send(*m.client, {.kind = Message::Kind::Copy, .copy = *copy});
    if (objects()) objects()->OnNetworkCopy(*copy);
    return copy->id;
  }

  bool Rpc(NetId object, const std::string& method, RpcTarget target, RpcArgs args) override {
    if (!InRoom() || !seat_.room || !FitsRoomLimits(method, args)) return false;
    Room& room = *seat_.room;
    const int from = seat_.number;
    bool runHere = target == RpcTarget::All || room.host == from;
    for (const Member& m : room.members) {
      if (m.client == this) continue;
      if (target == RpcTarget::All || m.info.number == room.host)
        Send(*m.client, {.kind = Message::Kind::Call, .text = method, .object = object, .args = args, .from = from});
    }
    if (runHere && objects()) objects()->OnRpc(object, method, args, from);
    return true;
  }

  bool SendObservedState(NetId object, std::vector<uint8_t> state) override {
    if (!InRoom() || !seat_.room || state.size() > RoomLimits::kMaxObservedState) return false;
    for (const Member& m : seat_.room->members)
      if (m.client != this) m.client->TakeState(object, state, seat_.number, now_ + hub_->delay);
    return true;
  }

  void Poll(double nowSeconds) override {
    if (polling_) return;
    polling_ = true;
    now_ = std::max(now_, nowSeconds);
    // Strictly in the order the hub sent them: a message that is not due yet
    // holds back the ones behind it, as one ordered connection would.
    while (!inbox_.empty() && inbox_.front().due <= now_) {
      Message m = std::move(inbox_.front());
      inbox_.pop_front();
      Deliver(m);
    }
    polling_ = false;
  }

  // The hub is going away: like a lost connection.
  void HubClosed() {
    seat_ = {};
    if (!Connecting() && !IsConnected()) return;
    inbox_.clear();
    inbox_.push_back({.kind = Message::Kind::Disconnected, .due = now_, .text = "the room hub closed"});
  }

 private:
  // The hub's side of this client: what the server knows of it.
  struct Seat {
    bool connected = false;
    std::string app;
    std::string nickname;  // as presented when connecting
    Room* room = nullptr;
    int number = 0;
  };

  // Messages caused by this client carry its clock.
  void Send(HubClient& to, Message m) {
    m.due = now_ + hub_->delay;
    to.inbox_.push_back(std::move(m));
  }

  // Latest wins: a newer state of the same object from the same peer replaces
  // one still on the way, in its place in line. Sent again at the back, states
  // sent more often than the delay would never arrive.
  void TakeState(NetId object, const std::vector<uint8_t>& state, int from, double due) {
    for (Message& m : inbox_) {
      if (m.kind == Message::Kind::State && m.object == object && m.from == from) {
        m.state = state;
        return;
      }
    }
    inbox_.push_back({.kind = Message::Kind::State, .due = due, .object = object, .state = state, .from = from});
  }

  void Admit(Room& room, bool created) {
    const PeerInfo me{room.nextNumber++, seat_.nickname};
    if (room.host == 0) room.host = me.number;
    for (const Member& m : room.members) Send(*m.client, {.kind = Message::Kind::PeerEntered, .peer = me});
    room.members.push_back({this, me});
    seat_.room = &room;
    seat_.number = me.number;
    Message joined{.kind = Message::Kind::Joined, .created = created, .local = me.number, .host = room.host};
    for (const Member& m : room.members) joined.peers.push_back(m.info);
    Send(*this, std::move(joined));
    for (const NetworkCopy& c : room.copies) Send(*this, {.kind = Message::Kind::Copy, .copy = c});
  }

  void LeaveRoom() {
    Room* room = seat_.room;
    if (!room) return;
    seat_.room = nullptr;
    const PeerInfo me{seat_.number, seat_.nickname};
    seat_.number = 0;
    std::erase_if(room->members, [this](const Member& m) { return m.client == this; });
    if (room->members.empty()) {
      hub_->rooms.remove_if([room](const Room& r) { return &r == room; });
      return;
    }
    if (!room->options.keepOnLeave) {
      for (const NetworkCopy& c : room->copies) {
        if (c.owner != me.number) continue;
        for (const Member& m : room->members) Send(*m.client, {.kind = Message::Kind::CopyRemoved, .object = c.id});
      }
      std::erase_if(room->copies, [&](const NetworkCopy& c) { return c.owner == me.number; });
    }
    for (const Member& m : room->members) Send(*m.client, {.kind = Message::Kind::PeerLeft, .peer = me});
    if (room->host == me.number) {
      const Member& next = room->members.front();  // the lowest number left
      room->host = next.info.number;
      for (const Member& m : room->members) Send(*m.client, {.kind = Message::Kind::HostChanged, .peer = next.info});
    }
  }

  void Deliver(const Message& m) {
    using K = Message::Kind;
    RoomObjects* o = objects();
    switch (m.kind) {
      case K::Connected:
        return Connected();
      case K::Disconnected:
        return Disconnected(m.text, !m.resetDone);
      case K::JoinFailed:
        return JoinFailed(m.code, m.text);
      case K::CreateFailed:
        return CreateFailed(m.code, m.text);
      case K::Joined:
        return Joined(m.created, m.local, m.host, m.peers);
      case K::PeerEntered:
        return PeerEntered(m.peer);
      case K::PeerLeft:
        return PeerLeft(m.peer);
      case K::HostChanged:
        return HostChanged(m.peer);
      case K::Copy:
        if (o) o->OnNetworkCopy(m.copy);
        break;
      case K::CopyRemoved:
        if (o) o->OnNetworkCopyRemoved(m.object);
        break;
      case K::Call:
        if (o) o->OnRpc(m.object, m.text, m.args, m.from);
        break;
      case K::State:
        if (o) o->OnObservedState(m.object, m.state, m.from);
        break;
    }
  }

  std::shared_ptr<HubState> hub_;
  Seat seat_;

  double now_ = 0;
  bool polling_ = false;
  std::deque<Message> inbox_;
};

}  // namespace hub_detail

RoomHub::RoomHub() : state_(std::make_shared<hub_detail::HubState>()) {}

RoomHub::~RoomHub() {
  state_->closed = true;
  for (hub_detail::HubClient* c : state_->clients) c->HubClosed();
  state_->rooms.clear();
}

std::unique_ptr<RoomService> RoomHub::NewClient() { return std::make_unique<hub_detail::HubClient>(state_); }

void RoomHub::SetDelay(double seconds) { state_->delay = std::max(0.0, seconds); }

void RoomHub::SetRoomLimit(int rooms) { state_->roomLimit = std::max(0, rooms); }

}  // namespace qf
