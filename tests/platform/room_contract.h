#pragma once
// What every room service must do, written against qf::RoomService and a test
// bed that makes its peers and moves time on. Each service instantiates the
// RoomContract suite with a bed of its own:
//
//   INSTANTIATE_TEST_SUITE_P(Mine, RoomContract,
//       ::testing::Values(RoomBedParam{"Loopback", [] { return std::make_unique<MyBed>(); }}),
//       RoomBedName);
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/room.h"

struct RoomTestBed {
  virtual ~RoomTestBed() = default;
  // Settings that reach this bed's service.
  virtual qf::RoomSettings Settings() const = 0;
  // A new peer, not yet connected. The bed polls it while it lives.
  virtual std::unique_ptr<qf::RoomService> NewPeer() = 0;
  // Polls every live peer, advancing its clock, until `done` holds or `seconds`
  // of bed time passed; returns done().
  virtual bool PumpUntil(const std::function<bool()>& done, double seconds) = 0;
};

// A bed that keeps track of its peers and polls them in rounds, in the order
// they were made. It runs on a clock of its own; a bed over a real network
// overrides Advance to wait and return the real time.
class PolledRoomBed : public RoomTestBed {
 public:
  explicit PolledRoomBed(double step) : step_(step) {}

  std::unique_ptr<qf::RoomService> NewPeer() final {
    auto inner = MakeClient();
    live_->push_back(inner.get());
    return std::make_unique<Tracked>(std::move(inner), live_);
  }

  bool PumpUntil(const std::function<bool()>& done, double seconds) override {
    for (double waited = 0; !done(); waited += step_) {
      if (waited >= seconds) return false;
      const double now = Advance(step_);
      const auto round = *live_;  // a peer may be destroyed by another's notification
      for (qf::RoomService* p : round)
        if (std::find(live_->begin(), live_->end(), p) != live_->end()) p->Poll(now);
    }
    return true;
  }

 protected:
  virtual std::unique_ptr<qf::RoomService> MakeClient() = 0;
  virtual double Advance(double step) { return now_ += step; }

 private:
  using Live = std::vector<qf::RoomService*>;

  // Forwards everything and leaves the bed's list when it goes.
  class Tracked final : public qf::RoomService {
   public:
    Tracked(std::unique_ptr<qf::RoomService> inner, std::shared_ptr<Live> live)
        : inner_(std::move(inner)), live_(std::move(live)) {}
    ~Tracked() override { std::erase(*live_, inner_.get()); }
    bool IsConnected() const override { return inner_->IsConnected(); }
    bool ConnectUsingSettings(const qf::RoomSettings& s) override { return inner_->ConnectUsingSettings(s); }
    bool JoinRandomRoom(int maxPlayers) override { return inner_->JoinRandomRoom(maxPlayers); }
    bool CreateRoom(const qf::RoomOptions& o) override { return inner_->CreateRoom(o); }
    void Disconnect() override { inner_->Disconnect(); }
    bool InRoom() const override { return inner_->InRoom(); }
    int PlayerCount() const override { return inner_->PlayerCount(); }
    std::vector<qf::PeerInfo> Peers() const override { return inner_->Peers(); }
    std::optional<qf::PeerInfo> PeerByNumber(int n) const override { return inner_->PeerByNumber(n); }
    int HostNumber() const override { return inner_->HostNumber(); }
    bool IsReconnecting() const override { return inner_->IsReconnecting(); }
    bool IsPeerAway(int n) const override { return inner_->IsPeerAway(n); }
    int LocalNumber() const override { return inner_->LocalNumber(); }
    bool IsHost() const override { return inner_->IsHost(); }
    const std::string& Nickname() const override { return inner_->Nickname(); }
    void SetNickname(std::string n) override { inner_->SetNickname(std::move(n)); }
    qf::NetId Instantiate(const std::string& t, qf::Vec3 p, qf::Quat r) override {
      return inner_->Instantiate(t, p, r);
    }
    bool Rpc(qf::NetId o, const std::string& m, qf::RpcTarget t, qf::RpcArgs a) override {
      return inner_->Rpc(o, m, t, std::move(a));
    }
    bool SendObservedState(qf::NetId o, std::vector<uint8_t> s) override {
      return inner_->SendObservedState(o, std::move(s));
    }
    void AddListener(qf::RoomListener* l) override { inner_->AddListener(l); }
    void RemoveListener(qf::RoomListener* l) override { inner_->RemoveListener(l); }
    void SetObjects(qf::RoomObjects* o) override { inner_->SetObjects(o); }
    void Poll(double now) override { inner_->Poll(now); }

   private:
    std::unique_ptr<qf::RoomService> inner_;
    std::shared_ptr<Live> live_;
  };

  double step_;
  double now_ = 0;
  std::shared_ptr<Live> live_ = std::make_shared<Live>();
};

struct RoomBedParam {
  std::string name;
  std::function<std::unique_ptr<RoomTestBed>()> make;
};
inline void PrintTo(const RoomBedParam& p, std::ostream* os) { *os << p.name; }
inline std::string RoomBedName(const ::testing::TestParamInfo<RoomBedParam>& info) { return info.param.name; }

// Writes down every notification and call one peer gets, as short lines, and
// checks that the service's view already shows each change when it is told.
class RoomRecorder : public qf::RoomListener, public qf::RoomObjects {
 public:
  explicit RoomRecorder(qf::RoomService& service, bool asObjects = true) : service_(service), asObjects_(asObjects) {
    service_.AddListener(this);
    if (asObjects_) service_.SetObjects(this);
  }
  ~RoomRecorder() override {
    service_.RemoveListener(this);
    if (asObjects_) service_.SetObjects(nullptr);
  }
  RoomRecorder(const RoomRecorder&) = delete;
  RoomRecorder& operator=(const RoomRecorder&) = delete;

  std::vector<std::string> log;
  std::vector<qf::NetworkCopy> copies;
  std::function<void(const std::string&)> after;  // runs inside the notification, after it is written down

  // Everything since the last Take.
  std::vector<std::string> Take() { return std::exchange(log, {}); }

  void OnConnectedToMaster() override {
    EXPECT_TRUE(service_.IsConnected());
    Add("connected");
  }
  void OnDisconnected(const std::string&) override {
    EXPECT_FALSE(service_.IsConnected());
    EXPECT_FALSE(service_.InRoom());
    Add("disconnected");
  }
  void OnJoinRandomFailed(int16_t code, const std::string&) override {
    EXPECT_FALSE(service_.InRoom());
    Add("join failed " + std::to_string(code));
  }
  void OnCreatedRoom() override { Add("created"); }
  void OnJoinedRoom() override {
    EXPECT_TRUE(service_.InRoom());
    Add("joined " + std::to_string(service_.LocalNumber()) + " host " + std::to_string(service_.HostNumber()) +
        " count " + std::to_string(service_.PlayerCount()));
  }
  void OnCreateRoomFailed(int16_t code, const std::string&) override {
    EXPECT_FALSE(service_.InRoom());
    Add("create failed " + std::to_string(code));
  }
  void OnPeerEntered(const qf::PeerInfo& p) override {
    EXPECT_EQ(service_.PeerByNumber(p.number), p);
    Add("entered " + Peer(p));
  }
  void OnPeerLeft(const qf::PeerInfo& p) override {
    EXPECT_EQ(service_.PeerByNumber(p.number), std::nullopt);
    Add("left " + Peer(p));
  }
  void OnHostChanged(const qf::PeerInfo& p) override {
    EXPECT_EQ(service_.HostNumber(), p.number);
    Add("host " + Peer(p));
  }
  void OnReconnecting() override {
    EXPECT_TRUE(service_.IsReconnecting());
    EXPECT_TRUE(service_.InRoom());
    Add("reconnecting");
  }
  void OnReconnected() override {
    EXPECT_FALSE(service_.IsReconnecting());
    Add("reconnected " + std::to_string(service_.LocalNumber()) + " count " + std::to_string(service_.PlayerCount()));
  }
  void OnPeerAway(const qf::PeerInfo& p) override {
    EXPECT_TRUE(service_.IsPeerAway(p.number));
    EXPECT_EQ(service_.PeerByNumber(p.number), p);
    Add("away " + Peer(p));
  }
  void OnPeerBack(const qf::PeerInfo& p) override {
    EXPECT_FALSE(service_.IsPeerAway(p.number));
    Add("back " + Peer(p));
  }

  void OnNetworkCopy(const qf::NetworkCopy& c) override {
    copies.push_back(c);
    Add("copy " + c.templateName + " " + std::to_string(c.id) + " by " + std::to_string(c.owner));
  }
  void OnNetworkCopyRemoved(qf::NetId id) override { Add("removed " + std::to_string(id)); }
  void OnRpc(qf::NetId id, const std::string& method, const qf::RpcArgs& args, int from) override {
    Add(CallLine(id, method, args, from));
  }
  void OnObservedState(qf::NetId id, const std::vector<uint8_t>& state, int from) override {
    std::string bytes;
    for (uint8_t b : state) bytes += (bytes.empty() ? "" : ",") + std::to_string(b);
    Add("state " + std::to_string(id) + " " + bytes + " from " + std::to_string(from));
  }

  // The line OnRpc writes, for building expectations.
  static std::string CallLine(qf::NetId id, const std::string& method, const qf::RpcArgs& args, int from) {
    std::string text = "rpc " + std::to_string(id) + " " + method + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (i) text += ",";
      if (const auto* n = std::get_if<int32_t>(&args[i]))
        text += std::to_string(*n);
      else
        text += "\"" + std::get<std::string>(args[i]) + "\"";
    }
    return text + ") from " + std::to_string(from);
  }

 private:
  static std::string Peer(const qf::PeerInfo& p) { return std::to_string(p.number) + " " + p.nickname; }
  void Add(std::string line) {
    log.push_back(line);
    if (after) after(line);
  }

  qf::RoomService& service_;
  bool asObjects_;
};

class RoomContract : public ::testing::TestWithParam<RoomBedParam> {
 protected:
  using Log = std::vector<std::string>;
  static constexpr double kPatience = 5.0;  // bed seconds before a wait counts as failed
  static constexpr double kQuiet = 0.3;     // bed seconds to let anything stray arrive
  static constexpr qf::NetId kBoard = 7;    // a scene object's fixed id
  static constexpr qf::NetId kFence = 9;

  struct Peer {
    explicit Peer(std::unique_ptr<qf::RoomService> s) : service(std::move(s)), rec(*service) {}
    qf::RoomService* operator->() const { return service.get(); }
    const Log& log() const { return rec.log; }
    Log Take() { return rec.Take(); }
    std::unique_ptr<qf::RoomService> service;
    RoomRecorder rec;
  };

  void SetUp() override { bed_ = GetParam().make(); }
  void TearDown() override { peers_.clear(); }

  qf::RoomSettings Settings() const { return bed_->Settings(); }

  bool Pump(const std::function<bool()>& done, double seconds = kPatience) { return bed_->PumpUntil(done, seconds); }
  void Quiet() {
    bed_->PumpUntil([] { return false; }, kQuiet);
  }

  Peer& NewPeer(const std::string& nickname) {
    auto& p = *peers_.emplace_back(std::make_unique<Peer>(bed_->NewPeer()));
    p->SetNickname(nickname);
    return p;
  }
  // Destroys a peer, the way a closed game would.
  void Drop(Peer& p) {
    std::erase_if(peers_, [&](const std::unique_ptr<Peer>& q) { return q.get() == &p; });
  }
  void DropAll() { peers_.clear(); }

  Peer& Connected(const std::string& nickname, const qf::RoomSettings* settings = nullptr) {
    Peer& p = NewPeer(nickname);
    EXPECT_TRUE(p->ConnectUsingSettings(settings ? *settings : Settings()));
    EXPECT_TRUE(Pump([&] { return p->IsConnected(); })) << nickname << " never connected";
    return p;
  }
  Peer& Hosting(const std::string& nickname, const qf::RoomOptions& options = {},
                const qf::RoomSettings* settings = nullptr) {
    Peer& p = Connected(nickname, settings);
    EXPECT_TRUE(p->CreateRoom(options));
    EXPECT_TRUE(Pump([&] { return p->InRoom(); })) << nickname << " never made a room";
    return p;
  }
  Peer& Joined(const std::string& nickname, int maxPlayers = 0) {
    Peer& p = Connected(nickname);
    EXPECT_TRUE(p->JoinRandomRoom(maxPlayers));
    EXPECT_TRUE(Pump([&] { return p->InRoom(); })) << nickname << " never joined";
    return p;
  }
  // Pumps until every peer in the list sees `count` players.
  void WaitForCount(std::initializer_list<Peer*> peers, int count) {
    EXPECT_TRUE(Pump([&] {
      return std::all_of(peers.begin(), peers.end(), [&](Peer* p) { return (*p)->PlayerCount() == count; });
    })) << "not everyone saw "
        << count << " players";
  }
  // A call to all from `from`, awaited on `to`: as calls of one sender keep
  // their order, whatever `from` sent before has arrived too. Leaves no trace
  // in the logs.
  void Fence(Peer& from, std::initializer_list<Peer*> to) {
    const std::string line = RoomRecorder::CallLine(kFence, "fence", {}, from->LocalNumber());
    ASSERT_TRUE(from->Rpc(kFence, "fence", qf::RpcTarget::All, {}));
    EXPECT_TRUE(Pump([&] {
      return std::all_of(to.begin(), to.end(),
                         [&](Peer* p) { return std::find(p->log().begin(), p->log().end(), line) != p->log().end(); });
    })) << "the fence never arrived";
    for (auto& p : peers_) std::erase(p->rec.log, line);
  }

  std::unique_ptr<RoomTestBed> bed_;
  std::vector<std::unique_ptr<Peer>> peers_;  // after bed_: the peers go first
};
