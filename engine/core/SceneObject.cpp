/*
 * Ties components to their object and keeps the effective active state of a subtree up to date. A
 * change of the object's own flag or of its parent ends in RefreshActive, which wakes or disables
 * components and then recurses into the children.
 */
#include "engine/core/SceneObject.h"

#include "engine/core/Scene.h"

namespace sky {

SceneObject::SceneObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() = default;

Component* SceneObject::Attach(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  // Must be set before Register, which outside a batch may run Awake and OnEnable before it
  // returns.
  raw->object_ = this;
  components_.push_back(std::move(component));
  scene_->Register(*raw);
  return raw;
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  Transform* p = transform_.parent();
  RefreshActive(p ? p->object().activeInHierarchy() : true);
}

void SceneObject::OnParentChanged() {
  Transform* p = transform_.parent();
  RefreshActive(p ? p->object().activeInHierarchy() : true);
}

void SceneObject::RefreshActive(bool parentActive) {
  const bool now = parentActive && activeSelf_;
  if (now != activeInHierarchy_) {
    activeInHierarchy_ = now;
    if (!now) {
      // Hidden: routines of the subtree end, as they would with the object gone.
      for (auto& c : components_) scene_->StopRoutinesOf(*c);
    }
    for (auto& c : components_) {
      if (now)
        scene_->Wake(*c);
      else if (c->live_) {
        // Cleared before the callback, so that a nested refresh does not deliver OnDisable twice.
        c->live_ = false;
        c->OnDisable();
      }
    }
  }
  for (Transform* child : transform_.children()) child->object().RefreshActive(activeInHierarchy_);
}

}  // namespace sky
