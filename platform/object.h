#pragma once
// Scene objects and their components. Objects belong to the engine; a
// component belongs to its object and lives exactly as long as it.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/coroutine.h"
#include "platform/event.h"
#include "platform/math.h"

namespace qf {

class Engine;
class GameObject;

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  GameObject& gameObject() const { return *object_; }
  Engine& engine() const;

  // Lifecycle, called by the engine. Awake: first time the object is active
  // (inside the copy for template copies). Start: once, before the first Update.
  virtual void Awake() {}
  virtual void Start() {}
  // The base versions mark the component as not needing the call, so the frame
  // loop skips components that do not override them.
  virtual void Update() { wantsUpdate_ = false; }
  virtual void FixedUpdate() { wantsFixedUpdate_ = false; }

  bool awoken() const { return awoken_; }
  bool started() const { return started_; }

  // Begins a timed sequence bound to this component: it runs to its first wait
  // now and stops when the object is switched off or destroyed. Refused (not
  // run, false) while the object is inactive.
  //
  // The safe form: a member sequence of this component, its arguments copied
  // into the coroutine's frame, so nothing it reads can die before it does:
  //   StartCoroutine(&Seat::Flash, colour, 0.5f);
  template <class C, class... Params, class... Args>
  bool StartCoroutine(Routine (C::*sequence)(Params...), Args&&... args) {
    static_assert(std::is_base_of_v<Component, C>, "a sequence of a component");
    static_assert((!std::is_reference_v<Params> && ...),
                  "a sequence takes its arguments by value, so they live in its frame");
    auto* self = dynamic_cast<C*>(this);
    if (!self) return false;
    return StartCoroutine((self->*sequence)(std::forward<Args>(args)...));
  }
  // A routine already made. Only for calls whose arguments are all copies: a
  // lambda coroutine's captures die with the lambda, before the routine ends.
  bool StartCoroutine(Routine routine);
  void StopAllCoroutines();

  // Keeps a subscription for as long as this component lives.
  void Keep(Connection c) { connections_.emplace_back(std::move(c)); }
  // Subscribes to an Event or a NamedEvent for as long as this component lives;
  // the handler is skipped while the component is switched off or destroyed.
  template <class Source, class F>
  void Listen(Source& source, F&& handler) {
    Keep(source.Subscribe([this, fn = std::forward<F>(handler)](auto&&... args) mutable {
      if (live_) fn(std::forward<decltype(args)>(args)...);
    }));
  }

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* FindObjectOfType() const;

 private:
  friend class GameObject;
  friend class Engine;
  GameObject* object_ = nullptr;
  bool awoken_ = false;
  bool started_ = false;
  bool destroyed_ = false;
  bool wantsUpdate_ = true;
  bool wantsFixedUpdate_ = true;
  bool live_ = false;  // the object is active in the hierarchy and not destroyed; kept by the engine
  std::vector<ScopedConnection> connections_;
};

class GameObject {
 public:
  GameObject(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  Engine& engine() const { return *engine_; }
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_ && !destroyed_; }
  // Off: the object and everything under it stop updating, drawing, being hit,
  // and their coroutines stop. On: objects never active before are set up now.
  void SetActive(bool value);
  bool destroyed() const { return destroyed_; }

  GameObject* parent() const { return parent_; }
  // A destroyed child leaves its parent's list at once.
  std::size_t childCount() const { return children_.size(); }
  GameObject* GetChild(std::size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
  const std::vector<GameObject*>& children() const { return children_; }
  // Keeps the local transform. Refused (false, logged) onto a destroyed object
  // or onto one of its own descendants.
  [[nodiscard]] bool SetParent(GameObject* parent);

  // Transform: local values are stored, world values derived.
  Vec3 localPosition() const { return localPosition_; }
  Quat localRotation() const { return localRotation_; }
  Vec3 localScale() const { return localScale_; }
  void SetLocalPosition(Vec3 p) { localPosition_ = p; }
  void SetLocalRotation(Quat q) { localRotation_ = q; }
  void SetLocalScale(Vec3 s) { localScale_ = s; }
  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossyScale() const;
  void SetPosition(Vec3 world);
  void SetRotation(Quat world);
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    Attach(std::move(owned));
    return ref;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  template <class T>
  T* GetComponentInChildren() const {
    if (auto* t = GetComponent<T>()) return t;
    for (auto* child : children_)
      if (auto* t = child->GetComponentInChildren<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class Engine;
  void Attach(std::unique_ptr<Component> c);
  void RefreshActive(bool parentActive, std::vector<GameObject*>& turnedOn, std::vector<GameObject*>& turnedOff);

  Engine* engine_;
  std::string name_;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Vec3 localPosition_{};
  Quat localRotation_{};
  Vec3 localScale_{1, 1, 1};
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyed_ = false;
  bool survivesLoads_ = false;
};

template <class T>
T* Component::GetComponent() const {
  return object_->GetComponent<T>();
}

}  // namespace qf
