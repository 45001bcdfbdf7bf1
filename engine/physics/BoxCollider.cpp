/*
 * Turns a box given in its object's frame into a placement that follows the Transform, and
 * registers its fields by name.
 */
#include "engine/physics/BoxCollider.h"

#include "engine/core/Transform.h"
#include "engine/scene/Registry.h"

namespace sky {

ColliderPlacement BoxCollider::Placement() const {
  const Transform& t = transform();
  ColliderPlacement p;
  p.shape.kind = geometry::ShapeKind::Box;
  // The absolute value keeps extents positive under a mirroring scale: size 2 with scale -3 gives
  // a half extent of 3.
  p.shape.halfExtents = 0.5f * glm::abs(size * t.lossyScale());
  p.position = t.TransformPoint(center);
  p.rotation = t.rotation();
  return p;
}

void BoxCollider::Register() {
  Registry::Instance()
      .Type<BoxCollider>("BoxCollider")
      .Field<vec3>("center", &BoxCollider::center, "units, in the object's frame: where the shape's centre sits")
      .Field("size", &BoxCollider::size, "units, in the object's frame: full edge lengths")
      .Field<bool>("isTrigger", &BoxCollider::isTrigger,
                   "true: a volume that reports what enters and leaves, never blocks (hazards); false: solid");
}

}  // namespace sky
