/*
 * Ties the engine's networked objects to a room service. A NetworkView registers under its id, and
 * calls, observed states and copies are then routed to it by that id. An outgoing call passes
 * through NetworkObjects::Rpc to the room and comes in through OnRpc, which checks it before
 * running the handler. Owners send their objects' state at intervals and the other peers apply it.
 * Room notifications are traced first and, where game code has an event for them, raised after.
 * The flags sending_ and instantiating_ mark work this peer began, which tells its own calls and
 * copies from those sent by others.
 */
#include "platform/network.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace qf {

namespace {

const char* TargetName(RpcTarget t) {
  return t == RpcTarget::Host ? "host" : t == RpcTarget::Server ? "server" : "all";
}

// An argument that is not a 32-bit integer is read as a string; std::get would throw on any other
// kind.
std::vector<TraceValue> TraceArgs(const RpcArgs& args) {
  std::vector<TraceValue> values;
  for (const RpcArg& a : args) {
    if (const auto* i = std::get_if<std::int32_t>(&a))
      values.emplace_back(static_cast<long long>(*i));
    else
      values.emplace_back(std::get<std::string>(a));
  }
  return values;
}

GameObject& RootOf(GameObject& o) {
  GameObject* root = &o;
  while (root->parent()) root = root->parent();
  return *root;
}

// Ids come in blocks of kNetIdsPerPeer. Block 0 is for scene objects and block n for the copies of
// peer n, so peer 2 has 2 * kNetIdsPerPeer up to 3 * kNetIdsPerPeer - 1.
bool IsCopyId(NetId id) { return id >= kNetIdsPerPeer; }

}  // namespace

// ---- observed state ---------------------------------------------------------

void StateWriter::Int(std::int32_t value) {
  // The low byte goes first whatever the machine's own order: 258 becomes 2, 1, 0, 0. Shifting an
  // unsigned word keeps the sign bit out of it.
  const auto word = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
}

// Sends the exact bit pattern, so no precision is lost: 1.0f is 0x3F800000 and goes out as 00 00
// 80 3F.
void StateWriter::Float(float value) { Int(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(value))); }

std::optional<std::uint32_t> StateReader::Word() {
  // at_ moves only after this check and so never passes the end; the unsigned subtraction cannot
  // wrap. A read that comes up short consumes nothing.
  if (bytes_.size() - at_ < 4) return std::nullopt;
  std::uint32_t word = 0;
  for (int i = 0; i < 4; ++i) word |= static_cast<std::uint32_t>(bytes_[at_ + static_cast<std::size_t>(i)]) << (8 * i);
  at_ += 4;
  return word;
}

std::optional<std::int32_t> StateReader::Int() {
  const auto w = Word();
  if (!w) return std::nullopt;
  return static_cast<std::int32_t>(*w);
}

std::optional<float> StateReader::Float() {
  const auto w = Word();
  if (!w) return std::nullopt;
  const float f = std::bit_cast<float>(*w);
  // NaN and infinity are refused like missing data, though their four bytes have been consumed.
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

// ---- the networked object ---------------------------------------------------

NetworkView::~NetworkView() {
  // network_ is set only while registered, and a registry that goes first clears it, so either
  // side may be destroyed first.
  if (network_) network_->Unregister(*this);
}

// A copy was registered while it was built, so for it Register returns at once. Without a network
// the view stays unregistered.
void NetworkView::Awake() {
  if (NetworkObjects* net = engine().network()) net->Register(*this);
}

// Returns 0 when nobody owns the object: unregistered or outside a room. A scene object belongs to
// the current host, so its owner changes when the host does.
int NetworkView::owner() const {
  if (!network_ || !network_->room().InRoom()) return 0;
  return IsCopyId(id_) ? copyOwner_ : network_->room().HostNumber();
}

bool NetworkView::IsMine() const {
  // An owner other than 0 also proves network_ is set, which the next line relies on.
  const int o = owner();
  return o != 0 && o == network_->room().LocalNumber();
}

bool NetworkView::Rpc(const std::string& method, RpcTarget target, RpcArgs args) {
  // A view that is not registered still calls through the engine's registry; with no network at
  // all the call returns false.
  NetworkObjects* net = network_ ? network_ : engine().network();
  return net && net->Rpc(id_, method, target, std::move(args));
}

// ---- the registry -----------------------------------------------------------

NetworkObjects::NetworkObjects(Engine& engine, RoomService& room) : engine_(engine), room_(room) {
  // The room must outlive this object, because the destructor detaches from it.
  room_.SetObjects(this);
  room_.AddListener(this);
}

NetworkObjects::~NetworkObjects() {
  room_.SetObjects(nullptr);
  room_.RemoveListener(this);
  for (auto& [id, e] : views_) e.view->network_ = nullptr;
}

// Registering a name again replaces its prefab.
void NetworkObjects::RegisterTemplate(std::string name, Prefab prefab) {
  templates_[std::move(name)] = std::move(prefab);
}

NetId NetworkObjects::Instantiate(const std::string& templateName, Vec3 position, Quat rotation) {
  if (!templates_.count(templateName)) {
    engine_.Log("no network template named \"" + templateName + "\"");
    return 0;
  }
  // OnNetworkCopy accepts a copy owned by this peer only while this flag is set, so the room must
  // report it before its Instantiate returns. The old value is put back, so an Instantiate made
  // during a copy's set-up does not end the outer one's permission.
  const bool outer = std::exchange(instantiating_, true);
  const NetId id = room_.Instantiate(templateName, position, rotation);
  instantiating_ = outer;
  return id;
}

void NetworkObjects::Register(NetworkView& view) {
  // Already registered, as a copy is by the time it wakes.
  if (view.network_) return;
  // A scene object may not take a copy's id: copies are named by the service alone.
  if (view.id_ <= 0 || (IsCopyId(view.id_) && view.copyOwner_ == 0)) {
    engine_.Log("a networked object \"" + view.gameObject().name() + "\" has no network id");
    return;
  }
  // Live passes over destroyed objects, so a new object can take the id of one that is destroyed
  // but not yet gone.
  if (Live(view.id_)) {
    engine_.Log("network id " + std::to_string(view.id_) + " is taken; \"" + view.gameObject().name() +
                "\" stays off the network");
    return;
  }
  // Each registration gets a new generation, which tells successive holders of one id apart.
  views_[view.id_] = {&view, nextGeneration_++};
  view.network_ = this;
}

void NetworkObjects::Unregister(const NetworkView& view) {
  auto it = views_.find(view.id_);
  // The entry may already belong to a newer view with the same id; that one must stay.
  if (it != views_.end() && it->second.view == &view) views_.erase(it);
}

// A destroyed object keeps its entry until its view's destructor runs, so it has to be filtered
// out here.
NetworkView* NetworkObjects::Live(NetId id) const {
  auto it = views_.find(id);
  if (it == views_.end() || it->second.view->gameObject().destroyed()) return nullptr;
  return it->second.view;
}

NetworkView* NetworkObjects::Find(NetId id) const { return Live(id); }

// Gives an empty handle for a view that is not the one registered under its id.
NetHandle NetworkObjects::Handle(const NetworkView& view) const {
  auto it = views_.find(view.id_);
  if (it == views_.end() || it->second.view != &view) return {};
  return {view.id_, it->second.generation};
}

NetworkView* NetworkObjects::Find(NetHandle handle) const {
  auto it = views_.find(handle.id);
  // A handle taken at generation 4 finds nothing once its id is registered again as generation 5,
  // even though the id is live.
  if (it == views_.end() || it->second.generation != handle.generation) return nullptr;
  return Live(handle.id);
}

void NetworkObjects::DestroyCopy(NetId id) {
  // The object goes from its topmost parent down. An id that is not live is ignored.
  if (NetworkView* view = Live(id)) engine_.Destroy(RootOf(view->gameObject()));
}

// ---- calls ------------------------------------------------------------------

bool NetworkObjects::Rpc(NetId object, const std::string& method, RpcTarget target, RpcArgs args) {
  const int from = room_.LocalNumber();
  if (!room_.InRoom() || !FitsRoomLimits(method, args)) {
    TraceRpc("out", object, method, target, args, from, room_.InRoom() ? "beyond the room's limits" : "not in a room");
    return false;
  }
  // Traced before the send, because the arguments are moved away below and a local handler may run
  // inside it.
  TraceRpc("out", object, method, target, args, from);
  // While the room sends, this marks a call that comes straight back as this peer's own. A handler
  // may send calls too, so the outer target is restored afterwards.
  const std::optional<RpcTarget> outer = std::exchange(sending_, target);
  const bool sent = room_.Rpc(object, method, target, std::move(args));
  sending_ = outer;
  return sent;
}

void NetworkObjects::OnRpc(NetId object, const std::string& method, const RpcArgs& args, int fromPeer) {
  // Both parts are needed: another peer's call can arrive during a send, and a call bearing this
  // peer's number outside a send is dropped below.
  const bool local = sending_.has_value() && fromPeer == room_.LocalNumber();
  NetworkView* view = Live(object);
  const NetworkView::Handler* handler = nullptr;
  if (view) {
    auto it = view->handlers_.find(method);
    if (it != view->handlers_.end()) handler = &it->second;
  }
  // A call of this peer's own carries its target; one from afar is traced with the target its handler takes.
  const std::optional<RpcTarget> target = local || !handler ? sending_ : std::optional(handler->target);
  // Stays empty if the call may run; otherwise it holds the first reason found, in the order of
  // the tests.
  std::string dropped;
  if (!view)
    dropped = "no such object";
  else if (!handler)
    dropped = "no such method";
  else if (handler->target == RpcTarget::Host && !room_.IsHost())
    dropped = "for the host only";
  else if (!local && fromPeer == room_.LocalNumber())
    dropped = "claims to come from this game";  // only a call sent here runs as this peer's own
  else
    dropped = handler->check(args);
  // The gate is asked last, so it sees only arguments that have passed the handler's check.
  if (dropped.empty() && handler->gate) dropped = handler->gate(RpcCall{fromPeer, local}, args);
  // Dropped calls are traced too, and an accepted one is traced before the handler's own effects.
  TraceRpc("in", object, method, target, args, fromPeer, dropped);
  if (!dropped.empty()) return;
  // The handler may replace the object's handlers: run a copy.
  const auto run = handler->run;
  run(RpcCall{fromPeer, local}, args);
}

void NetworkObjects::OnObservedState(NetId object, const std::vector<std::uint8_t>& state, int fromPeer) {
  NetworkView* view = Live(object);
  // Only the owner's state counts: nobody else may move its object.
  if (!view || !view->readState || view->IsMine() || fromPeer != view->owner()) return;
  // Short data or a float that is not finite reaches readState as an empty optional from the
  // reader.
  StateReader reader(state);
  view->readState(reader);
}

void NetworkObjects::SendObservedStates(double nowSeconds) {
  if (nowSeconds < nextStateAt_) return;
  // Counted from now rather than from the previous due time, so a late call is not followed by a
  // burst of sends.
  nextStateAt_ = nowSeconds + kStateInterval;
  // Alone in the room there is nobody to receive the state.
  if (!room_.InRoom() || room_.PlayerCount() < 2) return;
  for (auto& [id, e] : views_) {
    NetworkView& view = *e.view;
    if (!view.writeState || !view.IsMine() || !view.gameObject().activeInHierarchy()) continue;
    StateWriter writer;
    // Runs inside the walk over views_, so it must not take its own view out of the registry.
    view.writeState(writer);
    room_.SendObservedState(id, std::move(writer.bytes));
  }
}

// ---- copies -----------------------------------------------------------------

void NetworkObjects::OnNetworkCopy(const NetworkCopy& copy) {
  auto trace = [&](const char* dropped) {
    engine_.trace().Room(
        "copy",
        {{"id", copy.id}, {"template", copy.templateName}, {"owner", copy.owner}, {"dropped", std::string(dropped)}});
  };
  auto refuse = [&](const char* why) { trace(why); };
  // Each peer names its own copies within its own range of ids.
  if (copy.owner < 1 || copy.id / kNetIdsPerPeer != copy.owner) return refuse("an id outside its owner's range");
  if (Live(copy.id)) return refuse("the id is taken");
  // This peer's own copies are made here, never taken from afar.
  if (copy.owner == room_.LocalNumber() && !instantiating_) return refuse("claims to be this game's own");
  auto it = templates_.find(copy.templateName);
  if (it == templates_.end()) return refuse("no such template");
  // Traced before the build, so the record comes ahead of whatever the copy's set-up traces.
  engine_.trace().Room("copy", {{"id", copy.id}, {"template", copy.templateName}, {"owner", copy.owner}});
  // The copy takes its identity while it is built, before any of its set-up
  // runs, so its components see whose copy it is from the start.
  bool named = false;
  const Prefab& prefab = it->second;
  GameObject& root = engine_.Instantiate(
      [&](Engine& e) -> GameObject& {
        GameObject& made = prefab(e);
        if (auto* view = made.GetComponent<NetworkView>()) {
          view->id_ = copy.id;
          view->copyOwner_ = copy.owner;
          Register(*view);
          // Register may refuse the view; only network_ shows whether it was accepted.
          named = view->network_ == this;
        }
        return made;
      },
      copy.position, copy.rotation);
  // Without a registered view no call or state could reach the copy, so it is not kept.
  if (!named) {
    engine_.Log("the template \"" + copy.templateName + "\" has no networked object at its root; its copy is removed");
    engine_.Destroy(root);
  }
}

void NetworkObjects::OnNetworkCopyRemoved(NetId id) {
  engine_.trace().Room("removed", {{"id", id}});
  // Scene objects are never removed this way, whatever id arrives.
  if (IsCopyId(id)) DestroyCopy(id);
}

// ---- notifications ----------------------------------------------------------

void NetworkObjects::OnConnectedToMaster() {
  engine_.trace().Room("connected");
  connectedToMaster.Raise();
}

void NetworkObjects::OnMoved(const std::string& server) {
  engine_.trace().Room("moved", {{"server", server}});
  // A game moved out of the room it was alone in leaves its copies there.
  DestroyRoomCopies();
}

void NetworkObjects::OnDisconnected(const std::string& reason) {
  engine_.trace().Room("disconnected", {{"reason", reason}});
  // The copies are destroyed before the event is raised, so handlers run after the clean-up.
  DestroyRoomCopies();  // they end with the connection
  disconnected.Raise(reason);
}

void NetworkObjects::DestroyRoomCopies() {
  // The ids are collected first, because destroying an object may unregister its view and change
  // views_ during the walk.
  std::vector<NetId> copies;
  for (auto& [id, e] : views_)
    if (IsCopyId(id)) copies.push_back(id);
  for (NetId id : copies) DestroyCopy(id);
}

void NetworkObjects::OnJoinRandomFailed(std::int16_t code, const std::string& message) {
  engine_.trace().Room("join-failed", {{"code", code}, {"message", message}});
  joinRandomFailed.Raise(code, message);
}

void NetworkObjects::OnCreatedRoom() {
  engine_.trace().Room("created");
  createdRoom.Raise();
}

void NetworkObjects::OnJoinedRoom() {
  engine_.trace().Room("joined",
                       {{"number", room_.LocalNumber()}, {"host", room_.HostNumber()}, {"count", room_.PlayerCount()}});
  joinedRoom.Raise();
}

void NetworkObjects::OnCreateRoomFailed(std::int16_t code, const std::string& message) {
  engine_.trace().Room("create-failed", {{"code", code}, {"message", message}});
  createRoomFailed.Raise(code, message);
}

void NetworkObjects::OnPeerEntered(const PeerInfo& peer) {
  engine_.trace().Room("entered",
                       {{"number", peer.number}, {"nickname", peer.nickname}, {"count", room_.PlayerCount()}});
  peerEntered.Raise(peer);
}

void NetworkObjects::OnPeerLeft(const PeerInfo& peer) {
  engine_.trace().Room("left", {{"number", peer.number}, {"nickname", peer.nickname}, {"count", room_.PlayerCount()}});
  peerLeft.Raise(peer);
}

void NetworkObjects::OnHostChanged(const PeerInfo& newHost) {
  // From here on owner() gives the new host for scene objects, since it asks the room each time;
  // nothing stored on the views needs changing.
  engine_.trace().Room("host", {{"number", newHost.number}, {"nickname", newHost.nickname}});
  hostChanged.Raise(newHost);
}

// Only traced: unlike a disconnection, this destroys no copies and raises no event.
void NetworkObjects::OnReconnecting() { engine_.trace().Room("reconnecting"); }

void NetworkObjects::OnReconnected() {
  engine_.trace().Room("reconnected", {{"number", room_.LocalNumber()}, {"count", room_.PlayerCount()}});
}

// A peer that is away is only traced here; its copies stay, and peerLeft is not raised.
void NetworkObjects::OnPeerAway(const PeerInfo& peer) {
  engine_.trace().Room("away", {{"number", peer.number}, {"nickname", peer.nickname}});
}

void NetworkObjects::OnPeerBack(const PeerInfo& peer) {
  engine_.trace().Room("back", {{"number", peer.number}, {"nickname", peer.nickname}});
}

// ---- the trace --------------------------------------------------------------

void NetworkObjects::TraceRpc(std::string_view dir, NetId object, const std::string& method,
                              std::optional<RpcTarget> target, const RpcArgs& args, int from,
                              std::string_view dropped) {
  // Leaves before any names or arguments are converted, so calls cost little while tracing is off.
  if (!engine_.trace().on()) return;
  // A call to an object that is not live is traced with an empty name, and an unknown target as an
  // empty string.
  const NetworkView* view = Live(object);
  engine_.trace().Rpc(dir, view ? view->gameObject().name() : std::string(), object, method,
                      target ? TargetName(*target) : "", TraceArgs(args), from, dropped);
}

}  // namespace qf
