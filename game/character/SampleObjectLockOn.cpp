/*
 * Connects a trigger volume with the player's controller and shows the target's state on an orb.
 * Start looks up the orb and its renderer once, and Highlight works on those two. The trigger
 * callbacks add this object to the candidates of the controller that entered and remove it on
 * leaving. Which candidate is best is not decided here; Highlight shows what its caller passes in.
 */
#include "game/character/SampleObjectLockOn.h"

#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/render/RenderComponents.h"
#include "engine/scene/Registry.h"
#include "game/character/SamplePlayerAnimationController.h"
#include "game/common/SceneErrors.h"

namespace game {

namespace {
constexpr const char* kType = "SampleObjectLockOn";
constexpr const char* kOrbName = "TargetHighlight";
}  // namespace

void SampleObjectLockOn::Start() {
  sky::Transform* orb = transform().Find(kOrbName);
  // Both references are cleared when the child is missing, which is what Highlight tests before it
  // touches the orb.
  _highlightOrb = orb ? &orb->object() : nullptr;
  _meshRenderer = orb ? orb->object().GetComponent<sky::MeshRenderer>() : nullptr;
  // Without an orb the target still works; only its highlight shows nothing.
  if (!orb)
    ReportSceneError(*this, kType, "_highlightOrb", "no child named \"TargetHighlight\"; the target shows no highlight");
  else if (!_meshRenderer)
    ReportSceneError(*this, kType, "_meshRenderer",
                     "SampleObjectLockOn requires a MeshRenderer on its \"TargetHighlight\" child");
}

void SampleObjectLockOn::OnTriggerEnter(sky::Collider& other) {
  // Only the player's controller takes candidates; runners' controllers are of another class.
  if (auto* player = other.object().GetComponent<SamplePlayerAnimationController>())
    player->AddTargetCandidate(&object());
}

void SampleObjectLockOn::OnTriggerExit(sky::Collider& other) {
  if (auto* player = other.object().GetComponent<SamplePlayerAnimationController>()) {
    player->RemoveTarget(&object());
    // The orb is hidden here whether this target was locked, highlighted or neither. Other
    // colliders leaving the volume do not reach this line, so they cannot switch it off.
    Highlight(false, false);
  }
}

void SampleObjectLockOn::Highlight(bool enable, bool targetLock) {
  const std::string& material = targetLock ? _targetMat : _highlightMat;
  sky::SceneObject* orb = _highlightOrb.get();
  // Nothing is logged here, since Start has already reported the missing orb.
  if (!orb) return;
  orb->SetActive(enable);
  // An orb without a renderer is still shown or hidden; only the change of material is skipped.
  if (enable)
    if (sky::MeshRenderer* renderer = _meshRenderer.get()) renderer->material = material;
}

void SampleObjectLockOn::Register() {
  sky::Registry::Instance()
      .Type<SampleObjectLockOn>(kType)
      .Field("_highlightMat", &SampleObjectLockOn::_highlightMat, "material name: the best candidate, not locked")
      .Field("_targetMat", &SampleObjectLockOn::_targetMat, "material name: locked on")
      .State("_highlightOrb", &SampleObjectLockOn::_highlightOrb, "the child \"TargetHighlight\", found at start-up")
      .State("_meshRenderer", &SampleObjectLockOn::_meshRenderer, "that child's mesh renderer, found at start-up");
}

}  // namespace game
