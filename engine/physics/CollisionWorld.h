#pragma once
// The collision world: colliders with world poses, layers and masks, kept in Bullet's dynamic
// AABB trees for the broadphase (the trigger pass's pairs, and the solids near a moving capsule)
// and in one query tree per layer (rays and sphere overlaps walk only the layers of their mask);
// exact box / sphere / capsule geometry for everything narrower.
// Ray casts, sphere overlaps, the solids near a moving capsule, and the trigger pass that
// compares overlapping pairs with the previous pass. Bullet stays behind the pimpl.
//
// Triggers watch "movers": the capsule of a character controller, and every collider that has
// been moved (given a new pose) at least once since it was added. A pair is watched when at
// least one side is a trigger and at least one side is a mover, the layers pass both masks, and
// the two do not share a group. Two colliders that never move never report each other.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/ShapeGeometry.h"

namespace sky {

/// A collider of a CollisionWorld; a removed collider's handle stops matching.
struct ColliderHandle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  ///< 0: no collider
  bool valid() const { return generation != 0; }
  bool operator==(const ColliderHandle&) const = default;
};

/// Shape dimensions in world units (scale already applied).
struct ColliderShape {
  geometry::ShapeKind kind = geometry::ShapeKind::Box;
  glm::vec3 halfExtents{0.5f};  ///< box
  float radius = 0.5f;          ///< sphere, capsule
  float height = 2.0f;          ///< capsule: full length along its local y, caps included
  bool operator==(const ColliderShape&) const = default;
};

struct ColliderDesc {
  ColliderShape shape;
  glm::vec3 position{0.0f};               ///< world position of the shape's centre
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  ///< world rotation of the shape
  int layer = 0;                          ///< 0..31
  std::uint32_t collisionMask = 0xFFFFFFFFu;  ///< layers it collides with (bit n = layer n)
  bool isTrigger = false;                 ///< a volume: reports overlaps, never blocks
  bool isMover = false;                   ///< watched by triggers from the start (character capsule)
  std::uint32_t group = 0;                ///< colliders sharing a non-zero group never meet
  void* user = nullptr;                   ///< the owner's handle, handed back by queries
};

/// How a query treats trigger colliders.
enum class QueryTriggers { Collide, Ignore };

/// A collider met by a ray (point, normal and distance) or found by an overlap (point only).
struct ColliderHit {
  ColliderHandle collider;
  void* user = nullptr;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0.0f;
};

/// Two colliders that started or stopped overlapping.
struct ColliderPair {
  ColliderHandle a, b;
  void* userA = nullptr;
  void* userB = nullptr;
};

/// A solid near a query, as the capsule motor sees it.
struct SolidRef {
  ColliderHandle handle;
  void* user = nullptr;
  const geometry::WorldShape* shape = nullptr;  ///< valid until the world is next changed
};

class CollisionWorld {
 public:
  CollisionWorld();
  ~CollisionWorld();
  CollisionWorld(const CollisionWorld&) = delete;
  CollisionWorld& operator=(const CollisionWorld&) = delete;

  ColliderHandle Add(const ColliderDesc& desc);
  /// Colliders added while a batch is open wait outside the broadphase (queries do not see
  /// them) until EndBatch puts them in together. In a large batch, those that are neither
  /// triggers' watchers nor moved go straight into the broadphase's tree of settled colliders,
  /// built once for all of them, with no pair search among them (two colliders that never move
  /// never report each other); the rest are inserted one by one as outside a batch.
  void BeginBatch();
  void EndBatch();
  bool batchOpen() const;
  /// Removes a collider; the pairs it was overlapping are appended to `exits` (if given).
  void Remove(ColliderHandle h, std::vector<ColliderPair>* exits = nullptr);
  bool Contains(ColliderHandle h) const;

  /// Moves a collider; a changed pose makes it a mover for the trigger pass.
  void SetPose(ColliderHandle h, glm::vec3 position, glm::quat rotation);
  void SetShape(ColliderHandle h, const ColliderShape& shape);
  void SetFilter(ColliderHandle h, int layer, std::uint32_t collisionMask);
  void SetTrigger(ColliderHandle h, bool isTrigger);
  void SetGroup(ColliderHandle h, std::uint32_t group);
  /// A disabled collider is out of the world: no queries, sweeps or pairs. Disabling appends
  /// the pairs it was in to `exits`.
  void SetEnabled(ColliderHandle h, bool enabled, std::vector<ColliderPair>* exits = nullptr);

  bool IsEnabled(ColliderHandle h) const;
  bool IsTrigger(ColliderHandle h) const;
  bool IsMover(ColliderHandle h) const;
  int Layer(ColliderHandle h) const;
  void* User(ColliderHandle h) const;
  const geometry::WorldShape* Shape(ColliderHandle h) const;
  size_t size() const;
  /// Grows with every change a query or sweep could see (colliders added, removed, moved,
  /// reshaped, refiltered, enabled or disabled); equal versions mean equal answers.
  std::uint64_t version() const;

  // Queries. Triggers are seen unless `triggers` is Ignore.
  /// Nearest hit of a ray (direction need not be unit) within maxDistance (infinity allowed);
  /// of hits at the same distance, always the one with the lowest handle index.
  bool Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, std::uint32_t layerMask,
               QueryTriggers triggers, ColliderHit& out) const;
  /// Every collider a sphere touches, appended to `out` in no particular order.
  void OverlapSphere(glm::vec3 center, float radius, std::uint32_t layerMask, QueryTriggers triggers,
                     std::vector<ColliderHit>& out) const;
  /// Solids whose bounds touch `box` and that collide with a mover on `layer` with `mask`,
  /// skipping `ignoreGroup` (when non-zero). Replaces the contents of `out`.
  void CollectSolids(const geometry::Aabb& box, int layer, std::uint32_t mask, std::uint32_t ignoreGroup,
                     std::vector<SolidRef>& out) const;

  /// The trigger pass: pairs that began and ended overlapping since the last pass, each pair
  /// once, in a stable order. Replaces the contents of both lists.
  void UpdateTriggers(std::vector<ColliderPair>& entered, std::vector<ColliderPair>& exited);
  /// Pairs overlapping at the last trigger pass.
  size_t overlappingPairCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sky
