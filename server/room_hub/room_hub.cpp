#include "server/room_hub/room_hub.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "server/room_directory.h"

namespace qf {

namespace hub_detail {

class HubLink;

// The server and the wires between it and the links.
struct HubState final : server::Transport {
  explicit HubState(const server::ServerLimits& limits)
      : server(std::make_unique<server::RoomServer>(limits, *this, directory)) {}

  void Send(server::SessionId to, uint8_t channel, const net::Bytes& message) override;
  void Drop(server::SessionId who, const std::string& reason) override;
  void Log(server::LogLevel, const server::LogLine& line) override {
    if (log) log(line.str());
  }

  // Every call into the server: it runs on the server's clock, and what it
  // sends leaves at the clock of the link it answers.
  template <class F>
  void Act(double linkNow, F&& call) {
    serverNow = std::max(serverNow, linkNow);
    sentAt = linkNow;
    call(*server, serverNow);
  }

  double delay = 0;
  double serverNow = 0;
  double sentAt = 0;
  std::function<void(const std::string&)> log;
  server::MemoryRoomDirectory directory;
  std::unique_ptr<server::RoomServer> server;  // gone once the hub closes
  std::vector<HubLink*> links;
  std::map<server::SessionId, HubLink*> sessions;  // the open ones
  server::SessionId nextSession = 1;
};

class HubLink final : public net::RoomLink {
 public:
  explicit HubLink(std::shared_ptr<HubState> hub) : hub_(std::move(hub)) { hub_->links.push_back(this); }

  ~HubLink() override {
    Close();
    std::erase(hub_->links, this);
  }

  bool Open(const std::string& /*address*/, double now) override {
    now_ = std::max(now_, now);
    if (!hub_->server) return false;
    const server::SessionId id = hub_->nextSession++;
    session_ = id;
    hub_->sessions[id] = this;
    hub_->Act(now_,
              [&](server::RoomServer& r, double serverNow) { r.OnConnect(id, "in-process", "in-process", serverNow); });
    return true;
  }

  void Send(uint8_t /*channel*/, const net::Bytes& bytes) override {
    if (!session_ || !hub_->server) return;
    const server::SessionId id = *session_;
    hub_->Act(now_,
              [&](server::RoomServer& r, double serverNow) { r.OnReceive(id, bytes.data(), bytes.size(), serverNow); });
  }

  // A leave for the others, as a closed connection is; what was on the way is dropped.
  void Close() override {
    inbox_.clear();
    if (!session_) return;
    const server::SessionId id = *session_;
    session_.reset();
    hub_->sessions.erase(id);
    if (hub_->server) hub_->Act(now_, [&](server::RoomServer& r, double) { r.OnDisconnect(id); });
  }

  std::vector<net::LinkEvent> Poll(double now) override {
    now_ = std::max(now_, now);
    if (hub_->server) hub_->Act(now_, [](server::RoomServer& r, double serverNow) { r.Tick(serverNow); });
    // Strictly in the order the server sent them: a message that is not due yet
    // holds back the ones behind it, as one ordered connection would.
    std::vector<net::LinkEvent> events;
    while (!inbox_.empty() && inbox_.front().due <= now_) {
      events.push_back(std::move(inbox_.front().event));
      inbox_.pop_front();
    }
    return events;
  }

  // From the server, to arrive at `due`.
  void Take(uint8_t channel, const net::Bytes& bytes, double due) {
    std::optional<StateKey> key;
    if (channel == net::kStateChannel) key = KeyOf(bytes);
    // Latest wins: a newer state of the same object from the same peer replaces
    // one still on the way, in its place in line. Sent again at the back, states
    // sent more often than the delay would never arrive.
    if (key)
      for (Arrival& a : inbox_)
        if (a.state == key) {
          a.event = net::LinkEvent::Received(channel, bytes);
          return;
        }
    inbox_.push_back({due, net::LinkEvent::Received(channel, bytes), key});
  }

  // The server dropped this session; its last word is on the way.
  void Dropped(const net::Bytes& refusal, double due) {
    session_.reset();
    inbox_.push_back({due, net::LinkEvent::Received(net::kReliableChannel, refusal)});
    inbox_.push_back({due, net::LinkEvent::Closed()});
  }

  void Sever(bool serverNotices) {
    inbox_.clear();
    inbox_.push_back({now_, net::LinkEvent::Closed()});
    if (!session_) return;
    const server::SessionId id = *std::exchange(session_, std::nullopt);
    hub_->sessions.erase(id);
    if (serverNotices && hub_->server)
      hub_->Act(now_, [&](server::RoomServer& r, double) { r.OnDisconnect(id, /*timedOut=*/true); });
  }

  // The hub is going away: what was on the way is lost with it.
  void HubClosed() {
    if (!session_ && inbox_.empty()) return;
    session_.reset();
    inbox_.clear();
    inbox_.push_back({now_, net::LinkEvent::Closed("the room hub closed")});
  }

 private:
  using StateKey = std::pair<NetId, int>;  // object, sender

  struct Arrival {
    double due = 0;
    net::LinkEvent event;
    std::optional<StateKey> state{};  // when the message is an observed state
  };

  static std::optional<StateKey> KeyOf(const net::Bytes& bytes) {
    const net::Decoded d = net::Decode(bytes);
    const auto* s = d.message ? std::get_if<net::State>(&*d.message) : nullptr;
    if (!s) return std::nullopt;
    return StateKey{s->object, s->from};
  }

  std::shared_ptr<HubState> hub_;
  std::optional<server::SessionId> session_;
  double now_ = 0;
  std::deque<Arrival> inbox_;
};

void HubState::Send(server::SessionId to, uint8_t channel, const net::Bytes& message) {
  if (auto it = sessions.find(to); it != sessions.end()) it->second->Take(channel, message, sentAt + delay);
}

void HubState::Drop(server::SessionId who, const std::string& reason) {
  auto it = sessions.find(who);
  if (it == sessions.end()) return;
  HubLink* link = it->second;
  sessions.erase(it);
  link->Dropped(net::Encode(net::Refused{reason}), sentAt + delay);
}

}  // namespace hub_detail

RoomHub::RoomHub(server::ServerLimits limits) : state_(std::make_shared<hub_detail::HubState>(limits)) {}

RoomHub::~RoomHub() {
  for (hub_detail::HubLink* link : state_->links) link->HubClosed();
  state_->sessions.clear();
  state_->server.reset();
}

std::unique_ptr<net::RoomLink> RoomHub::NewLink() { return std::make_unique<hub_detail::HubLink>(state_); }

void RoomHub::Sever(const net::RoomLink& link, bool serverNotices) {
  for (hub_detail::HubLink* l : state_->links)
    if (l == &link) return l->Sever(serverNotices);
}

void RoomHub::SetDelay(double seconds) { state_->delay = std::max(0.0, seconds); }

void RoomHub::SetRoomLimit(int rooms) {
  server::ServerLimits limits = state_->server->limits();
  limits.maxRooms = rooms > 0 ? rooms : std::numeric_limits<int>::max();
  state_->server->SetLimits(limits);
}

void RoomHub::SetLog(std::function<void(const std::string&)> log) { state_->log = std::move(log); }

const server::RoomServer& RoomHub::server() const { return *state_->server; }

}  // namespace qf
