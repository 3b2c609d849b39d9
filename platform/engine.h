#pragma once
// The engine: owns the scene's objects, runs the frame, keeps time, and holds
// the services game code reaches (random, trace, profile, audio, input, room).
//
// Frame order: input (the input sources in order, then the UI routing);
// arriving room calls; advert notifications; fixed steps (0.02 s of game time,
// none at time scale 0); first-frame calls due; per-frame calls; coroutines
// whose wait is over, in the order they began; animation; observed room state
// sent; drawing. Destroyed objects go and a requested scene load happens when
// the frame ends.
//
// Promises, kept by the engine whatever game code does from inside a frame:
// - LoadSceneNow from inside a frame, a build, a set-up or a routine's step (a
//   pass, a coroutine, an event handler, sceneLoaded) does not load now: it becomes the
//   load at the end of the frame, with a log line naming it, and returns false.
// - A build (a scene's or a template copy's) is closed whatever happens. A
//   template builder that throws leaves nothing behind: the half-made copy is
//   destroyed and the exception goes on to the caller of Instantiate.
// - Destroy takes an object out of its parent's child list at once, so children
//   by position never count it. Nothing can be put under a destroyed object: a
//   child created under one is destroyed with it, SetParent onto one is refused.
// - A template copy is set up (Awake) before Instantiate returns, also under a
//   hidden parent; it starts, updates and runs coroutines once it is shown.
// - Handlers subscribed through Component::Listen are not called while their
//   component is switched off or destroyed.
// - Coroutine waits: see platform/coroutine.h (Wait(0) resumes on the next frame).
// - Input sources are a list, not chained slots: each leaves it when its
//   connection goes, in any order, also after the engine is gone.
// - No input is taken on the first frame after the launch or a scene load, so
//   input reaches a scene only after its first-frame calls have run.
// - A press that the UI routing gives to a button or an input field is taken
//   from the frame's input: no ray test of the table sees it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/advert.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/draw_list.h"
#include "platform/input.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/room.h"
#include "platform/store.h"
#include "platform/trace.h"

namespace qf {

class NetworkObjects;
class Panel;

// A template: builds the objects of one copy and returns its root. Copying it
// runs the copy's set-up before Instantiate returns.
using Prefab = std::function<GameObject&(Engine&)>;
using SceneBuilder = std::function<void(Engine&)>;

// Where an input source sits in the frame's list: the back end's events come
// before the script's.
enum class InputOrder { BackEnd, Script };

struct EngineServices {
  std::uint64_t seed = 0;
  std::unique_ptr<KeyValueStore> store;    // default: in memory
  std::unique_ptr<AudioDevice> audio;      // default: silent
  std::unique_ptr<RoomService> room;       // default: none
  std::string roomUnavailable;             // why there is none, when the settings meant one
  std::unique_ptr<AdvertService> adverts;  // default: none, every advert fails to load
  Vec2 screenSize{1280, 720};
};

class Engine {
 public:
  static constexpr float kFixedStep = 0.02f;
  static constexpr int kMaxFixedStepsPerFrame = 8;  // catch-up cap after a long frame

  explicit Engine(EngineServices services = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Scenes
  void RegisterScene(std::string name, SceneBuilder build);
  bool HasScene(std::string_view name) const { return scenes_.count(std::string(name)) > 0; }
  std::vector<std::string> SceneNames() const;
  void LoadScene(std::string name);  // at the end of the current frame
  // Between frames only (launch, tests); from inside one, see the promises above.
  bool LoadSceneNow(const std::string& name);
  const std::string& activeSceneName() const { return activeScene_; }
  Event<const std::string&> sceneLoaded;  // after the new scene's set-up

  // Objects
  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
  GameObject& Instantiate(const Prefab& prefab, Vec3 position, Quat rotation, GameObject* parent = nullptr);
  void Destroy(GameObject& object);  // switched off now, removed when the frame ends
  void DontDestroyOnLoad(GameObject& object);
  GameObject* FindObject(std::string_view name, bool includeInactive = false) const;
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    for (auto& o : objects_) {
      if (o->destroyed() || (!includeInactive && !o->activeInHierarchy())) continue;
      if (auto* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (auto& o : objects_) {
      if (o->destroyed() || (!includeInactive && !o->activeInHierarchy())) continue;
      for (T* t : o->GetComponents<T>()) out.push_back(t);
    }
    return out;
  }
  std::size_t objectCount() const { return objects_.size(); }
  // Every object not destroyed, in creation order (hidden ones too).
  std::vector<const GameObject*> Objects() const {
    std::vector<const GameObject*> out;
    for (auto& o : objects_)
      if (!o->destroyed()) out.push_back(o.get());
    return out;
  }

  // Time
  double realTime() const { return realTime_; }  // since launch, unscaled
  double time() const { return time_; }          // game time, scaled
  float deltaTime() const { return deltaTime_; }
  float timeScale() const { return timeScale_; }
  void SetTimeScale(float scale);
  std::int64_t frameCount() const { return frame_; }

  // One frame of `realSeconds`, drawn by `renderer` when there is one.
  void Frame(double realSeconds, Renderer* renderer = nullptr);
  bool quitRequested() const { return quit_; }
  void Quit() { quit_ = true; }

  // Services
  Random& random() { return random_; }
  Trace& trace() { return trace_; }
  Prefs& prefs() { return prefs_; }
  Input& input() { return input_; }
  // Input sources are drained each frame in order (back end, then script; in
  // the order they were added within each), before the UI routing. The source
  // leaves the list when the connection goes, whatever the order. No source
  // is drained on the first frame after a scene load (the launch loads one
  // too), so a scene's input waits until its first-frame calls have run: what
  // the sources hold waits for the next frame; only what was written straight
  // into input() is dropped.
  [[nodiscard]] ScopedConnection AddInputSource(InputSource& source, InputOrder order);
  // The input field that typed text goes to, if one has the focus.
  InputField* focusedField() const { return focused_; }
  RoomService* room() { return room_.get(); }
  const std::string& roomUnavailable() const { return roomUnavailable_; }
  // The networked objects of the room service; none without a service.
  NetworkObjects* network() { return network_.get(); }
  AdvertService& adverts() { return *adverts_; }
  AudioDevice& audio() { return *audio_; }
  bool audioPaused() const { return audioPaused_; }
  void SetAudioPaused(bool paused);  // the global pause of all audio
  Vec2 screenSize() const { return screenSize_; }
  void SetScreenSize(Vec2 s) { screenSize_ = s; }
  // Widgets are laid out on the canvas, stretched to the screen: sideways, or
  // upright while the screen is taller than wide and an active Arrangement
  // (platform/arrangement.h) says where the shown screen's parts stand then.
  static constexpr Vec2 kSidewaysCanvas{1280, 720};
  static constexpr Vec2 kUprightCanvas{720, 1280};
  Vec2 canvasSize() const { return upright_ ? kUprightCanvas : kSidewaysCanvas; }
  bool upright() const { return upright_; }
  // From the back end, whenever it knows: is what it draws on taller than wide?
  // The view turns, where it turns, before the frame is drawn.
  void SetScreenUpright(bool tallerThanWide) { screenUpright_ = tallerThanWide; }
  bool screenUpright() const { return screenUpright_; }
  Vec2 CanvasToScreen(Vec2 canvas) const;
  Vec2 ScreenToCanvas(Vec2 screen) const;
  // What this frame draws; the renderer gets the same in the drawing phase.
  const DrawList& BuildDrawList();
  // The button, input field or blocking panel a press at this canvas point goes
  // to: the topmost (highest layer, then set up last) that is active and
  // interactable. A panel takes the press and does nothing with it.
  Widget* UiTargetAt(Vec2 canvas) const;
  // The topmost active panel that blocks presses, at a canvas point or anywhere.
  // What it covers gets none of the input it blocks: the routing keeps a
  // press on it (and the drag that follows) and the wheel over it from
  // everything beneath; a component with a place on the screen that acts on
  // keys asks whether that place is covered.
  const Panel* BlockingPanel(std::optional<Vec2> at) const;
  void Log(std::string_view text);

  // A controller's event was raised; traced, and scripts may act on it.
  void NotifyEvent(std::string_view name);
  Event<std::string_view> eventRaised;

  // Ray tests: the nearest active collider hit.
  std::optional<RaycastHit> Raycast(const Ray& ray) const;
  // The nearest hit along the main camera's ray through a screen point; none without a camera.
  std::optional<RaycastHit> RaycastFromScreen(Vec2 screen) const;
  Camera* mainCamera() const;

  // Used by components; not by game code.
  bool StartCoroutine(Component& owner, Routine routine);
  void StopCoroutines(const Component& owner);
  void RegisterCollider(Collider& c) { colliders_.push_back(&c); }
  void UnregisterCollider(Collider& c) { std::erase(colliders_, &c); }
  void RegisterWidget(Widget& w) { widgets_.push_back(&w); }
  void UnregisterWidget(Widget& w);
  void RegisterSprite(SpriteRenderer& s) { sprites_.push_back(&s); }
  void UnregisterSprite(SpriteRenderer& s) { std::erase(sprites_, &s); }
  void RegisterAnimated(Component& owner, Animatable& a) { animated_.push_back({&owner, &a}); }
  void UnregisterAnimated(Animatable& a) {
    std::erase_if(animated_, [&](const AnimatedEntry& e) { return e.animatable == &a; });
  }
  void OnAttached(Component& c);
  void OnActiveChanged(GameObject& root, const std::vector<GameObject*>& turnedOn,
                       const std::vector<GameObject*>& turnedOff);
  // True while a scene or a template copy is being built: its initial texts and
  // images are the scene's content, not effects, and the trace leaves them out.
  bool building() const { return !builds_.empty(); }

 private:
  struct CoroutineEntry {
    Routine::Handle handle;  // the outermost routine; it owns any child it awaits
    const Component* owner;
    // The wait of the innermost routine, kept beside the entry: the pass reads it every frame.
    WaitKind waitKind = WaitKind::GameTime;
    double wakeAt = 0;
    std::int64_t waitedFrom = 0;  // the frame its wait began; never resumed in that frame
    bool finished = false;
  };
  struct AnimatedEntry {
    Component* owner;
    Animatable* animatable;
  };
  template <class F>
  void Guarded(const char* what, F&& f);
  void Awaken(Component& c);
  void AwakenObjects(const std::vector<GameObject*>& objects);
  // Runs `make` as one build: set-up of what it made waits until it is done,
  // then goes to the components for which `wake` holds.
  void BuildThenAwaken(const std::function<void()>& make, const std::function<bool(const Component&)>& wake);
  bool DueToResume(std::size_t index);
  void DestroyTree(GameObject& object);
  void DrainInput();
  void RouteUi();
  void BlockCoveredInput();
  void Focus(InputField* field);
  void RunFixedSteps();
  void RunStarts();
  void RunUpdates();
  void ArrangeView();  // the canvas turned to the screen's shape, where the shown screen can be
  template <class Call>
  void RunPass(std::vector<Component*>& list, bool Component::*wants, const char* what, Call&& call);
  void RunCoroutines();
  void RunAnimation();
  void Resume(std::size_t index);
  void CompactCoroutines();
  void Sweep();
  void ApplySceneLoad(const std::string& name);
  // Cached on the component, so the frame's passes need not visit the object.
  static bool Live(const Component* c) { return c->live_; }

  std::map<std::string, SceneBuilder> scenes_;
  std::string activeScene_;
  std::optional<std::string> pendingScene_;
  bool sceneReady_ = false;

  std::vector<std::unique_ptr<GameObject>> objects_;  // creation order
  // Awoken components, in order of set-up, that (still) take the call.
  std::vector<Component*> updaters_;
  std::vector<Component*> fixedUpdaters_;
  std::vector<Component*> pendingStart_;
  std::vector<CoroutineEntry> coroutines_;
  bool coroutinesEnded_ = false;  // some entry is finished and waits to be freed
  std::vector<Collider*> colliders_;
  std::vector<AnimatedEntry> animated_;
  struct InputSourceEntry {
    InputOrder order;
    InputSource* source;
    std::shared_ptr<detail::SlotState> state;  // dead once its connection went
  };
  std::vector<InputSourceEntry> inputSources_;
  bool inputHeld_ = false;        // the first frame after a scene load takes no input
  std::vector<Widget*> widgets_;  // in order of set-up
  std::vector<SpriteRenderer*> sprites_;
  Button* heldButton_ = nullptr;
  InputField* focused_ = nullptr;
  DrawList drawList_;
  std::vector<std::vector<Component*>> builds_;  // components attached during each build in progress
  bool destroyedPending_ = false;
  bool quit_ = false;
  int inside_ = 0;  // depth of frames, scene loads and builds in progress

  double realTime_ = 0;
  double time_ = 0;
  float deltaTime_ = 0;
  float timeScale_ = 1;
  double fixedAccumulator_ = 0;
  std::int64_t frame_ = 0;

  Random random_;
  Trace trace_;
  std::unique_ptr<KeyValueStore> store_;
  Prefs prefs_;
  Input input_;
  std::unique_ptr<AudioDevice> audio_;
  bool audioPaused_ = false;
  std::unique_ptr<RoomService> room_;
  std::string roomUnavailable_;
  std::unique_ptr<NetworkObjects> network_;  // after room_: it leaves the service before the service goes
  std::unique_ptr<AdvertService> adverts_;
  Vec2 screenSize_;
  bool screenUpright_ = false;
  bool upright_ = false;
};

inline Engine& Component::engine() const { return object_->engine(); }
template <class T>
T* Component::FindObjectOfType() const {
  return engine().FindObjectOfType<T>();
}

}  // namespace qf
