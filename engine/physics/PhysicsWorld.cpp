#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/core/SceneObject.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/Collider.h"
#include "engine/scene/SceneSettings.h"

namespace sky {

PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(scene) { scene_.SetTransformObserver(this); }

PhysicsWorld::~PhysicsWorld() {
  if (scene_.transformObserver() == this) scene_.SetTransformObserver(nullptr);
  for (Collider* c : colliders_) {
    c->registeredTransform_->SetObserverTag(0);
    c->world_ = nullptr;
  }
}

PhysicsWorld& PhysicsWorld::Of(Scene& scene) {
  if (auto* world = scene.GetService<PhysicsWorld>()) return *world;
  return *scene.AddSystem(std::make_unique<PhysicsWorld>(scene));
}

vec3 PhysicsWorld::gravity() const {
  if (!gravitySet_)
    if (const auto* settings = scene_.GetService<SceneSettings>()) return settings->gravity;
  return gravity_;
}

void PhysicsWorld::SetGravity(vec3 gravity) {
  gravity_ = gravity;
  gravitySet_ = true;
}

// ---- colliders ------------------------------------------------------------------------------

void PhysicsWorld::Register(Collider& c) {
  if (c.world_) return;
  const bool controller = c.IsController();
  GroupInfo& group = groups_[&c.object()];
  if (group.id == 0) group.id = nextGroup_++;
  ++group.colliders;
  if (controller) ++group.controllers;

  c.world_ = this;
  c.registeredAsController_ = controller;
  c.registeredTransform_ = &c.transform();
  c.slot_ = colliders_.size();
  colliders_.push_back(&c);
  Transform& on = *c.registeredTransform_;
  if (on.observerTag() == 0) {
    std::uint32_t list;
    if (!freeTransformLists_.empty()) {
      list = freeTransformLists_.back();
      freeTransformLists_.pop_back();
    } else {
      list = static_cast<std::uint32_t>(byTransform_.size());
      byTransform_.emplace_back();
    }
    on.SetObserverTag(list + 1);
  }
  byTransform_[on.observerTag() - 1].push_back(&c);
  c.group_ = GroupOf(c);
  c.synced_ = c.CurrentFields();

  const ColliderPlacement p = c.Placement();
  ColliderDesc d;
  d.shape = p.shape;
  d.position = p.position;
  d.rotation = p.rotation;
  d.layer = c.synced_.layer;
  d.collisionMask = c.synced_.mask;
  d.isTrigger = c.synced_.isTrigger;
  d.isMover = controller;
  d.group = c.group_;
  d.user = &c;
  // Colliders registered together (a scene being loaded) enter the broadphase together, at the
  // next query, move or physics step.
  if (!world_.batchOpen()) world_.BeginBatch();
  c.handle_ = world_.Add(d);
  fresh_.push_back(&c);

  // The colliders under a new controller now belong to its group.
  if (controller && group.controllers == 1) MarkSubtree(c.transform());
}

void PhysicsWorld::Unregister(Collider& c, bool sendExits) {
  if (c.world_ != this) return;
  leaving_.clear();
  world_.Remove(c.handle_, sendExits ? &leaving_ : nullptr);
  c.world_ = nullptr;
  c.handle_ = {};

  colliders_[c.slot_] = colliders_.back();
  colliders_[c.slot_]->slot_ = c.slot_;
  colliders_.pop_back();
  if (c.dirty_) {
    dirty_.erase(std::find(dirty_.begin(), dirty_.end(), &c));
    c.dirty_ = false;
  }
  std::erase(fresh_, &c);
  if (const std::uint32_t tag = c.registeredTransform_->observerTag(); tag != 0) {
    std::vector<Collider*>& on = byTransform_[tag - 1];
    std::erase(on, &c);
    if (on.empty()) {
      freeTransformLists_.push_back(tag - 1);
      c.registeredTransform_->SetObserverTag(0);
    }
  }
  auto group = groups_.find(&c.object());
  bool lastController = false;
  if (group != groups_.end()) {
    if (c.registeredAsController_) lastController = --group->second.controllers == 0;
    if (--group->second.colliders == 0) groups_.erase(group);
  }
  if (lastController && sendExits) MarkSubtree(*c.registeredTransform_);
  c.registeredTransform_ = nullptr;

  if (sendExits && !leaving_.empty()) {
    Queue(leaving_, false);
    Deliver();
  }
}

std::uint32_t PhysicsWorld::GroupOf(const Collider& c) const {
  // The nearest capsule controller at or above the collider owns it; otherwise its own object.
  for (const Transform* t = c.registeredTransform_; t; t = t->parent()) {
    auto it = groups_.find(&t->object());
    if (it != groups_.end() && it->second.controllers > 0) return it->second.id;
  }
  auto own = groups_.find(&c.object());
  return own == groups_.end() ? 0 : own->second.id;
}

void PhysicsWorld::Push(Collider& c) {
  c.synced_ = c.CurrentFields();
  c.group_ = GroupOf(c);
  const ColliderPlacement p = c.Placement();
  world_.SetShape(c.handle_, p.shape);
  world_.SetPose(c.handle_, p.position, p.rotation);
  world_.SetFilter(c.handle_, c.synced_.layer, c.synced_.mask);
  world_.SetTrigger(c.handle_, c.synced_.isTrigger);
  world_.SetGroup(c.handle_, c.group_);
}

void PhysicsWorld::OnTransformChanged(Transform& changed) {
  if (!colliders_.empty()) MarkSubtree(changed);
}

void PhysicsWorld::MarkSubtree(Transform& t) {
  if (const std::uint32_t tag = t.observerTag(); tag != 0)
    for (Collider* c : byTransform_[tag - 1])
      if (!c->dirty_) {
        c->dirty_ = true;
        dirty_.push_back(c);
      }
  for (Transform* child : t.children()) MarkSubtree(*child);
}

void PhysicsWorld::MarkIfFieldsChanged(Collider& c) {
  if (!c.dirty_ && c.CurrentFields() != c.synced_) {
    c.dirty_ = true;
    dirty_.push_back(&c);
  }
}

void PhysicsWorld::SyncTransforms(const CapsuleController* self) {
  world_.EndBatch();
  // A collider made in code gets its fields set just after it enters the world.
  for (Collider* c : fresh_) MarkIfFieldsChanged(*c);
  // Pushing reads transforms only, so no new marks arrive while this runs.
  for (Collider* c : dirty_) {
    c->dirty_ = false;
    if (c == self && c->CurrentFields() == c->synced_) continue;
    Push(*c);
  }
  dirty_.clear();
}

// ---- queries --------------------------------------------------------------------------------

namespace {
constexpr size_t kMemoSets = 2048;  ///< a power of two; two entries each
}  // namespace

PhysicsWorld::Memo& PhysicsWorld::MemoFor(bool ray, vec3 a, vec3 b, float maxDistance, std::uint32_t layerMask,
                                          QueryTriggers triggers, bool& known) {
  // While the world keeps changing within a step (characters walking), a question is never
  // asked twice of one world: the memo is left alone.
  const std::uint64_t version = world_.version();
  if (version != stepVersion_) {
    known = false;
    return scratchMemo_;
  }
  if (memo_.empty()) memo_.resize(2 * kMemoSets);
  // The key's words in pairs, each pair by its own odd constant, straight from the arguments:
  // the products do not wait on each other. The hash only picks the set; the whole key is
  // compared.
  auto bits = [](float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return static_cast<std::uint64_t>(u);
  };
  const std::uint64_t kind = ray ? 1u : 2u;
  std::uint64_t h = (kind | bits(a.x) << 32) * 0x9E3779B97F4A7C15ull +
                    (bits(a.y) | bits(a.z) << 32) * 0xC2B2AE3D27D4EB4Full +
                    (bits(b.x) | bits(b.y) << 32) * 0x165667B19E3779F9ull +
                    (bits(b.z) | bits(maxDistance) << 32) * 0xD6E8FEB86659FD93ull +
                    (layerMask | static_cast<std::uint64_t>(triggers) << 32) * 0xFF51AFD7ED558CCDull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  MemoKey key;
  key.words[0] = static_cast<std::uint32_t>(kind);
  std::memcpy(&key.words[1], &a, sizeof a);
  std::memcpy(&key.words[4], &b, sizeof b);
  std::memcpy(&key.words[7], &maxDistance, sizeof maxDistance);
  key.words[8] = layerMask;
  key.words[9] = static_cast<std::uint32_t>(triggers);
  Memo* set = &memo_[2 * ((h >> 40) & (kMemoSets - 1))];
  for (int k = 0; k < 2; ++k)
    if (set[k].version == version && set[k].key == key) {
      known = true;
      return set[k];
    }
  known = false;
  // The entry from an older world, or else the second (the first keeps the longer-lived one).
  Memo& m = set[0].version != version ? set[0] : set[1];
  m.version = version;
  m.key = key;
  return m;
}

bool PhysicsWorld::Raycast(vec3 origin, vec3 direction, float maxDistance, std::uint32_t layerMask,
                           QueryTriggers triggers, RayHit& hit) {
  SyncTransforms();
  bool known = false;
  Memo& memo = MemoFor(true, origin, direction, maxDistance, layerMask, triggers, known);
  if (!known) {
    ColliderHit h;
    memo.answer = world_.Raycast(origin, direction, maxDistance, layerMask, triggers, h);
    memo.hit = {static_cast<Collider*>(h.user), h.point, h.normal, h.distance};
  }
  if (memo.answer) hit = memo.hit;
  return memo.answer;
}

bool PhysicsWorld::Raycast(vec3 origin, vec3 direction, RayHit& hit, float maxDistance, std::uint32_t layerMask,
                           QueryTriggers triggers) {
  return Raycast(origin, direction, maxDistance, layerMask, triggers, hit);
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(vec3 center, float radius, std::uint32_t layerMask,
                                                   QueryTriggers triggers) {
  SyncTransforms();
  found_.clear();
  world_.OverlapSphere(center, radius, layerMask, triggers, found_);
  std::vector<Collider*> out;
  out.reserve(found_.size());
  for (const ColliderHit& h : found_) out.push_back(static_cast<Collider*>(h.user));
  return out;
}

bool PhysicsWorld::CheckSphere(vec3 center, float radius, std::uint32_t layerMask, QueryTriggers triggers) {
  SyncTransforms();
  bool known = false;
  Memo& memo = MemoFor(false, center, vec3(radius, 0.0f, 0.0f), 0.0f, layerMask, triggers, known);
  if (!known) {
    found_.clear();
    world_.OverlapSphere(center, radius, layerMask, triggers, found_);
    memo.answer = !found_.empty();
  }
  return memo.answer;
}

// ---- the physics step -----------------------------------------------------------------------

void PhysicsWorld::FixedStep(float /*dt*/) {
  // 1. Collider fields changed in code since the last look.
  for (Collider* c : colliders_) MarkIfFieldsChanged(*c);
  // 2. Transforms.
  SyncTransforms();
  fresh_.clear();
  // 3. Triggers: exits first, so that leaving one volume and entering the next in the same
  // step ends inside the next.
  stepVersion_ = world_.version();
  world_.UpdateTriggers(entered_, exited_);
  Queue(exited_, false);
  Queue(entered_, true);
  Deliver();
}

void PhysicsWorld::Queue(const std::vector<ColliderPair>& pairs, bool enter) {
  for (const ColliderPair& p : pairs)
    pending_.push_back({enter, static_cast<Collider*>(p.userA), static_cast<Collider*>(p.userB)});
}

void PhysicsWorld::Deliver() {
  // One delivery at a time: exits caused by a callback (a collider hidden from OnTriggerEnter)
  // join the queue and follow in order.
  if (delivering_) return;
  delivering_ = true;
  auto send = [](Collider& receiver, Collider& other, bool enter) {
    SceneObject& o = receiver.object();
    for (size_t i = 0; i < o.components().size(); ++i) {
      Component* c = o.components()[i].get();
      if (enter)
        c->OnTriggerEnter(other);
      else
        c->OnTriggerExit(other);
    }
  };
  for (size_t i = 0; i < pending_.size(); ++i) {
    const PendingEvent e = pending_[i];
    if (Collider* a = e.a.get())
      if (Collider* b = e.b.get()) send(*a, *b, e.enter);
    if (Collider* b = e.b.get())
      if (Collider* a = e.a.get()) send(*b, *a, e.enter);
  }
  pending_.clear();
  delivering_ = false;
}

void PhysicsWorld::Placed(CapsuleController& controller, const ColliderPlacement& placement) {
  world_.SetShape(controller.handle_, placement.shape);
  world_.SetPose(controller.handle_, placement.position, placement.rotation);
  if (controller.dirty_ && !dirty_.empty() && dirty_.back() == &controller) {
    dirty_.pop_back();
    controller.dirty_ = false;
  }
}

void PhysicsWorld::SendHits(CapsuleController& controller, const CapsuleHit* hits, size_t count) {
  const Ref<CapsuleController> self(&controller);
  for (size_t k = 0; k < count; ++k) {
    if (!self) return;
    SceneObject& o = controller.object();
    for (size_t i = 0; i < o.components().size(); ++i) o.components()[i]->OnCapsuleHit(hits[k]);
  }
}

}  // namespace sky
