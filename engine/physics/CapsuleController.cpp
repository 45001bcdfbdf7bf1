#include "engine/physics/CapsuleController.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/SceneObject.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Registry.h"

namespace sky {
namespace {

/// Contacts handed on per move; a move makes a handful (a few per pass).
constexpr size_t kMaxReportedHits = 32;

/// Bit for bit, so that a move is only ever reused for exactly the same input.
bool SameBits(vec3 a, vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

bool CapsuleController::SameMove(std::uint64_t worldVersion, vec3 start, vec3 displacement,
                                 const CapsuleMotorSettings& settings) const {
  return last_.worldVersion == worldVersion && SameBits(last_.start, start) &&
         SameBits(last_.displacement, displacement) && last_.settings == settings && last_.wasGrounded == grounded_;
}

ColliderPlacement CapsuleController::Placement() const {
  const Transform& t = transform();
  const vec3 s = glm::abs(t.lossyScale());
  ColliderPlacement p;
  p.shape.kind = geometry::ShapeKind::Capsule;
  p.shape.radius = std::abs(radius) * std::max(s.x, s.z);
  p.shape.height = std::max(std::abs(height) * s.y, 2.0f * p.shape.radius);
  p.position = t.TransformPoint(center);
  return p;  // upright: no rotation
}

CollisionFlags CapsuleController::Move(vec3 displacement) {
  if (!inWorld()) return {};
  PhysicsWorld& physics = *physicsWorld();
  // 1. The world as the scene stands now; this capsule itself is placed once, after its move
  // (the move never meets its own group), unless its sizes changed and it needs the full re-read.
  physics.MarkIfFieldsChanged(*this);
  physics.SyncTransforms(this);
  // 2. Sweep and slide from where the object is.
  const ColliderPlacement at = Placement();
  CapsuleMotorSettings settings;
  settings.radius = at.shape.radius;
  settings.height = at.shape.height;
  settings.slopeLimit = slopeLimit;
  settings.stepOffset = stepOffset;
  settings.skinWidth = skinWidth;
  settings.layer = object().layer();
  settings.collisionMask = collisionMask.bits;
  settings.ignoreGroup = group();
  CollisionWorld& world = physics.collisionWorld();
  if (!SameMove(world.version(), at.position, displacement, settings)) {
    CapsuleMotor& motor = physics.motor();
    last_.result = motor.Move(world, settings, at.position, displacement, grounded_);
    last_.hits = motor.hits();
    last_.start = at.position;
    last_.displacement = displacement;
    last_.settings = settings;
    last_.wasGrounded = grounded_;
  }
  const MotorResult r = last_.result;
  grounded_ = r.grounded;
  flags_ = {r.sides, r.above, r.grounded};
  // 3. The object follows the capsule, and the world has the capsule where the move ended.
  const vec3 delta = r.center - at.position;
  ColliderPlacement placed = at;
  if (delta != vec3(0.0f)) {
    transform().SetPosition(transform().position() + delta);
    placed.position = r.center;
  }
  physics.Placed(*this, placed);
  last_.worldVersion = world.version();
  // 4. Contacts, copied first: a component may move the capsule again from its callback.
  // Room for them on the stack, constructed only as far as they are used (most moves have a
  // handful).
  alignas(CapsuleHit) unsigned char room[kMaxReportedHits * sizeof(CapsuleHit)];
  auto* hits = reinterpret_cast<CapsuleHit*>(room);
  size_t count = 0;
  for (const MotorHit& m : last_.hits) {
    if (count == kMaxReportedHits) break;
    new (&hits[count++])
        CapsuleHit{this, static_cast<Collider*>(m.user), m.point, m.normal, m.moveDirection, m.moveLength};
  }
  const CollisionFlags flags = flags_;
  if (count > 0) physics.SendHits(*this, hits, count);
  return flags;
}

void CapsuleController::Register() {
  Registry::Instance()
      .Type<CapsuleController>("CapsuleController")
      .Field<vec3>("center", &CapsuleController::center, "units, in the object's frame: the capsule's middle; half the height up puts its bottom on the object's origin")
      .Field("radius", &CapsuleController::radius, "units, before the object's scale (the larger of x and z)")
      .Field("height", &CapsuleController::height, "units, caps included, before the object's y scale")
      .Field("slopeLimit", &CapsuleController::slopeLimit, "degrees: steepest ground it walks up and stands on; 90 = any")
      .Field("stepOffset", &CapsuleController::stepOffset, "units: highest ledge it steps onto while walking on ground")
      .Field("skinWidth", &CapsuleController::skinWidth, "units: the gap it keeps from what it touches")
      .Members(
          [](const CapsuleController& c, const std::string& name, json& out) {
            if (name != "isGrounded") return false;
            out = c.isGrounded();
            return true;
          },
          [](CapsuleController&, const std::string&, const json&) { return false; });
}

}  // namespace sky
