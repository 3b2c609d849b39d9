#pragma once
// The engine: owns the scene's objects, runs the frame, keeps time, and holds
// the services game code reaches (random, trace, profile, audio, input, room).
//
// Frame order: input; arriving room calls; fixed steps (0.02 s of game time,
// none at time scale 0); first-frame calls due; per-frame calls; coroutines
// whose wait is over, in the order they began; animation; drawing. Destroyed
// objects go and a requested scene load happens when the frame ends.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation.h"
#include "platform/audio.h"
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

// A template: builds the objects of one copy and returns its root. Copying it
// runs the copy's set-up before Instantiate returns.
using Prefab = std::function<GameObject&(Engine&)>;
using SceneBuilder = std::function<void(Engine&)>;

struct EngineServices {
  std::uint64_t seed = 0;
  std::unique_ptr<KeyValueStore> store;      // default: in memory
  std::unique_ptr<AudioDevice> audio;        // default: silent
  std::unique_ptr<RoomService> room;         // default: none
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
  bool LoadSceneNow(const std::string& name);  // between frames only (launch, tests)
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

  // Time
  double realTime() const { return realTime_; }  // since launch, unscaled
  double time() const { return time_; }          // game time, scaled
  float deltaTime() const { return deltaTime_; }
  float timeScale() const { return timeScale_; }
  void SetTimeScale(float scale);
  std::int64_t frameCount() const { return frame_; }

  // One frame of `realSeconds`. The back end sets input() first.
  void Frame(double realSeconds);
  // Hooks of the back end and the script: the input phase and the drawing.
  std::function<void(Engine&)> onInput;
  std::function<void(Engine&)> onDraw;
  bool quitRequested() const { return quit_; }
  void Quit() { quit_ = true; }

  // Services
  Random& random() { return random_; }
  Trace& trace() { return trace_; }
  Prefs& prefs() { return prefs_; }
  Input& input() { return input_; }
  RoomService* room() { return room_.get(); }
  // The networked objects of the room service; none without a service.
  NetworkObjects* network() { return network_.get(); }
  AudioDevice& audio() { return *audio_; }
  bool audioPaused() const { return audioPaused_; }
  void SetAudioPaused(bool paused);  // the global pause of all audio
  Vec2 screenSize() const { return screenSize_; }
  void SetScreenSize(Vec2 s) { screenSize_ = s; }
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
  void RegisterAnimated(Component& owner, Animatable& a) { animated_.push_back({&owner, &a}); }
  void UnregisterAnimated(Animatable& a) {
    std::erase_if(animated_, [&](const AnimatedEntry& e) { return e.animatable == &a; });
  }
  void OnAttached(Component& c);
  void OnActiveChanged(GameObject& root, const std::vector<GameObject*>& turnedOn,
                       const std::vector<GameObject*>& turnedOff);
  bool tracesActive() const { return !building() && sceneReady_; }
  // True while a scene or a template copy is being built: its initial texts and
  // images are the scene's content, not effects, and are not traced.
  bool building() const { return !builds_.empty(); }

 private:
  struct CoroutineEntry {
    Routine::Handle handle;
    const Component* owner;
    double wakeAt = 0;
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
  // Runs `make` as one build: set-up of what it made waits until it is done.
  void BuildThenAwaken(const std::function<void()>& make);
  void RunFixedSteps();
  void RunStarts();
  void RunUpdates();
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
  std::vector<std::vector<Component*>> builds_;  // components attached during each build in progress
  bool destroyedPending_ = false;
  bool quit_ = false;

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
  std::unique_ptr<NetworkObjects> network_;  // after room_: it leaves the service before the service goes
  Vec2 screenSize_;
};

inline Engine& Component::engine() const { return object_->engine(); }
template <class T>
T* Component::FindObjectOfType() const {
  return engine().FindObjectOfType<T>();
}

}  // namespace qf
