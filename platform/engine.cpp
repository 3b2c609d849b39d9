#include "platform/engine.h"

#include <algorithm>
#include <exception>

#include "platform/arrangement.h"
#include "platform/network.h"
#include "platform/room.h"
#include "platform/utf8.h"

namespace qf {

namespace {
// Waits are set from single-precision seconds; a wait of 0.1f must end on the
// frame at 0.1 s, not one frame later because 0.1f is a hair above 0.1.
constexpr double kTimeEpsilon = 1e-6;

// Counts a frame, load or build in progress for as long as it lives.
class Inside {
 public:
  explicit Inside(int& depth) : depth_(depth) { ++depth_; }
  ~Inside() { --depth_; }
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;

 private:
  int& depth_;
};

// True when `o` is switched on all the way up to `root` (within one copy).
bool ActiveWithin(const GameObject& o, const GameObject& root) {
  for (const GameObject* p = &o; p; p = p->parent()) {
    if (!p->activeSelf() || p->destroyed()) return false;
    if (p == &root) return true;
  }
  return false;
}
}  // namespace

Engine::Engine(EngineServices services)
    : random_(services.seed),
      store_(services.store ? std::move(services.store) : std::make_unique<MemoryStore>()),
      prefs_(*store_, trace_),
      audio_(services.audio ? std::move(services.audio) : std::make_unique<NullAudioDevice>()),
      room_(std::move(services.room)),
      roomUnavailable_(std::move(services.roomUnavailable)),
      adverts_(services.adverts ? std::move(services.adverts) : std::make_unique<NoAdverts>()),
      screenSize_(services.screenSize) {
  trace_.SetClock(&realTime_, &frame_);
  if (room_) network_ = std::make_unique<NetworkObjects>(*this, *room_);
}

Engine::~Engine() {
  // The trace's stream belongs to the caller and may already be gone; nothing
  // that happens while the scene is torn down is an effect of the game.
  trace_.Open(nullptr);
  // Coroutine frames may refer to their components: end them first.
  for (auto& c : coroutines_) c.handle.destroy();
  coroutines_.clear();
  updaters_.clear();
  fixedUpdaters_.clear();
  pendingStart_.clear();
  // Children before parents, newest first, so no object outlives what it points at.
  while (!objects_.empty()) objects_.pop_back();
}

template <class F>
void Engine::Guarded(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Log(std::string(what) + " failed: " + e.what());
  } catch (...) {
    Log(std::string(what) + " failed");
  }
}

// ---- scenes -----------------------------------------------------------------

void Engine::RegisterScene(std::string name, SceneBuilder build) { scenes_[std::move(name)] = std::move(build); }

std::vector<std::string> Engine::SceneNames() const {
  std::vector<std::string> names;
  for (auto& [name, _] : scenes_) names.push_back(name);
  return names;
}

void Engine::LoadScene(std::string name) {
  if (!HasScene(name)) {
    Log("no scene named \"" + name + "\"");
    return;
  }
  pendingScene_ = std::move(name);
}

bool Engine::LoadSceneNow(const std::string& name) {
  if (!HasScene(name)) return false;
  if (inside_ > 0) {
    // What is running now may be walking the objects a load would free.
    Log("immediate load of scene \"" + name + "\" deferred to the end of the frame");
    LoadScene(name);
    return false;
  }
  ApplySceneLoad(name);
  return true;
}

void Engine::ApplySceneLoad(const std::string& name) {
  const Inside loading(inside_);
  for (auto& o : objects_) {
    const GameObject* root = o.get();
    while (root->parent_) root = root->parent_;
    if (!root->survivesLoads_ && !o->destroyed_) Destroy(*o);
  }
  CompactCoroutines();
  Sweep();

  activeScene_ = name;
  inputHeld_ = true;
  sceneReady_ = true;  // effects of the scene's set-up are traced; its building is not
  trace_.Scene(name);
  const SceneBuilder build = scenes_.at(name);
  BuildThenAwaken([&] { Guarded("building scene", [&] { build(*this); }); },
                  [](const Component& c) { return Live(&c); });
  Guarded("scene loaded", [&] { sceneLoaded.Raise(name); });
}

void Engine::BuildThenAwaken(const std::function<void()>& make, const std::function<bool(const Component&)>& wake) {
  const Inside building(inside_);
  builds_.emplace_back();
  trace_.SetBuilding(true);
  std::vector<Component*> built;
  {
    // Closed whatever `make` does, or nothing would be traced or set up again.
    struct Close {
      Engine& engine;
      std::vector<Component*>& built;
      ~Close() {
        built = std::move(engine.builds_.back());
        engine.builds_.pop_back();
        engine.trace_.SetBuilding(engine.building());
      }
    } close{*this, built};
    make();
  }
  for (Component* c : built)
    if (wake(*c)) Awaken(*c);
}

// ---- objects ----------------------------------------------------------------

GameObject& Engine::CreateObject(std::string name, GameObject* parent) {
  objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
  GameObject& o = *objects_.back();
  if (parent && parent->destroyed_) {
    // It would outlive its parent: it goes with it instead.
    Log("\"" + o.name_ + "\" created under \"" + parent->name_ + "\", which is destroyed: destroyed with it");
    o.destroyed_ = true;
    destroyedPending_ = true;
  } else if (parent) {
    o.parent_ = parent;
    parent->children_.push_back(&o);
    o.activeInHierarchy_ = parent->activeInHierarchy_;
  }
  return o;
}

GameObject& Engine::Instantiate(const Prefab& prefab, Vec3 position, Quat rotation, GameObject* parent) {
  GameObject* root = nullptr;
  const std::size_t firstMade = objects_.size();  // nothing is swept while a build runs
  try {
    BuildThenAwaken(
        [&] {
          root = &prefab(*this);
          if (parent && !root->SetParent(parent)) Destroy(*root);
          root->SetLocalPosition(position);
          root->SetLocalRotation(rotation);
        },
        [&](const Component& c) { return ActiveWithin(c.gameObject(), *root); });
  } catch (...) {
    for (std::size_t i = firstMade; i < objects_.size(); ++i) Destroy(*objects_[i]);
    throw;
  }
  return *root;
}

void Engine::Destroy(GameObject& object) {
  if (object.destroyed_) return;
  if (object.parent_) std::erase(object.parent_->children_, &object);
  DestroyTree(object);
}

void Engine::DestroyTree(GameObject& object) {
  if (object.destroyed_) return;
  object.destroyed_ = true;
  for (auto& c : object.components_) {
    c->destroyed_ = true;
    c->live_ = false;
    StopCoroutines(*c);
  }
  for (GameObject* child : object.children_) DestroyTree(*child);
  destroyedPending_ = true;
}

void Engine::DontDestroyOnLoad(GameObject& object) {
  GameObject* root = &object;
  while (root->parent_) root = root->parent_;
  root->survivesLoads_ = true;
}

GameObject* Engine::FindObject(std::string_view name, bool includeInactive) const {
  for (auto& o : objects_)
    if (!o->destroyed_ && o->name_ == name && (includeInactive || o->activeInHierarchy())) return o.get();
  return nullptr;
}

void Engine::OnAttached(Component& c) {
  c.live_ = c.object_->activeInHierarchy();
  if (!builds_.empty())
    builds_.back().push_back(&c);
  else if (c.object_->activeInHierarchy())
    Awaken(c);
}

void Engine::OnActiveChanged(GameObject& root, const std::vector<GameObject*>& turnedOn,
                             const std::vector<GameObject*>& turnedOff) {
  if (sceneReady_) trace_.Active(root.name(), root.activeSelf());
  for (GameObject* o : turnedOn)
    for (auto& c : o->components_) c->live_ = true;
  for (GameObject* o : turnedOff)
    for (auto& c : o->components_) {
      c->live_ = false;
      StopCoroutines(*c);
    }
  if (!builds_.empty()) {
    for (GameObject* o : turnedOn)
      for (auto& c : o->components_) builds_.back().push_back(c.get());
    return;
  }
  AwakenObjects(turnedOn);
}

void Engine::Awaken(Component& c) {
  if (c.awoken_ || c.destroyed_) return;
  c.awoken_ = true;
  updaters_.push_back(&c);
  fixedUpdaters_.push_back(&c);
  pendingStart_.push_back(&c);
  const Inside settingUp(inside_);  // also reached between frames, through SetActive
  Guarded("set-up", [&] { c.Awake(); });
}

void Engine::AwakenObjects(const std::vector<GameObject*>& objects) {
  for (GameObject* o : objects) {
    // Indices, not iterators: a set-up may add components or switch objects off.
    for (std::size_t i = 0; i < o->components_.size() && o->activeInHierarchy(); ++i) Awaken(*o->components_[i]);
  }
}

void Engine::Sweep() {
  if (!destroyedPending_) return;
  destroyedPending_ = false;
  auto gone = [](const Component* c) { return c->destroyed_; };
  std::erase_if(updaters_, gone);
  std::erase_if(fixedUpdaters_, gone);
  std::erase_if(pendingStart_, gone);
  // Components unregister themselves from their destructors as the objects go.
  std::vector<std::unique_ptr<GameObject>> doomed;
  for (auto& o : objects_)
    if (o->destroyed_) doomed.push_back(std::move(o));
  std::erase(objects_, nullptr);
  while (!doomed.empty()) doomed.pop_back();
}

// ---- time and the frame -----------------------------------------------------

void Engine::SetTimeScale(float scale) {
  timeScale_ = scale < 0 ? 0 : scale;
  trace_.TimeScale(timeScale_);
}

void Engine::Frame(double realSeconds, Renderer* renderer) {
  const Inside inFrame(inside_);
  ++frame_;
  realTime_ += realSeconds;
  deltaTime_ = static_cast<float>(realSeconds) * timeScale_;
  time_ += static_cast<double>(realSeconds) * timeScale_;

  if (inputHeld_) {
    inputHeld_ = false;
    input_.EndFrame();
  } else {
    DrainInput();
    RouteUi();
  }
  if (room_) Guarded("room service", [&] { room_->Poll(realTime_); });
  Guarded("advert service", [&] { adverts_->Poll(*this); });
  RunFixedSteps();
  RunStarts();
  RunUpdates();
  RunCoroutines();
  RunAnimation();
  if (network_) Guarded("room state", [&] { network_->SendObservedStates(realTime_); });
  ArrangeView();
  if (renderer) {
    const DrawList& list = BuildDrawList();
    Guarded("drawing", [&] { renderer->Draw(list, *this); });
  }

  input_.EndFrame();
  CompactCoroutines();
  Sweep();
  if (pendingScene_) {
    const std::string name = std::move(*pendingScene_);
    pendingScene_.reset();
    ApplySceneLoad(name);
  }
}

void Engine::RunUpdates() {
  RunPass(updaters_, &Component::wantsUpdate_, "frame update", [](Component& c) { c.Update(); });
}

template <class Call>
void Engine::RunPass(std::vector<Component*>& list, bool Component::*wants, const char* what, Call&& call) {
  const std::size_t n = list.size();  // components set up during the pass join the next one
  bool dropped = false;
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (!c->started_ || !Live(c)) continue;
    Guarded(what, [&] { call(*c); });
    dropped |= !(c->*wants);
  }
  // The base versions of the calls clear the flag: such components leave the list for good.
  if (dropped) std::erase_if(list, [wants](const Component* c) { return !(c->*wants); });
}

void Engine::RunFixedSteps() {
  if (timeScale_ <= 0) return;
  fixedAccumulator_ += deltaTime_;
  int steps = 0;
  while (fixedAccumulator_ + kTimeEpsilon >= kFixedStep && steps < kMaxFixedStepsPerFrame) {
    fixedAccumulator_ -= kFixedStep;
    ++steps;
    RunPass(fixedUpdaters_, &Component::wantsFixedUpdate_, "fixed step", [](Component& c) { c.FixedUpdate(); });
  }
  if (steps == kMaxFixedStepsPerFrame && fixedAccumulator_ > kFixedStep) fixedAccumulator_ = 0;
}

void Engine::RunStarts() {
  if (pendingStart_.empty()) return;
  std::vector<Component*> due;
  due.swap(pendingStart_);  // set-ups during this pass start next frame
  std::vector<Component*> waiting;
  for (Component* c : due) {
    if (c->destroyed_ || c->started_) continue;
    if (!c->object_->activeInHierarchy()) {
      waiting.push_back(c);
      continue;
    }
    c->started_ = true;
    Guarded("first frame", [&] { c->Start(); });
  }
  pendingStart_.insert(pendingStart_.begin(), waiting.begin(), waiting.end());
}

void Engine::RunAnimation() {
  const std::size_t n = animated_.size();
  for (std::size_t i = 0; i < n && i < animated_.size(); ++i) {
    const AnimatedEntry e = animated_[i];
    if (Live(e.owner)) Guarded("animation", [&] { e.animatable->Animate(deltaTime_); });
  }
}

// ---- input and the user interface -----------------------------------------

ScopedConnection Engine::AddInputSource(InputSource& source, InputOrder order) {
  auto state = std::make_shared<detail::SlotState>();
  // After the last of its order (or earlier ones), before any later order.
  auto at = std::find_if(inputSources_.begin(), inputSources_.end(),
                         [order](const InputSourceEntry& e) { return e.order > order; });
  inputSources_.insert(at, {order, &source, state});
  return Connection(state);
}

void Engine::DrainInput() {
  std::erase_if(inputSources_, [](const InputSourceEntry& e) { return !e.state->alive; });
  if (inputSources_.empty()) return;
  // A copy: a source may add or drop sources while it pumps; those wait a frame.
  const std::vector<InputSourceEntry> sources = inputSources_;
  for (const InputSourceEntry& e : sources)
    if (e.state->alive) Guarded("input", [&] { e.source->Pump(*this, input_); });
}

Vec2 Engine::CanvasToScreen(Vec2 canvas) const {
  const Vec2 c = canvasSize();
  return {canvas.x * screenSize_.x / c.x, canvas.y * screenSize_.y / c.y};
}

Vec2 Engine::ScreenToCanvas(Vec2 screen) const {
  const Vec2 c = canvasSize();
  return {screen.x * c.x / screenSize_.x, screen.y * c.y / screenSize_.y};
}

void Engine::ArrangeView() {
  // A sideways screen never looks: the desktop's and the tests' frames pay nothing.
  if (!screenUpright_ && !upright_) return;
  // Also those of a scene loaded since, built sideways; an active one turns the view.
  const std::vector<Arrangement*> arrangements = FindObjectsOfType<Arrangement>(true);
  const bool upright = screenUpright_ && std::any_of(arrangements.begin(), arrangements.end(), [](Arrangement* a) {
                         return a->gameObject().activeInHierarchy();
                       });
  if (upright != upright_) {
    const Vec2 before = canvasSize();
    upright_ = upright;
    const Vec2 after = canvasSize();
    screenSize_ = {screenSize_.x * after.x / before.x, screenSize_.y * after.y / before.y};
  }
  for (Arrangement* a : arrangements) a->Apply(upright_);
}

void Engine::UnregisterWidget(Widget& w) {
  std::erase(widgets_, &w);
  if (heldButton_ == &w) heldButton_ = nullptr;
  if (focused_ == &w) focused_ = nullptr;
}

Widget* Engine::UiTargetAt(Vec2 canvas) const {
  Widget* best = nullptr;
  for (Widget* w : widgets_) {  // set-up order: a later one on the same layer is on top
    if (!Live(w) || (best && w->layer < best->layer)) continue;
    const bool takesPresses = (w->kind() == WidgetKind::Button && static_cast<Button*>(w)->interactable) ||
                              w->kind() == WidgetKind::InputField ||
                              (w->kind() == WidgetKind::Panel && static_cast<Panel*>(w)->blocksPresses);
    if (takesPresses && w->Contains(canvas)) best = w;
  }
  return best;
}

void Engine::Focus(InputField* field) {
  if (focused_ == field) return;
  if (InputField* was = focused_) {
    was->focused_ = false;
    focused_ = nullptr;
    Guarded("input field", [&] { was->EndEdit(); });
  }
  if (field) {
    field->focused_ = true;
    focused_ = field;
  }
}

const Panel* Engine::BlockingPanel(std::optional<Vec2> at) const {
  const Panel* top = nullptr;
  for (Widget* w : widgets_) {
    if (!Live(w) || w->kind() != WidgetKind::Panel || !static_cast<Panel*>(w)->blocksPresses) continue;
    if ((!top || w->layer >= top->layer) && (!at || w->Contains(*at))) top = static_cast<Panel*>(w);
  }
  return top;
}

void Engine::BlockCoveredInput() {
  const Vec2 pointer = ScreenToCanvas(input_.pointer);
  if (!BlockingPanel(pointer)) return;
  input_.wheel = 0;
  // A press on the panel ends there: nothing beneath sees it held or dragged.
  if (input_.pointerWentDown) input_.pointerHeld = false;
}

void Engine::RouteUi() {
  if (focused_ && !Live(focused_)) Focus(nullptr);
  BlockCoveredInput();
  if (input_.pointerWentDown) {
    Widget* target = UiTargetAt(ScreenToCanvas(input_.pointer));
    if (target) input_.pointerWentDown = false;  // taken: the table's ray test never sees it
    if (target && target->kind() == WidgetKind::Button) {
      auto* button = static_cast<Button*>(target);
      button->held_ = true;
      heldButton_ = button;
      Guarded("button", [&] { button->Press(); });
    }
    Focus(target && target->kind() == WidgetKind::InputField ? static_cast<InputField*>(target) : nullptr);
  }
  if (heldButton_ && (!input_.pointerHeld || !Live(heldButton_))) {
    heldButton_->held_ = false;
    heldButton_ = nullptr;
  }
  if (!focused_) return;
  InputField* field = focused_;
  Guarded("input field", [&] {
    for (KeyCode key : input_.keysPressed) {
      if (focused_ != field) break;
      switch (key) {
        case KeyCode::Backspace:
          field->Backspace();
          break;
        case KeyCode::Left:
          field->MoveCaret(-1);
          break;
        case KeyCode::Right:
          field->MoveCaret(1);
          break;
        case KeyCode::Home:
          field->MoveCaret(-field->caret());
          break;
        case KeyCode::End:
          field->MoveCaret(static_cast<int>(field->text().size()));
          break;
        default:
          break;
      }
    }
    for (std::size_t at = 0; at < input_.text.size() && focused_ == field;) {
      const std::size_t n = utf8::CharacterLength(input_.text, at);
      field->Type(std::string_view(input_.text).substr(at, n));  // past the limit it is refused
      at += n;
    }
    if (focused_ == field && input_.KeyPressed(KeyCode::Return)) Focus(nullptr);
  });
}

const DrawList& Engine::BuildDrawList() {
  drawList_.sprites.clear();
  drawList_.canvas.clear();
  for (const SpriteRenderer* s : sprites_) {
    if (!Live(s)) continue;
    const GameObject& o = s->gameObject();
    drawList_.sprites.push_back({s, o.position(), o.rotation(), o.lossyScale()});
  }
  for (const Widget* w : widgets_)
    if (Live(w)) drawList_.canvas.push_back({w->kind(), w, w->DrawnRect(), w->layer});
  std::stable_sort(drawList_.canvas.begin(), drawList_.canvas.end(),
                   [](const CanvasItem& a, const CanvasItem& b) { return a.layer < b.layer; });
  return drawList_;
}

// ---- coroutines -------------------------------------------------------------

bool Engine::StartCoroutine(Component& owner, Routine routine) {
  if (!Live(&owner)) return false;
  Routine::Handle h = routine.Release();
  if (!h) return false;
  h.promise().gameClock = &time_;
  h.promise().realClock = &realTime_;
  coroutines_.push_back({h, &owner});
  const Inside running(inside_);  // begun between frames, its first step still may not load now
  Resume(coroutines_.size() - 1);
  return true;
}

void Engine::Resume(std::size_t index) {
  // Copy the handle: the list may grow while the routine runs.
  const Routine::Handle h = coroutines_[index].handle;
  Routine::Innermost(h).resume();  // a child that ends goes straight on into its parent
  CoroutineEntry& entry = coroutines_[index];
  entry.waitedFrom = frame_;
  if (!h.done()) {
    const auto& waiting = Routine::Innermost(h).promise();
    entry.waitKind = waiting.waitKind;
    entry.wakeAt = waiting.wakeAt;
  } else {
    coroutines_[index].finished = true;
    coroutinesEnded_ = true;
    if (auto error = h.promise().error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        Log(std::string("timed sequence failed: ") + e.what());
      } catch (...) {
        Log("timed sequence failed");
      }
    }
  }
}

void Engine::StopCoroutines(const Component& owner) {
  // Only marked here: the routine may be the one running right now. Frames are
  // freed by CompactCoroutines, outside any routine.
  for (auto& c : coroutines_)
    if (c.owner == &owner && !c.finished) c.finished = coroutinesEnded_ = true;
}

void Engine::RunCoroutines() {
  const std::size_t n = coroutines_.size();  // routines begun during the pass wait for the next frame
  for (std::size_t i = 0; i < n; ++i)
    if (DueToResume(i)) Resume(i);
  CompactCoroutines();
}

bool Engine::DueToResume(std::size_t index) {
  const CoroutineEntry& c = coroutines_[index];
  if (c.finished || c.waitedFrom == frame_) return false;
  switch (c.waitKind) {
    case WaitKind::GameTime:
      return c.wakeAt <= time_ + kTimeEpsilon;
    case WaitKind::RealTime:
      return c.wakeAt <= realTime_ + kTimeEpsilon;
    case WaitKind::Condition:
      break;
  }
  const auto& waiting = Routine::Innermost(c.handle).promise();
  bool due = false, failed = true;
  // The condition is game code: it may begin routines (the list grows) or stop this one.
  Guarded("timed sequence's condition", [&] {
    due = !waiting.until || waiting.until();
    failed = false;
  });
  CoroutineEntry& entry = coroutines_[index];
  if (failed) entry.finished = coroutinesEnded_ = true;  // it would fail again every frame
  return due && !entry.finished;
}

void Engine::CompactCoroutines() {
  if (!coroutinesEnded_) return;
  coroutinesEnded_ = false;
  std::vector<Routine::Handle> ended;
  std::erase_if(coroutines_, [&](const CoroutineEntry& c) {
    if (c.finished) ended.push_back(c.handle);
    return c.finished;
  });
  // Freed after the list is settled: a stopped routine's OnCancel action may begin another.
  for (Routine::Handle h : ended) {
    if (!h.done()) Routine::MarkCancelled(h);
    h.destroy();
  }
}

// ---- services ---------------------------------------------------------------

void Engine::SetAudioPaused(bool paused) {
  audioPaused_ = paused;
  audio_->SetPaused(paused);
  trace_.AudioPause(paused);
}

void Engine::Log(std::string_view text) { trace_.Log(text); }

void Engine::NotifyEvent(std::string_view name) {
  trace_.Event(name);
  eventRaised.Raise(name);
}

std::optional<RaycastHit> Engine::Raycast(const Ray& ray) const {
  std::optional<RaycastHit> best;
  for (Collider* c : colliders_) {
    if (!Live(c)) continue;
    if (auto d = c->Intersect(ray); d && (!best || *d < best->distance))
      best = RaycastHit{c, *d, ray.origin + ray.direction * *d};
  }
  return best;
}

std::optional<RaycastHit> Engine::RaycastFromScreen(Vec2 screen) const {
  const Camera* camera = mainCamera();
  if (!camera) return std::nullopt;
  return Raycast(camera->ScreenPointToRay(screen));
}

Camera* Engine::mainCamera() const {
  if (GameObject* o = FindObject("Main Camera"))
    if (auto* cam = o->GetComponent<Camera>()) return cam;
  return FindObjectOfType<Camera>();
}

}  // namespace qf
