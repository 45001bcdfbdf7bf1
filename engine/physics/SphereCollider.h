#pragma once
// A sphere collider; its radius grows with the object's largest scale.
#include "engine/physics/Collider.h"

namespace sky {

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;  ///< units, before the object's scale

  ColliderPlacement Placement() const override;
  static void Register();

 protected:
  vec4 Dimensions() const override { return {radius, 0.0f, 0.0f, 0.0f}; }
};

}  // namespace sky
