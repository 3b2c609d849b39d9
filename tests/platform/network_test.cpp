// The engine's networked objects over the in-process room hub: dispatch of
// remote calls with checked arguments, copies of templates, observed state,
// room events, and objects that are gone by the time a call arrives.
#include "platform/network.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/json/json_trace_format.h"
#include "support/hub_client.h"
#include "support/trace_lines.h"

namespace qf {
namespace {

using Json = nlohmann::json;
const RoomSettings kSettings{"hub:0", "quickfive-tests", "1"};
// Each engine builds its own board under this id, so a call sent from one engine finds the
// matching object in the other.
constexpr NetId kBoardId = 7;

// Records the calls it runs, and what it saw of its view at set-up.
class Recorder : public Component {
 public:
  std::vector<std::string> runs;
  bool mineAtSetUp = false;
  int ownerAtSetUp = 0;
  void Awake() override {
    // The chip template adds the view after this component, so the lookup works there only because
    // Awake waits until both are in place.
    auto* view = GetComponent<NetworkView>();
    mineAtSetUp = view->IsMine();
    ownerAtSetUp = view->owner();
    // The parameter types decide which calls are accepted: {3, "x"} runs, while {3}, {"3", "x"}
    // and {3, "x", 4} are dropped. c.local marks the copy that ran inside the sender's own call,
    // so Bob records "Play 3 x from 2 here" and Ann "Play 3 x from 2".
    view->OnRpc<std::int32_t, std::string>("Play", RpcTarget::All,
                                           [this](const RpcCall& c, std::int32_t n, const std::string& s) {
                                             runs.push_back("Play " + std::to_string(n) + " " + s + " from " +
                                                            std::to_string(c.from) + (c.local ? " here" : ""));
                                           });
    view->OnRpc<>("Deal", RpcTarget::Host, [this](const RpcCall&) { runs.push_back("Deal"); });
    view->writeState = [this](StateWriter& w) { w.Float(gameObject().localPosition().x); };
    // Refuses before touching the object, so a bad state leaves the position as it was. Three
    // bytes are too few for the float; five give a float but fail AtEnd. Only x travels: y and z
    // are set to 0.
    view->readState = [this](StateReader& r) {
      const auto x = r.Float();
      if (!x || !r.AtEnd()) return false;
      gameObject().SetLocalPosition({*x, 0, 0});
      return true;
    };
  }
};

// Counts room events for as long as it lives.
class Listener : public Component {
 public:
  // Must be set before the first event, because the handler writes through it unchecked.
  int* entered = nullptr;
  void Awake() override {
    Listen(engine().network()->peerEntered, [this](const PeerInfo&) { ++*entered; });
  }
};

// One player: an engine with its own client on the shared hub, and its trace collected as text.
// The scenes are registered before the board is loaded, and the trace is opened before anything
// connects, so it holds the connection events too.
struct Peer {
  Peer(RoomHub& hub, const std::string& nick) {
    EngineServices services;
    services.room = test::NewHubClient(hub);
    engine = std::make_unique<Engine>(std::move(services));
    OpenJsonTrace(engine->trace(), &out);
    engine->room()->SetNickname(nick);
    engine->network()->settings = kSettings;
    engine->RegisterScene("Board", [](Engine& e) {
      GameObject& board = e.CreateObject("Board");
      board.AddComponent<NetworkView>(kBoardId);
      board.AddComponent<Recorder>();
    });
    engine->RegisterScene("Empty", [](Engine&) {});
    engine->network()->RegisterTemplate("Chip", [](Engine& e) -> GameObject& {
      GameObject& chip = e.CreateObject("Chip");
      chip.AddComponent<Recorder>();  // set up before the view: it already sees whose copy it is
      chip.AddComponent<NetworkView>();
      return chip;
    });
    engine->LoadSceneNow("Board");
  }
  ~Peer() { engine->trace().Open(nullptr); }
  // Looks the board up afresh on each call, so after a reload it gives the new one. The Board
  // scene has to be loaded.
  Recorder& board() const { return *engine->FindObject("Board")->GetComponent<Recorder>(); }
  NetworkObjects& net() const { return *engine->network(); }
  std::vector<Json> Rpcs() const { return test::TraceLines(out.str(), "rpc"); }

  // Declared before the engine and so destroyed after it: the stream outlives what writes to it.
  std::ostringstream out;
  std::unique_ptr<Engine> engine;
};

// Starts each test with Ann as host, number 1, and Bob as number 2 in her room. Ann has to create
// the room before Bob asks for a random one, or his join would find none. The engines advance only
// while Run steps their frames, so each request is given time to finish before the next.
class Network : public ::testing::Test {
 protected:
  Network() {
    // The delay keeps a call on its way long enough for a test to change the scene before it
    // arrives.
    hub.SetDelay(0.05);
    ann = std::make_unique<Peer>(hub, "Ann");
    bob = std::make_unique<Peer>(hub, "Bob");
    ann->engine->room()->ConnectUsingSettings(kSettings);
    Run(0.1);
    ann->engine->room()->CreateRoom({});
    Run(0.1);
    bob->engine->room()->ConnectUsingSettings(kSettings);
    Run(0.1);
    bob->engine->room()->JoinRandomRoom();
    Run(0.2);
  }
  // Adding 0.5 rounds to the nearest frame: 0.2 gives 12 frames for each engine, and 1.0 / 60
  // gives exactly one.
  void Run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) {
      ann->engine->Frame(1.0 / 60);
      bob->engine->Frame(1.0 / 60);
    }
  }

  // Declared before the peers, whose clients are made from it, so it is destroyed after them.
  RoomHub hub{test::HubLimits()};
  std::unique_ptr<Peer> ann, bob;
};

TEST_F(Network, CallsRunByNameOnlyWithTheArgumentsTheirHandlerTakes) {
  ASSERT_EQ(bob->engine->room()->PlayerCount(), 2);
  RoomService& room = *bob->engine->room();
  EXPECT_TRUE(bob->board().GetComponent<NetworkView>()->Rpc("Play", RpcTarget::All, {3, "x"}));
  EXPECT_EQ(bob->board().runs, (std::vector<std::string>{"Play 3 x from 2 here"})) << "run here at once";
  struct Bad {
    NetId object;
    const char* method;
    RpcArgs args;
    const char* dropped;
  } bad[] = {
      {kBoardId, "Play", {3}, "takes (integer, text)"},         {kBoardId, "Play", {"3", "x"}, "takes (integer, text)"},
      {kBoardId, "Play", {3, "x", 4}, "takes (integer, text)"}, {kBoardId, "Fly", {}, "no such method"},
      {kBoardId + 1, "Play", {3, "x"}, "no such object"},
  };
  // The room service takes these calls although no handler fits them; the check comes where a call
  // arrives.
  for (const Bad& b : bad) ASSERT_TRUE(room.Rpc(b.object, b.method, RpcTarget::All, b.args));
  // To everyone, but run by the host alone.
  ASSERT_TRUE(room.Rpc(kBoardId, "Deal", RpcTarget::All, {}));
  Run(0.2);
  EXPECT_EQ(ann->board().runs, (std::vector<std::string>{"Play 3 x from 2", "Deal"}));
  EXPECT_EQ(bob->board().runs, (std::vector<std::string>{"Play 3 x from 2 here"}));

  std::vector<std::string> dropped;
  for (const Json& j : ann->Rpcs())
    if (j.contains("dropped")) dropped.push_back(j["dropped"]);
  std::vector<std::string> expected;
  for (const Bad& b : bad) expected.push_back(b.dropped);
  EXPECT_EQ(dropped, expected);
  const std::vector<Json> bobs = bob->Rpcs();
  ASSERT_GE(bobs.size(), 2u);
  EXPECT_EQ(bobs[0]["dir"], "out");
  EXPECT_EQ(bobs[0]["object"], "Board");
  EXPECT_EQ(bobs[0]["args"], Json::parse(R"([3,"x"])"));
  EXPECT_EQ(bobs[0]["target"], "all");
  EXPECT_EQ(bobs[1]["dir"], "in");
  EXPECT_EQ(bobs[1]["from"], 2);
  // Deal was sent last, so its refusal is the last line in the trace of Bob, who is not the host.
  EXPECT_EQ(bobs.back()["dropped"], "for the host only");
}

TEST_F(Network, ACallForAnObjectGoneWithASceneLoadIsDropped) {
  const NetHandle handle = ann->net().Handle(*ann->board().GetComponent<NetworkView>());
  ASSERT_NE(ann->net().Find(handle), nullptr);
  ASSERT_TRUE(bob->board().GetComponent<NetworkView>()->Rpc("Play", RpcTarget::All, {1, "late"}));
  // Bob's call is still on its way here, so it arrives when there is no board to run it.
  ann->engine->LoadSceneNow("Empty");
  Run(0.2);
  EXPECT_EQ(ann->Rpcs().back()["dropped"], "no such object");
  EXPECT_EQ(ann->net().Find(handle), nullptr);

  // The same id on a new object is a new object: the old handle stays empty.
  ann->engine->LoadSceneNow("Board");
  EXPECT_EQ(ann->net().Find(handle), nullptr);
  // The id finds the new board while the handle does not, so a handle stands for one object and
  // not just for its id.
  EXPECT_NE(ann->net().Find(kBoardId), nullptr);
}

TEST_F(Network, RoomEventsReachOnlyListenersThatStillLive) {
  int entered = 0;
  GameObject& o = ann->engine->CreateObject("Ear");
  o.AddComponent<Listener>().entered = &entered;
  Peer cid(hub, "Cid");
  cid.engine->room()->ConnectUsingSettings(kSettings);
  // Run steps only Ann and Bob, so Cid's frames are added by hand, one for each of theirs.
  for (int i = 0; i < 12; ++i) cid.engine->Frame(1.0 / 60), Run(1.0 / 60);
  cid.engine->room()->JoinRandomRoom();
  for (int i = 0; i < 12; ++i) cid.engine->Frame(1.0 / 60), Run(1.0 / 60);
  EXPECT_EQ(entered, 1);
  ann->engine->LoadSceneNow("Board");  // the listener goes with the scene
  bob->engine->room()->Disconnect();
  bob->engine->room()->ConnectUsingSettings(kSettings);
  Run(0.1);
  bob->engine->room()->JoinRandomRoom();
  for (int i = 0; i < 12; ++i) cid.engine->Frame(1.0 / 60), Run(1.0 / 60);
  EXPECT_EQ(ann->engine->room()->PlayerCount(), 3);
  EXPECT_EQ(entered, 1);
  std::vector<std::string> what;
  for (const Json& j : test::TraceLines(ann->out.str(), "room")) what.push_back(j["what"]);
  // Ann's trace has three arrivals: Bob before the listener existed, Cid while it lived, and Bob
  // again after the reload. Only Cid's was counted.
  EXPECT_EQ(what,
            (std::vector<std::string>{"connected", "created", "joined", "entered", "entered", "left", "entered"}));
}

TEST_F(Network, CopiesKnowTheirOwnerFromTheirSetUpOn) {
  const NetId id = bob->net().Instantiate("Chip", {1, 0, 0}, {});
  ASSERT_GT(id, 0);
  Run(0.2);
  for (Peer* p : {ann.get(), bob.get()}) {
    NetworkView* view = p->net().Find(id);
    ASSERT_NE(view, nullptr);
    const auto& chip = *view->GetComponent<Recorder>();
    EXPECT_EQ(chip.ownerAtSetUp, 2);
    EXPECT_EQ(chip.mineAtSetUp, p == bob.get());
  }
  EXPECT_EQ(bob->net().Instantiate("Nothing", {}, {}), 0) << "no such template";

  // Copies are named by their owner's range only: nobody takes a scene object's id.
  const std::size_t before = ann->engine->objectCount();
  ann->net().OnNetworkCopy({kBoardId, "Chip", 2, {}, {}});
  ann->net().OnNetworkCopy({3 * kNetIdsPerPeer + 1, "Chip", 2, {}, {}});
  ann->net().OnNetworkCopy({id, "Chip", 2, {}, {}});
  EXPECT_EQ(ann->engine->objectCount(), before);
  EXPECT_EQ(ann->net().Find(kBoardId)->gameObject().name(), "Board");
}

TEST_F(Network, ObservedStateFollowsItsOwnerOnly) {
  // The board is a scene object: the host (Ann) owns it and writes its state.
  ann->engine->FindObject("Board")->SetLocalPosition({2.5f, 0, 0});
  // Nothing here sends the state by hand: it is written through writeState and crosses while the
  // frames run.
  Run(0.3);
  EXPECT_EQ(bob->engine->FindObject("Board")->localPosition().x, 2.5f);

  // Bob is not the owner: his state is ignored, and so are malformed ones.
  const std::vector<std::uint8_t> nan{0, 0, 0xc0, 0x7f};
  // Handed in directly, with no frame run before the checks, so Ann's own 2.5 cannot arrive and
  // hide the result.
  bob->net().OnObservedState(kBoardId, {0, 0, 0x80, 0x3f}, 1);  // 1.0 from the owner: taken
  EXPECT_EQ(bob->engine->FindObject("Board")->localPosition().x, 1.0f);
  bob->net().OnObservedState(kBoardId, {0, 0, 0, 0x40}, 2);  // 2.0 from Bob himself
  bob->net().OnObservedState(kBoardId, nan, 1);
  bob->net().OnObservedState(kBoardId, {0, 0, 0x80}, 1);
  bob->net().OnObservedState(kBoardId, {0, 0, 0, 0x40, 0}, 1);
  EXPECT_EQ(bob->engine->FindObject("Board")->localPosition().x, 1.0f);
  ann->net().OnObservedState(kBoardId, {0, 0, 0, 0x40}, 2);  // the owner never reads its own
  EXPECT_EQ(ann->engine->FindObject("Board")->localPosition().x, 2.5f);
}

}  // namespace
}  // namespace qf
