#pragma once
// A box collider: `size` in the object's frame, scaled and turned with the object.
#include "engine/physics/Collider.h"

namespace sky {

class BoxCollider : public Collider {
 public:
  vec3 size{1.0f};  ///< units, in the object's frame: full edge lengths

  ColliderPlacement Placement() const override;
  static void Register();

 protected:
  vec4 Dimensions() const override { return {size, 0.0f}; }
};

}  // namespace sky
