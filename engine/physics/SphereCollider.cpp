/*
 * Derives the sphere's world placement from its object's Transform whenever Placement is called,
 * and registers the fields under fixed names.
 */
#include "engine/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"
#include "engine/scene/Registry.h"

namespace sky {

ColliderPlacement SphereCollider::Placement() const {
  const Transform& t = transform();
  const vec3 s = glm::abs(t.lossyScale());
  ColliderPlacement p;
  p.shape.kind = geometry::ShapeKind::Sphere;
  // A sphere cannot stretch, so the largest axis scale wins: radius 0.5 under scale (1, -3, 2)
  // gives 1.5. The absolute values keep mirrored scales or a negative radius from giving a
  // negative result.
  p.shape.radius = std::abs(radius) * std::max({s.x, s.y, s.z});
  p.position = t.TransformPoint(center);
  p.rotation = t.rotation();
  return p;
}

void SphereCollider::Register() {
  Registry::Instance()
      .Type<SphereCollider>("SphereCollider")
      .Field<vec3>("center", &SphereCollider::center, "units, in the object's frame: where the shape's centre sits")
      .Field("radius", &SphereCollider::radius, "units, before the object's scale")
      .Field<bool>("isTrigger", &SphereCollider::isTrigger,
                   "true: a volume that reports what enters and leaves, never blocks (hazards); false: solid");
}

}  // namespace sky
