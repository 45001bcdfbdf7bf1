/*
 * Forwards a component's lookups and routine calls to its object and scene, so object_ must be set
 * before they are used.
 */
#include "engine/core/Component.h"

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"

namespace sky {

Transform& Component::transform() const { return object_->transform(); }
Scene& Component::scene() const { return object_->scene(); }
const Time& Component::time() const { return object_->scene().time(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (enabled)
    scene().Wake(*this);
  else if (live_) {
    // Cleared before the callback, so isActiveAndEnabled() is already false inside OnDisable.
    live_ = false;
    OnDisable();
  }
}

RoutineHandle Component::StartRoutine(Routine routine) { return scene().StartRoutine(*this, std::move(routine)); }
void Component::StopRoutine(RoutineHandle handle) { scene().StopRoutine(handle); }
void Component::StopAllRoutines() { scene().StopRoutinesOf(*this); }

}  // namespace sky
