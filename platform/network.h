#pragma once
// The engine's side of the room service. Networked objects are found by their
// network id; network copies are built from templates registered by name;
// remote calls are dispatched by method name to a handler, with the argument
// count and types checked before it runs; observed state is written on the
// owner and read on the others; and the room's notifications are raised as
// events. Every call sent or run, and every notification, is traced here.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/engine.h"
#include "platform/event.h"
#include "platform/object.h"
#include "platform/room.h"

namespace qf {

class NetworkObjects;

// Who sent the call that is running: the sender's peer number, and whether it
// is this peer's own call run nested in its sending.
struct RpcCall {
  int from = 0;
  bool local = false;
};

// An observed state is a run of 32-bit values, little-endian.
class StateWriter {
 public:
  void Float(float value);
  void Int(std::int32_t value);
  std::vector<std::uint8_t> bytes;
};

class StateReader {
 public:
  explicit StateReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  // None once the bytes run out; a float that is not finite is none too.
  std::optional<float> Float();
  std::optional<std::int32_t> Int();
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::optional<std::uint32_t> Word();
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

// A networked object: the component that gives its object a network identity.
// A template's view sits on the copy's root object.
class NetworkView : public Component {
 public:
  // A scene object takes a fixed id from 1 to kNetIdsPerPeer - 1 and is owned
  // by whichever peer is the room's host. A template's view is made with 0 and
  // takes the copy's id when the copy is built.
  explicit NetworkView(NetId sceneId = 0) : id_(sceneId) {}
  ~NetworkView() override;

  void Awake() override;

  NetId viewId() const { return id_; }
  // The owning peer: the copy's maker, or the host for a scene object; 0 out of a room.
  int owner() const;
  bool IsMine() const;

  // Registers the handler of a remote call. The arguments must match Ts
  // (std::int32_t or std::string) in number and type, or the call is dropped
  // before the handler runs. A handler for the host is run only on the host.
  template <class... Ts, class F>
  void OnRpc(std::string method, RpcTarget target, F handler);
  // As OnRpc, with a gate that says why a call is out of place for the
  // receiver's state (empty when it fits): such a call is dropped and traced.
  template <class... Ts, class G, class F>
  void OnGatedRpc(std::string method, RpcTarget target, G gate, F handler);

  // Sends a call addressed to this object; false when the room refused it.
  bool Rpc(const std::string& method, RpcTarget target, RpcArgs args = {});

  // Observed state: written on the owner from time to time, read on the others.
  // A reader that returns false refused the state and must have changed nothing.
  std::function<void(StateWriter&)> writeState;
  std::function<bool(StateReader&)> readState;

 private:
  friend class NetworkObjects;
  struct Handler {
    RpcTarget target;
    std::function<std::string(const RpcArgs&)> check;  // why the arguments do not fit; empty when they do
    std::function<std::string(const RpcCall&, const RpcArgs&)> gate;  // why it is out of place; may be empty
    std::function<void(const RpcCall&, const RpcArgs&)> run;
  };

  template <class T>
  static bool Holds(const RpcArg& arg) {
    return std::holds_alternative<T>(arg);
  }
  template <class T>
  static const char* TypeName() {
    return std::is_same_v<T, std::string> ? "text" : "integer";
  }

  NetId id_ = 0;
  int copyOwner_ = 0;
  NetworkObjects* network_ = nullptr;  // set while registered
  std::map<std::string, Handler, std::less<>> handlers_;
};

// A reference to a networked object that knows when the object is gone: a
// scene load or a removed copy leaves it empty instead of dangling.
struct NetHandle {
  NetId id = 0;
  std::uint64_t generation = 0;
};

class NetworkObjects final : public RoomObjects, public RoomListener {
 public:
  // Observed states are sent this often, while the room holds another peer.
  static constexpr double kStateInterval = 0.1;

  NetworkObjects(Engine& engine, RoomService& room);
  ~NetworkObjects() override;
  NetworkObjects(const NetworkObjects&) = delete;
  NetworkObjects& operator=(const NetworkObjects&) = delete;

  RoomService& room() { return room_; }
  const RoomService& room() const { return room_; }
  // How to reach the service; set by the program from its settings file.
  RoomSettings settings;

  // Registering a name again replaces its template.
  void RegisterTemplate(std::string name, Prefab prefab);
  // A network copy of a registered template, owned by this peer; 0 when refused.
  NetId Instantiate(const std::string& templateName, Vec3 position, Quat rotation);

  bool Rpc(NetId object, const std::string& method, RpcTarget target, RpcArgs args = {});

  NetHandle Handle(const NetworkView& view) const;
  NetworkView* Find(NetHandle handle) const;
  NetworkView* Find(NetId id) const;

  // Called by the engine once a frame.
  void SendObservedStates(double nowSeconds);

  // The room's notifications, raised after the service's own view shows them.
  Event<> connectedToMaster;
  Event<const std::string&> disconnected;
  Event<std::int16_t, const std::string&> joinRandomFailed;
  Event<> createdRoom;
  Event<> joinedRoom;
  Event<std::int16_t, const std::string&> createRoomFailed;
  Event<const PeerInfo&> peerEntered;
  Event<const PeerInfo&> peerLeft;
  Event<const PeerInfo&> hostChanged;

  // RoomObjects
  void OnNetworkCopy(const NetworkCopy& copy) override;
  void OnNetworkCopyRemoved(NetId id) override;
  void OnRpc(NetId object, const std::string& method, const RpcArgs& args, int fromPeer) override;
  void OnObservedState(NetId object, const std::vector<std::uint8_t>& state, int fromPeer) override;

  // RoomListener
  void OnConnectedToMaster() override;
  void OnMoved(const std::string& server) override;
  void OnDisconnected(const std::string& reason) override;
  void OnJoinRandomFailed(std::int16_t code, const std::string& message) override;
  void OnCreatedRoom() override;
  void OnJoinedRoom() override;
  void OnCreateRoomFailed(std::int16_t code, const std::string& message) override;
  void OnPeerEntered(const PeerInfo& peer) override;
  void OnPeerLeft(const PeerInfo& peer) override;
  void OnHostChanged(const PeerInfo& newHost) override;
  void OnReconnecting() override;
  void OnReconnected() override;
  void OnPeerAway(const PeerInfo& peer) override;
  void OnPeerBack(const PeerInfo& peer) override;

 private:
  friend class NetworkView;
  struct Entry {
    NetworkView* view;
    std::uint64_t generation;
  };

  void Register(NetworkView& view);
  void Unregister(const NetworkView& view);
  NetworkView* Live(NetId id) const;
  void DestroyCopy(NetId id);
  // The copies the room made, this game's own among them.
  void DestroyRoomCopies();
  void TraceRpc(std::string_view dir, NetId object, const std::string& method, std::optional<RpcTarget> target,
                const RpcArgs& args, int from, std::string_view dropped = {});

  Engine& engine_;
  RoomService& room_;
  std::map<NetId, Entry> views_;
  std::map<std::string, Prefab> templates_;
  std::uint64_t nextGeneration_ = 1;
  bool instantiating_ = false;        // this peer's own copy is being made
  std::optional<RpcTarget> sending_;  // the target of the call being sent, for its nested local run
  double nextStateAt_ = 0;
};

template <class... Ts, class F>
void NetworkView::OnRpc(std::string method, RpcTarget target, F handler) {
  Handler h;
  h.target = target;
  h.check = [](const RpcArgs& args) -> std::string {
    constexpr std::size_t n = sizeof...(Ts);
    bool fits = args.size() == n;
    if (fits) {
      std::size_t i = 0;
      fits = (Holds<Ts>(args[i++]) && ...);
    }
    if (fits) return {};
    std::string expected = "takes (";
    std::size_t i = 0;
    ((expected += std::string(i++ ? ", " : "") + TypeName<Ts>()), ...);
    return expected + ")";
  };
  h.run = [fn = std::move(handler)](const RpcCall& call, const RpcArgs& args) {
    [&]<std::size_t... I>(std::index_sequence<I...>) { fn(call, std::get<Ts>(args[I])...); }
    (std::index_sequence_for<Ts...>{});
  };
  handlers_[std::move(method)] = std::move(h);
}

template <class... Ts, class G, class F>
void NetworkView::OnGatedRpc(std::string method, RpcTarget target, G gate, F handler) {
  const std::string name = method;
  OnRpc<Ts...>(std::move(method), target, std::move(handler));
  handlers_[name].gate = [fn = std::move(gate)](const RpcCall& call, const RpcArgs& args) -> std::string {
    return [&]<std::size_t... I>(std::index_sequence<I...>) { return std::string(fn(call, std::get<Ts>(args[I])...)); }
    (std::index_sequence_for<Ts...>{});
  };
}

}  // namespace qf
