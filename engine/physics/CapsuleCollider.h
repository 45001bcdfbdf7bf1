#pragma once
// A capsule collider along the object's local y axis; it turns with the object.
#include "engine/physics/Collider.h"

namespace sky {

class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;  ///< units, before the object's scale (the larger of x and z)
  float height = 2.0f;  ///< units, caps included, before the object's y scale; below 2 * radius it is a sphere

  ColliderPlacement Placement() const override;
  static void Register();

 protected:
  vec4 Dimensions() const override { return {radius, height, 0.0f, 0.0f}; }
};

}  // namespace sky
