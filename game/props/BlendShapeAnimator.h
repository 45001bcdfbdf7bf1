#pragma once
// Drives one blend-shape weight of a skinned mesh up to a maximum and back down to 0, forever,
// along an easing curve. Each half starts from whatever weight the mesh has at that moment and
// always ends on its exact target.
#include "engine/anim/AnimationCurve.h"
#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "game/common/SceneErrors.h"

namespace game {

class BlendShapeAnimator : public sky::Component {
 public:
  /// Found when the component is created: the object's own mesh, else the first one among its
  /// descendants, depth first. Empty when there is none.
  sky::Ref<sky::SkinnedMesh> skinnedMeshRenderer;
  int blendShapeIndex = 0;             ///< index of the animated blend shape on that mesh
  float maxBlendShapeValue = 100.0f;   ///< percent: upper weight of the cycle (the lower is 0)
  float animationSpeed = 1.0f;         ///< halves/s: each half lasts 1 / animationSpeed s; must be > 0
  /// Progress 0..1 of a half to a blend factor (clamped to [0, 1]); default 3p² − 2p³.
  sky::AnimationCurve animationCurve = sky::AnimationCurve::EaseInOut(0.0f, 0.0f, 1.0f, 1.0f);

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

  /// True while the up-and-down cycle runs.
  bool cycling() const { return cycling_; }

  static void Register();

 private:
  void StartCycle();
  sky::Routine Cycle();
  /// The mesh, or nullptr after logging that it is gone (once).
  sky::SkinnedMesh* LiveMesh();
  /// Whether the mesh has blend shape blendShapeIndex; logs the scene error (once) when not.
  bool HasShape(const sky::SkinnedMesh& mesh);

  bool cycling_ = false;
};

}  // namespace game
