#pragma once
// A lock-on target: while the player's character is inside this object's trigger volume it is
// a candidate of the player's controller; its "TargetHighlight" orb shows whether it is the
// best candidate (highlight material) or the locked one (lock material).
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"

namespace sky {
class MeshRenderer;
}

namespace game {

class SampleObjectLockOn : public sky::Component {
 public:
  std::string _highlightMat;  ///< material name: the best candidate, not locked
  std::string _targetMat;     ///< material name: locked on
  sky::Ref<sky::SceneObject> _highlightOrb;   ///< the child "TargetHighlight", found at start-up
  sky::Ref<sky::MeshRenderer> _meshRenderer;  ///< that child's mesh renderer, found at start-up

  void Start() override;
  void OnTriggerEnter(sky::Collider& other) override;
  void OnTriggerExit(sky::Collider& other) override;

  /// Shows the orb (with the lock material if targetLock, else the highlight material) or hides
  /// it; hiding leaves the material as it was.
  void Highlight(bool enable, bool targetLock);

  static void Register();
};

}  // namespace game
