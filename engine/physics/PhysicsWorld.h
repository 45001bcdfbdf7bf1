#pragma once
// A scene's physics: the collision world its colliders live in, the queries (ray cast, sphere
// overlap and check), gravity, and the physics step the scene runs after each fixed step's
// FixedUpdates: transforms -> world, then the trigger pass.
//
// Transforms are mirrored incrementally: the scene tells the world which transforms changed
// (TransformObserver), and before every query, capsule move and physics step the colliders
// under them are re-read.
//
// Trigger pass: after each physics step, the overlaps between trigger volumes and "movers" are
// compared with the previous step's. Movers are capsule controllers and every collider whose
// object has moved since it entered the world; two colliders that never move never report each
// other, nor do colliders under the same capsule controller (or on the same object). Exits come
// before enters; each goes to every component of both objects (OnTriggerExit / OnTriggerEnter
// with the other collider), once per exit and once per entry. A collider that leaves the world
// while inside (hidden, disabled, destroyed) gets its exits at that moment.
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/physics/CapsuleHit.h"
#include "engine/physics/CapsuleMotor.h"
#include "engine/physics/Collider.h"
#include "engine/physics/CollisionWorld.h"

namespace sky {

class Collider;
class CapsuleController;

inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
inline constexpr float kUnlimitedDistance = std::numeric_limits<float>::infinity();

/// What a ray met.
struct RayHit {
  Collider* collider = nullptr;
  vec3 point{0.0f};
  vec3 normal{0.0f};  ///< unit, the surface's outward normal
  float distance = 0.0f;
};

class PhysicsWorld : public SceneSystem, public TransformObserver {
 public:
  explicit PhysicsWorld(Scene& scene);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  /// The scene's physics world, created on first use.
  static PhysicsWorld& Of(Scene& scene);

  /// units/s²: the scene file's gravity unless set here; (0, -9.81, 0) by default.
  vec3 gravity() const;
  void SetGravity(vec3 gravity);

  // Queries. They see trigger colliders unless told to ignore them. A ray that starts inside a
  // collider does not hit that collider.
  bool Raycast(vec3 origin, vec3 direction, float maxDistance, std::uint32_t layerMask, QueryTriggers triggers,
               RayHit& hit);
  bool Raycast(vec3 origin, vec3 direction, RayHit& hit, float maxDistance = kUnlimitedDistance,
               std::uint32_t layerMask = kAllLayers, QueryTriggers triggers = QueryTriggers::Collide);
  /// Every collider the sphere touches.
  std::vector<Collider*> OverlapSphere(vec3 center, float radius, std::uint32_t layerMask = kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::Collide);
  /// Whether the sphere touches any collider.
  bool CheckSphere(vec3 center, float radius, std::uint32_t layerMask = kAllLayers,
                   QueryTriggers triggers = QueryTriggers::Collide);

  /// Brings every collider whose transform changed up to date (queries and moves do it first).
  void SyncTransforms() { SyncTransforms(nullptr); }
  /// The physics step: code changes to collider fields, transforms, then the trigger pass.
  void FixedStep(float dt) override;

  size_t colliderCount() const { return colliders_.size(); }
  CollisionWorld& collisionWorld() { return world_; }

  void OnTransformChanged(Transform& changed) override;

 private:
  friend class Collider;
  friend class CapsuleController;
  struct GroupInfo {
    std::uint32_t id = 0;
    int colliders = 0;
    int controllers = 0;
  };
  struct PendingEvent {
    bool enter = false;
    Ref<Collider> a, b;
  };

  void Register(Collider& c);
  void Unregister(Collider& c, bool sendExits);
  void Push(Collider& c);
  void MarkSubtree(Transform& t);
  /// As SyncTransforms, leaving out a moving controller that places itself (unless its fields
  /// changed).
  void SyncTransforms(const CapsuleController* self);
  void MarkIfFieldsChanged(Collider& c);
  std::uint32_t GroupOf(const Collider& c) const;
  /// Rays and sphere checks asked again, with the same arguments, of a world whose version
  /// has not changed are answered from here (a character standing still asks the same every
  /// frame). Two entries per hashed question; a new question takes the place of the older.
  struct MemoKey {
    std::uint32_t words[10] = {};  ///< kind, two vectors, distance, mask, trigger treatment
    bool operator==(const MemoKey&) const = default;
  };
  struct Memo {
    std::uint64_t version = 0;  ///< 0: empty
    MemoKey key;
    bool answer = false;
    RayHit hit;
  };
  Memo& MemoFor(bool ray, vec3 a, vec3 b, float maxDistance, std::uint32_t layerMask, QueryTriggers triggers,
                bool& known);
  void Queue(const std::vector<ColliderPair>& pairs, bool enter);
  void Deliver();
  void SendHits(CapsuleController& controller, const CapsuleHit* hits, size_t count);
  /// A controller placing itself (once, after its move): its record gets the shape and
  /// pose at once, and the re-read its own transform change asked for is dropped when nothing
  /// else was marked after it.
  void Placed(CapsuleController& controller, const ColliderPlacement& placement);
  CapsuleMotor& motor() { return motor_; }

  Scene& scene_;
  CollisionWorld world_;
  CapsuleMotor motor_;
  bool gravitySet_ = false;
  vec3 gravity_{0.0f, -9.81f, 0.0f};

  std::vector<Collider*> colliders_;
  std::vector<Collider*> dirty_;
  std::vector<Collider*> fresh_;  ///< entered since the last physics step: fields still being set up
  /// The colliders on each transform that has any, in the order they entered; a transform's
  /// observer tag is 1 + its index here.
  std::vector<std::vector<Collider*>> byTransform_;
  std::vector<std::uint32_t> freeTransformLists_;
  std::unordered_map<const SceneObject*, GroupInfo> groups_;
  std::uint32_t nextGroup_ = 1;

  std::vector<ColliderPair> entered_, exited_, leaving_;
  std::vector<ColliderHit> found_;
  std::vector<Memo> memo_;
  Memo scratchMemo_;               ///< answers that are not kept
  std::uint64_t stepVersion_ = 0;  ///< the world's version at the last physics step
  std::vector<PendingEvent> pending_;
  bool delivering_ = false;
};

}  // namespace sky
