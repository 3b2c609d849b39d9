/*
 * Keeps the tree of scene objects consistent and derives world transforms from it. Switching an
 * object or moving it to another parent first updates the stored active flags of the subtree,
 * collecting the objects whose flag flipped, and then hands both lists to the engine. World values
 * are not stored: they are worked out by walking up the parents, so a change to a parent shows at
 * once in what hangs below it.
 */
#include "platform/object.h"

#include <algorithm>

#include "platform/engine.h"

namespace qf {

bool Component::StartCoroutine(Routine routine) { return engine().StartCoroutine(*this, std::move(routine)); }
void Component::StopAllCoroutines() { engine().StopCoroutines(*this); }

GameObject::~GameObject() = default;

void GameObject::Attach(std::unique_ptr<Component> c) {
  // gameObject() dereferences this pointer, so it is set before the engine hears of the component.
  c->object_ = this;
  components_.push_back(std::move(c));
  engine_->OnAttached(*components_.back());
}

void GameObject::SetActive(bool value) {
  if (destroyed_ || activeSelf_ == value) return;
  activeSelf_ = value;
  std::vector<GameObject*> on, off;
  // An object without a parent counts as under an active one. Under an inactive parent both lists
  // stay empty, because only activeSelf_ changed.
  RefreshActive(parent_ ? parent_->activeInHierarchy_ : true, on, off);
  engine_->OnActiveChanged(*this, on, off);
}

void GameObject::RefreshActive(bool parentActive, std::vector<GameObject*>& turnedOn,
                               std::vector<GameObject*>& turnedOff) {
  const bool now = parentActive && activeSelf_;
  if (now == activeInHierarchy_) return;  // nothing below can change either
  activeInHierarchy_ = now;
  (now ? turnedOn : turnedOff).push_back(this);
  for (GameObject* child : children_) child->RefreshActive(now, turnedOn, turnedOff);
}

bool GameObject::SetParent(GameObject* parent) {
  if (parent == parent_) return true;
  if (destroyed_) return false;
  if (parent && parent->destroyed_) {
    engine_->Log("\"" + name_ + "\" not moved under \"" + parent->name_ + "\": it is destroyed");
    return false;
  }
  // The walk starts at the new parent itself, so an object is also refused as its own parent. A
  // cycle would make the upward walks here and in position() endless.
  for (GameObject* p = parent; p; p = p->parent_)
    if (p == this) {
      engine_->Log("\"" + name_ + "\" not moved under its own descendant \"" + parent->name_ + "\"");
      return false;
    }
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  std::vector<GameObject*> on, off;
  RefreshActive(parent_ ? parent_->activeInHierarchy_ : true, on, off);
  if (!on.empty() || !off.empty()) engine_->OnActiveChanged(*this, on, off);
  return true;
}

Vec3 GameObject::position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }
Quat GameObject::rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }
Vec3 GameObject::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

void GameObject::SetPosition(Vec3 world) { localPosition_ = parent_ ? parent_->InverseTransformPoint(world) : world; }
void GameObject::SetRotation(Quat world) { localRotation_ = parent_ ? parent_->rotation().Inverse() * world : world; }

Vec3 GameObject::TransformPoint(Vec3 local) const { return position() + rotation().Rotate(lossyScale() * local); }
// Undoes TransformPoint in reverse order: move, turn, scale. With this object unrotated at x = 1
// and scale 2, local x = 3 maps to 1 + 2 * 3 = 7, and back to (7 - 1) / 2 = 3.
Vec3 GameObject::InverseTransformPoint(Vec3 world) const {
  return rotation().Inverse().Rotate(world - position()) / lossyScale();
}

}  // namespace qf
