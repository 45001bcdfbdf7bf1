#include "game/props/BlendShapeAnimator.h"

#include <string>

#include "engine/anim/AnimationCurveCodec.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/scene/Registry.h"

namespace game {

namespace {
constexpr const char* kType = "BlendShapeAnimator";
constexpr float kLowerWeight = 0.0f;  ///< percent: the bottom of every cycle

/// The curve's factor kept inside [0, 1]; a value that is not a number counts as 0.
float ClampedFactor(float f) {
  if (!(f >= 0.0f)) return 0.0f;
  return f > 1.0f ? 1.0f : f;
}
}  // namespace

void BlendShapeAnimator::Awake() {
  // Hidden children count too: a mesh shown later is still the one this animator drives.
  skinnedMeshRenderer = object().GetComponentInChildren<sky::SkinnedMesh>(/*includeInactive=*/true);
}

void BlendShapeAnimator::Start() {
  if (!skinnedMeshRenderer) {
    ReportSceneError(*this, kType, "skinnedMeshRenderer",
                   "no SkinnedMesh found on the object or its children; nothing is animated");
    return;
  }
  StartCycle();
}

void BlendShapeAnimator::OnEnable() {
  // Hiding the object ends its routines; once shown again the cycle picks up from the weight the
  // mesh has, rising first.
  if (started() && !cycling_ && skinnedMeshRenderer) StartCycle();
}

void BlendShapeAnimator::OnDisable() {
  if (!object().activeInHierarchy()) cycling_ = false;  // the scene has ended the routine
}

void BlendShapeAnimator::StartCycle() {
  cycling_ = true;
  StartRoutine(Cycle());
}

sky::SkinnedMesh* BlendShapeAnimator::LiveMesh() {
  sky::SkinnedMesh* mesh = skinnedMeshRenderer.get();
  if (!mesh) {
    ReportSceneError(*this, kType, "skinnedMeshRenderer", "the mesh is gone; the animation stops");
    cycling_ = false;
  }
  return mesh;
}

bool BlendShapeAnimator::HasShape(const sky::SkinnedMesh& mesh) {
  if (mesh.blendShapeSet().IsValidIndex(blendShapeIndex)) return true;
  ReportSceneError(*this, kType, "blendShapeIndex",
                 "the mesh has no blend shape " + std::to_string(blendShapeIndex) + " (it has " +
                     std::to_string(mesh.blendShapeCount()) + ")");
  return false;
}

sky::Routine BlendShapeAnimator::Cycle() {
  bool rising = true;
  for (;;) {
    sky::SkinnedMesh* mesh = LiveMesh();
    if (!mesh) co_return;
    // A half cannot run on a shape the mesh lacks or with a speed that gives no duration; it
    // waits (one error each) until the scene data is fixed.
    if (!HasShape(*mesh)) {
      co_await sky::NextFrame{};
      continue;
    }
    if (!(animationSpeed > 0.0f)) {
      ReportSceneError(*this, kType, "animationSpeed", "must be greater than 0 (halves per second)");
      co_await sky::NextFrame{};
      continue;
    }

    // One half, starting at this frame.
    const float target = rising ? maxBlendShapeValue : kLowerWeight;
    const float initial = mesh->GetBlendShapeWeight(blendShapeIndex);
    const float duration = 1.0f / animationSpeed;
    float elapsed = 0.0f;
    bool waited = false;
    while (elapsed < duration) {
      const float f = ClampedFactor(animationCurve.Evaluate(elapsed / duration));
      if (HasShape(*mesh)) mesh->SetBlendShapeWeight(blendShapeIndex, initial + (target - initial) * f);
      elapsed += time().deltaTime;
      co_await sky::NextFrame{};
      waited = true;
      if (!(mesh = LiveMesh())) co_return;
    }
    if (HasShape(*mesh)) mesh->SetBlendShapeWeight(blendShapeIndex, target);
    rising = !rising;
    // A half that ended in its first frame (a huge speed) hands over at the next frame, so the
    // cycle never spins within one frame.
    if (!waited) co_await sky::NextFrame{};
  }
}

void BlendShapeAnimator::Register() {
  sky::Registry::Instance()
      .Type<BlendShapeAnimator>(kType)
      .State("skinnedMeshRenderer", &BlendShapeAnimator::skinnedMeshRenderer, "the mesh whose blend shape is animated")
      .Field("blendShapeIndex", &BlendShapeAnimator::blendShapeIndex, "index of the animated blend shape on that mesh")
      .Field("maxBlendShapeValue", &BlendShapeAnimator::maxBlendShapeValue, "percent: upper weight of the cycle (the lower is 0)")
      .Field("animationSpeed", &BlendShapeAnimator::animationSpeed, "halves/s: each half lasts 1 / animationSpeed s; must be > 0")
      .Field("animationCurve", &BlendShapeAnimator::animationCurve, "easing of each half of the cycle (time and value 0..1)");
}

}  // namespace game
