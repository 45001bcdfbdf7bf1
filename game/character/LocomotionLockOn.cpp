// The locomotion controller's lock-on operations: the candidate list that target volumes fill,
// the choice of the best candidate every frame, and locking on and off.
#include <algorithm>

#include "engine/core/Transform.h"
#include "game/character/LocomotionController.h"
#include "game/character/SampleCameraController.h"
#include "game/character/SampleObjectLockOn.h"

namespace game {

namespace {
constexpr float kLineOfSightWeight = 40.0f;  ///< score of a target dead ahead of the camera
constexpr float kNearnessWeight = 100.0f;    ///< score times distance: nearer targets win
}  // namespace

void LocomotionController::AddTargetCandidate(sky::SceneObject* newTarget) {
  if (newTarget) _currentTargetCandidates.emplace_back(newTarget);
}

void LocomotionController::RemoveTarget(sky::SceneObject* targetToRemove) {
  auto it = std::find_if(_currentTargetCandidates.begin(), _currentTargetCandidates.end(),
                         [targetToRemove](const sky::Ref<sky::SceneObject>& c) { return c.get() == targetToRemove; });
  if (it != _currentTargetCandidates.end()) _currentTargetCandidates.erase(it);
}

void LocomotionController::ToggleLockOn() { EnableLockOn(!_isLockedOn); }

void LocomotionController::EnableLockOn(bool enable) {
  _isStrafing = false;
  _isLockedOn = enable;
  _isStrafing = enable ? !_isSprinting : (_alwaysStrafe || _isAiming);
  if (SampleCameraController* camera = _cameraController.get()) camera->LockOn(enable, _targetLockOnPos.get());
  // Turning lock-on off changes no highlight; the next best-target choice does.
  if (enable && _currentLockOnTarget) Highlight(_currentLockOnTarget.get(), true, true);
}

bool LocomotionController::IsCandidate(const sky::SceneObject* target) const {
  if (!target) return false;
  for (const auto& c : _currentTargetCandidates)
    if (c.get() == target) return true;
  return false;
}

void LocomotionController::Highlight(sky::SceneObject* target, bool enable, bool targetLock) {
  if (!target) return;
  if (SampleObjectLockOn* lockOn = target->GetComponent<SampleObjectLockOn>()) lockOn->Highlight(enable, targetLock);
}

void LocomotionController::UpdateBestTarget() {
  // A target destroyed while it was a candidate is no candidate any more.
  std::erase_if(_currentTargetCandidates, [](const sky::Ref<sky::SceneObject>& c) { return !c; });

  // 1. The best candidate: the only one as it is, otherwise by line of sight and nearness.
  sky::SceneObject* best = nullptr;
  if (_currentTargetCandidates.size() == 1) {
    best = _currentTargetCandidates.front().get();
  } else if (_currentTargetCandidates.size() >= 2) {
    const SampleCameraController& camera = *_cameraController;
    const sky::vec3 self = transform().position();
    float bestScore = 0.0f;
    for (const auto& candidate : _currentTargetCandidates) {
      sky::SceneObject* c = candidate.get();
      Highlight(c, false, false);
      const sky::vec3 position = c->transform().position();
      const sky::vec3 toTarget = sky::math::Normalise(position - camera.GetCameraPosition());
      const float dist = glm::distance(self, position);
      const float score =
          kLineOfSightWeight * glm::dot(toTarget, camera.GetCameraForward()) + kNearnessWeight / dist;
      // Ties keep the earlier candidate; a score of 0 or less is never chosen.
      if (score > bestScore) {
        bestScore = score;
        best = c;
      }
    }
  }

  // 2. Locked on: keep the lock while its target is a candidate, otherwise let go.
  if (_isLockedOn) {
    if (IsCandidate(_currentLockOnTarget.get())) {
      Highlight(_currentLockOnTarget.get(), true, true);
      return;
    }
    _currentLockOnTarget = best;
    EnableLockOn(false);
    return;
  }

  // 3. Not locked on: the best candidate is the one shown.
  _currentLockOnTarget = best;
  if (best) Highlight(best, true, false);
}

}  // namespace game
