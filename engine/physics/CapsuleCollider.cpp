/*
 * Turns the capsule's sizes and centre, given in the object's frame, into the world-unit shape and
 * pose the physics world keeps, and registers its fields by name.
 */
#include "engine/physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"
#include "engine/scene/Registry.h"

namespace sky {

ColliderPlacement CapsuleCollider::Placement() const {
  const Transform& t = transform();
  // Mirrored objects have negative scale; the absolute value keeps the sizes positive.
  const vec3 s = glm::abs(t.lossyScale());
  ColliderPlacement p;
  p.shape.kind = geometry::ShapeKind::Capsule;
  // A capsule's cross-section stays round, so uneven scale takes the wider axis: radius 0.5 at
  // scale (2, 3, 1) gives 1, and height 2 gives 6.
  p.shape.radius = std::abs(radius) * std::max(s.x, s.z);
  p.shape.height = std::abs(height) * s.y;
  p.position = t.TransformPoint(center);
  p.rotation = t.rotation();
  return p;
}

// collisionMask is not registered here, so it has to be set in code.
void CapsuleCollider::Register() {
  Registry::Instance()
      .Type<CapsuleCollider>("CapsuleCollider")
      .Field<vec3>("center", &CapsuleCollider::center, "units, in the object's frame: where the shape's centre sits")
      .Field("radius", &CapsuleCollider::radius, "units, before the object's scale (the larger of x and z)")
      .Field("height", &CapsuleCollider::height, "units, caps included, before the object's y scale; below 2 * radius it is a sphere")
      .Field<bool>("isTrigger", &CapsuleCollider::isTrigger,
                   "true: a volume that reports what enters and leaves, never blocks (hazards); false: solid");
}

}  // namespace sky
