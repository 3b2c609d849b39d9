#include "platform/room_hub/room_hub.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/room_wire/wire_room_client.h"
#include "server/room_directory.h"

namespace qf {

namespace hub_detail {

class HubClient;

// The server and the wires between it and the clients.
struct HubState final : server::Transport {
  explicit HubState(const server::ServerLimits& limits)
      : server(std::make_unique<server::RoomServer>(limits, *this, directory)) {}

  void Send(server::SessionId to, uint8_t channel, const net::Bytes& message) override;
  void Drop(server::SessionId who, const std::string& reason) override;
  void Log(server::LogLevel, const server::LogLine& line) override {
    if (log) log(line.str());
  }

  // Every call into the server: it runs on the server's clock, and what it
  // sends leaves at the clock of the client it answers.
  template <class F>
  void Act(double clientNow, F&& call) {
    serverNow = std::max(serverNow, clientNow);
    sentAt = clientNow;
    call(*server, serverNow);
  }

  double delay = 0;
  double serverNow = 0;
  double sentAt = 0;
  std::function<void(const std::string&)> log;
  server::MemoryRoomDirectory directory;
  std::unique_ptr<server::RoomServer> server;  // gone once the hub closes
  std::vector<HubClient*> clients;
  std::map<server::SessionId, HubClient*> sessions;  // the open ones
  server::SessionId nextSession = 1;
};

class HubClient final : public WireRoomClient {
 public:
  explicit HubClient(std::shared_ptr<HubState> hub) : hub_(std::move(hub)) { hub_->clients.push_back(this); }

  ~HubClient() override {
    CloseSession();
    std::erase(hub_->clients, this);
  }

  bool ConnectUsingSettings(const RoomSettings& s) override {
    if (!hub_->server || !BeginConnect(s)) return false;
    const server::SessionId id = hub_->nextSession++;
    session_ = id;
    hub_->sessions[id] = this;
    hub_->Act(now_, [&](server::RoomServer& r, double now) { r.OnConnect(id, "in-process", "in-process", now); });
    SayHello();
    return true;
  }

  void Disconnect() override {
    if (!Connecting() && !IsConnected()) return;
    CloseSession();
    ResetView();
    inbox_.clear();  // what was on the way belonged to the session that ends here
    inbox_.push_back({.due = now_, .notice = "disconnected by the client"});
  }

  void Poll(double nowSeconds) override {
    if (polling_) return;
    polling_ = true;
    now_ = std::max(now_, nowSeconds);
    if (hub_->server) hub_->Act(now_, [](server::RoomServer& r, double now) { r.Tick(now); });
    // Strictly in the order the server sent them: a message that is not due yet
    // holds back the ones behind it, as one ordered connection would.
    while (!inbox_.empty() && inbox_.front().due <= now_) {
      const Arrival a = std::move(inbox_.front());
      inbox_.pop_front();
      Hand(a);
    }
    polling_ = false;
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
          a.bytes = bytes;
          return;
        }
    inbox_.push_back({.due = due, .bytes = bytes, .state = key});
  }

  // The server dropped this session; its last word is on the way.
  void Dropped(const net::Bytes& refusal, double due) {
    session_.reset();
    inbox_.push_back({.due = due, .bytes = refusal});
  }

  // The hub is going away: like a lost connection.
  void HubClosed() {
    session_.reset();
    if (!Connecting() && !IsConnected()) return;
    inbox_.clear();
    inbox_.push_back({.due = now_, .notice = "the room hub closed", .resetView = true});
  }

 private:
  using StateKey = std::pair<NetId, int>;  // object, sender

  struct Arrival {
    double due = 0;
    net::Bytes bytes{};                   // a message from the server
    std::optional<StateKey> state{};      // when the message is an observed state
    std::optional<std::string> notice{};  // instead: the session ended here, for this reason
    bool resetView = false;               // with a notice: the view still shows the session
  };

  static std::optional<StateKey> KeyOf(const net::Bytes& bytes) {
    const net::Decoded d = net::Decode(bytes);
    const auto* s = d.message ? std::get_if<net::State>(&*d.message) : nullptr;
    if (!s) return std::nullopt;
    return StateKey{s->object, s->from};
  }

  void Send(const net::Message& m, uint8_t /*channel*/) override {
    if (!session_ || !hub_->server) return;
    const server::SessionId id = *session_;
    const net::Bytes bytes = net::Encode(m);
    hub_->Act(now_, [&](server::RoomServer& r, double now) { r.OnReceive(id, bytes.data(), bytes.size(), now); });
  }

  void Lost(const std::string& reason) override {
    CloseSession();
    inbox_.clear();
    Disconnected(reason);
  }

  // The hub is one server: it has no other to send a game to.
  std::string CurrentServer() const override { return {}; }
  void Reconnect(const std::string& server) override { Lost("the hub has no server " + server); }

  void Hand(const Arrival& a) {
    if (a.notice) return Disconnected(*a.notice, a.resetView);
    const net::Decoded d = net::Decode(a.bytes);
    if (d.message) return Deliver(*d.message);
    Lost("the server sent a message this game cannot read");
  }

  // A leave for the others, as a closed connection is.
  void CloseSession() {
    if (!session_) return;
    const server::SessionId id = *session_;
    session_.reset();
    hub_->sessions.erase(id);
    if (hub_->server) hub_->Act(now_, [&](server::RoomServer& r, double) { r.OnDisconnect(id); });
  }

  std::shared_ptr<HubState> hub_;
  std::optional<server::SessionId> session_;
  double now_ = 0;
  bool polling_ = false;
  std::deque<Arrival> inbox_;
};

void HubState::Send(server::SessionId to, uint8_t channel, const net::Bytes& message) {
  if (auto it = sessions.find(to); it != sessions.end()) it->second->Take(channel, message, sentAt + delay);
}

void HubState::Drop(server::SessionId who, const std::string& reason) {
  auto it = sessions.find(who);
  if (it == sessions.end()) return;
  HubClient* client = it->second;
  sessions.erase(it);
  client->Dropped(net::Encode(net::Refused{reason}), sentAt + delay);
}

}  // namespace hub_detail

RoomHub::RoomHub(server::ServerLimits limits) : state_(std::make_shared<hub_detail::HubState>(limits)) {}

RoomHub::~RoomHub() {
  for (hub_detail::HubClient* c : state_->clients) c->HubClosed();
  state_->sessions.clear();
  state_->server.reset();
}

std::unique_ptr<RoomService> RoomHub::NewClient() { return std::make_unique<hub_detail::HubClient>(state_); }

void RoomHub::SetDelay(double seconds) { state_->delay = std::max(0.0, seconds); }

void RoomHub::SetRoomLimit(int rooms) {
  server::ServerLimits limits = state_->server->limits();
  limits.maxRooms = rooms > 0 ? rooms : std::numeric_limits<int>::max();
  state_->server->SetLimits(limits);
}

void RoomHub::SetLog(std::function<void(const std::string&)> log) { state_->log = std::move(log); }

const server::RoomServer& RoomHub::server() const { return *state_->server; }

}  // namespace qf
