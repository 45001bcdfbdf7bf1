#include "engine/physics/CollisionWorld.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <btBulletCollisionCommon.h>

namespace sky {
namespace {

using geometry::ShapeKind;
using geometry::WorldShape;

/// Rays "of unlimited length" still need an end point for the broadphase.
constexpr float kLongestRay = 1.0e6f;
/// Batches this large build the settled tree at once; smaller ones are inserted one by one.
constexpr size_t kSettledBuildMinimum = 64;
/// Leaf groups up to this size are paired greedily when the settled tree is built; larger ones
/// are split at their centre (the library's default pairs groups of 128, in cubic time).
constexpr int kSettledBuildGroup = 8;

/// Relative and absolute slack (units) by which a subtree may start beyond the nearest hit
/// and still be looked into.
constexpr float kRayCutoffSlack = 1.0e-4f;
/// Units by which a query tree's leaf is grown when it has to be moved, so that small moves
/// leave the tree as it is.
constexpr float kQueryLeafMargin = 0.05f;

void* SlotData(std::uint32_t i) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(i)); }
std::uint32_t SlotOf(const btDbvtNode* leaf) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(leaf->data));
}

std::uint32_t LayerBit(int layer) { return 1u << static_cast<unsigned>(std::clamp(layer, 0, 31)); }

btVector3 ToBt(glm::vec3 v) { return {v.x, v.y, v.z}; }
btQuaternion ToBt(glm::quat q) { return {q.x, q.y, q.z, q.w}; }
btDbvtVolume VolumeOf(const geometry::Aabb& b) { return btDbvtVolume::FromMM(ToBt(b.min), ToBt(b.max)); }

WorldShape MakeWorldShape(const ColliderShape& s, glm::vec3 position, glm::quat rotation) {
  switch (s.kind) {
    case ShapeKind::Box: return geometry::MakeBox(position, rotation, s.halfExtents);
    case ShapeKind::Sphere: return geometry::MakeSphere(position, s.radius);
    case ShapeKind::Capsule: return geometry::MakeCapsule(position, rotation, s.radius, s.height);
  }
  return {};
}

// Bullet's own shape is kept beside ours so that its objects describe the same world; the
// bounds handed to the broadphase are our exact ones.
std::unique_ptr<btCollisionShape> MakeBulletShape(const WorldShape& s) {
  switch (s.kind) {
    case ShapeKind::Box: {
      auto box = std::make_unique<btBoxShape>(ToBt(s.halfExtents));
      box->setMargin(0.0f);
      return box;
    }
    case ShapeKind::Sphere: return std::make_unique<btSphereShape>(s.radius);
    case ShapeKind::Capsule: return std::make_unique<btCapsuleShape>(s.radius, 2.0f * s.halfSegment);
  }
  return nullptr;
}

std::uint64_t PairKey(std::uint32_t a, std::uint32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<std::uint64_t>(a) << 32) | b;
}

}  // namespace

struct CollisionWorld::Impl {
  struct Record {
    std::uint32_t generation = 0;
    bool alive = false;
    bool enabled = true;
    bool inWorld = false;
    bool moved = false;
    ColliderDesc desc;  ///< pose fields hold the last pose given
    std::unique_ptr<btCollisionShape> bulletShape;
    std::unique_ptr<btCollisionObject> object;
    btDbvtNode* queryLeaf = nullptr;  ///< its leaf in the query tree of its layer, while in the world
    int queryLayer = 0;               ///< that tree's layer
    mutable bool queryStale = false;  ///< its leaf still has older bounds (waiting in staleLeaves)
  };

  /// What queries and sweeps read, packed densely apart from the rest (queries are bound by
  /// memory traffic, not arithmetic).
  struct Hot {
    WorldShape shape;
    std::uint32_t layerBit = 1;
    std::uint32_t collisionMask = 0xFFFFFFFFu;
    std::uint32_t group = 0;
    bool present = false;  ///< alive and enabled
    bool trigger = false;
    void* user = nullptr;
  };

  // Keeps only the pairs the trigger pass cares about in Bullet's pair cache.
  struct TriggerPairFilter : btOverlapFilterCallback {
    const Impl* impl = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
      return impl->Watched(impl->Index(p0), impl->Index(p1));
    }
  };

  btDefaultCollisionConfiguration config{SmallPools()};
  btCollisionDispatcher dispatcher{&config};
  btHashedOverlappingPairCache pairCache;
  TriggerPairFilter pairFilter;
  btDbvtBroadphase broadphase{&pairCache};
  btCollisionWorld world{&dispatcher, &broadphase, &config};

  std::vector<Record> records;
  /// The query trees, one per layer, beside the broadphase (which only finds the trigger
  /// pass's pairs): a query walks the trees of the layers its mask lets through, so the layers
  /// it filters out are never visited. A moved collider's leaf is brought up to date when a
  /// query next walks its layer's tree (the slots waiting are in staleLeaves), so the layers no
  /// query asks about (the characters' own, typically) cost nothing per move.
  mutable btDbvt queryTrees[32];
  mutable std::vector<std::uint32_t> staleLeaves[32];
  std::vector<Hot> hot;                      ///< by slot, beside records
  std::vector<std::uint32_t> slotOfProxy;    ///< by Bullet's proxy id
  std::vector<std::uint32_t> freeSlots;
  size_t liveCount = 0;
  std::uint64_t version = 1;  ///< grows with every change a query could see
  bool batching = false;
  std::vector<std::uint32_t> batch;  ///< slots added while the batch is open
  std::vector<std::uint64_t> overlapping;  ///< sorted keys of the pairs overlapping at the last pass
  std::vector<std::uint64_t> scratchKeys;
  mutable std::vector<std::uint32_t> scratchFound;
  mutable std::vector<const btDbvtNode*> boxStack = std::vector<const btDbvtNode*>(64);
  struct RayStep {
    const btDbvtNode* node;
    float entry;  ///< distance along the ray at which it enters the node's bounds
  };
  mutable std::vector<RayStep> rayStack;

  Impl() {
    pairFilter.impl = this;
    pairCache.setOverlapFilterCallback(&pairFilter);
    // Pairs are only read by the trigger pass: the broadphase looks for them there, once per
    // step, rather than at every pose change.
    broadphase.m_deferedcollide = true;
    // A tenth of the moving tree is rebalanced per step (the library does one leaf): the
    // solids near a move are gathered from this tree, and a crowd of walkers skews it fast.
    broadphase.m_dupdates = 10;
  }
  ~Impl() {
    for (auto& r : records)
      if (r.inWorld) world.removeCollisionObject(r.object.get());
  }

  static btDefaultCollisionConstructionInfo SmallPools() {
    // The dispatcher's narrowphase is never run (the exact tests are ours), so its pools stay small.
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 16;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 16;
    return info;
  }

  static constexpr std::uint32_t kUnmapped = 0xFFFFFFFFu;

  /// Our slot for a Bullet proxy. A proxy being created is not mapped yet (Bullet pairs it
  /// before addCollisionObject returns): its collision object knows.
  std::uint32_t Index(const btBroadphaseProxy* p) const {
    const auto id = static_cast<size_t>(p->m_uniqueId);
    if (id < slotOfProxy.size() && slotOfProxy[id] != kUnmapped) return slotOfProxy[id];
    return static_cast<std::uint32_t>(static_cast<const btCollisionObject*>(p->m_clientObject)->getUserIndex());
  }

  /// Copies what queries read from a record into its packed entry.
  void Pack(std::uint32_t i) {
    const Record& r = records[i];
    Hot& h = hot[i];
    h.layerBit = LayerBit(r.desc.layer);
    h.collisionMask = r.desc.collisionMask;
    h.group = r.desc.group;
    h.present = r.alive && r.enabled;
    h.trigger = r.desc.isTrigger;
    h.user = r.desc.user;
  }

  Record* Find(ColliderHandle h) {
    if (h.generation == 0 || h.index >= records.size()) return nullptr;
    Record& r = records[h.index];
    return (r.alive && r.generation == h.generation) ? &r : nullptr;
  }
  const Record* Find(ColliderHandle h) const { return const_cast<Impl*>(this)->Find(h); }
  ColliderHandle HandleOf(std::uint32_t i) const { return {i, records[i].generation}; }

  bool Mover(const Record& r) const { return r.desc.isMover || r.moved; }

  bool LayersMeet(const Record& a, const Record& b) const {
    return (a.desc.collisionMask & LayerBit(b.desc.layer)) && (b.desc.collisionMask & LayerBit(a.desc.layer));
  }

  bool Watched(std::uint32_t ia, std::uint32_t ib) const {
    if (ia == ib) return false;
    const Record& a = records[ia];
    const Record& b = records[ib];
    if (!a.alive || !b.alive || !a.enabled || !b.enabled) return false;
    if (!a.desc.isTrigger && !b.desc.isTrigger) return false;
    if (!Mover(a) && !Mover(b)) return false;
    if (a.desc.group != 0 && a.desc.group == b.desc.group) return false;
    return LayersMeet(a, b);
  }

  void Insert(std::uint32_t i) {
    PlaceBulletObject(i);
    if (!Enter(i)) return;
    PushBounds(i);
  }

  /// Bullet's object at the last pose given: its bounds when it enters the broadphase.
  void PlaceBulletObject(std::uint32_t i) {
    const Record& r = records[i];
    r.object->setWorldTransform(btTransform(ToBt(glm::quat(r.desc.rotation)), ToBt(r.desc.position)));
  }

  /// Into the broadphase with the bounds of the object's current Bullet transform.
  bool Enter(std::uint32_t i) {
    Record& r = records[i];
    if (r.inWorld || !r.enabled) return false;
    world.addCollisionObject(r.object.get(), static_cast<int>(LayerBit(r.desc.layer)),
                             static_cast<int>(r.desc.collisionMask));
    r.inWorld = true;
    r.queryLayer = r.desc.layer;
    r.queryLeaf = queryTrees[r.queryLayer].insert(
        static_cast<btDbvtProxy*>(r.object->getBroadphaseHandle())->leaf->volume, SlotData(i));
    const auto id = static_cast<size_t>(r.object->getBroadphaseHandle()->m_uniqueId);
    if (id >= slotOfProxy.size()) slotOfProxy.resize(std::max(id + 1, 2 * slotOfProxy.size()), kUnmapped);
    slotOfProxy[id] = i;
    return true;
  }

  void Extract(std::uint32_t i) {
    Record& r = records[i];
    if (!r.inWorld) return;
    world.removeCollisionObject(r.object.get());
    queryTrees[r.queryLayer].remove(r.queryLeaf);
    r.queryLeaf = nullptr;
    r.queryStale = false;
    r.inWorld = false;
  }

  /// The batch's waiting colliders into the broadphase: the settled ones straight into its
  /// settled tree, which is then rebuilt once over all its leaves.
  void InsertBatch() {
    std::vector<std::uint32_t> settled;
    for (std::uint32_t i : batch) {
      const Record& r = records[i];
      if (!r.alive || !r.enabled || r.inWorld) continue;  // gone, hidden, or already in again
      if (batch.size() >= kSettledBuildMinimum && !Mover(r) && !r.desc.isTrigger)
        settled.push_back(i);
      else
        Insert(i);
    }
    batch.clear();
    if (settled.empty()) return;
    // Each enters at a place of its own far outside the course, so that the one-by-one
    // insertion stays shallow even for colliders that all sit in one spot; the real bounds
    // replace those places before the tree is rebuilt from its leaves.
    std::uint32_t scatter = 2463534242u;
    auto far = [&scatter] {
      scatter ^= scatter << 13;
      scatter ^= scatter >> 17;
      scatter ^= scatter << 5;
      return 1.0e7f + static_cast<float>(scatter % 1000000u);
    };
    btDbvt& settledTree = broadphase.m_sets[1];
    for (std::uint32_t i : settled) {
      Record& r = records[i];
      r.object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(far(), far(), far())));
      Enter(i);
      auto* proxy = static_cast<btDbvtProxy*>(r.object->getBroadphaseHandle());
      Unlink(proxy, broadphase.m_stageRoots[proxy->stage]);
      const btDbvtVolume farVolume = proxy->leaf->volume;
      broadphase.m_sets[0].remove(proxy->leaf);
      proxy->leaf = settledTree.insert(farVolume, proxy);
      proxy->stage = btDbvtBroadphase::STAGECOUNT;
      Link(proxy, broadphase.m_stageRoots[btDbvtBroadphase::STAGECOUNT]);
    }
    std::uint32_t rebuilt = 0;  // layers whose query tree got settled leaves
    for (std::uint32_t i : settled) {
      auto* proxy = static_cast<btDbvtProxy*>(records[i].object->getBroadphaseHandle());
      const geometry::Aabb& b = hot[i].shape.bounds;
      proxy->m_aabbMin = ToBt(b.min);
      proxy->m_aabbMax = ToBt(b.max);
      proxy->leaf->volume = btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax);
      const Record& r = records[i];
      r.queryLeaf->volume = proxy->leaf->volume;
      rebuilt |= 1u << static_cast<unsigned>(r.queryLayer);
      r.object->setWorldTransform(btTransform(ToBt(glm::quat(r.desc.rotation)), ToBt(r.desc.position)));
    }
    settledTree.optimizeTopDown(kSettledBuildGroup);
    for (int layer = 0; layer < 32; ++layer)
      if (rebuilt & (1u << static_cast<unsigned>(layer))) queryTrees[layer].optimizeTopDown(kSettledBuildGroup);
  }

  // The broadphase's stage lists (doubly linked through links[0] / links[1]).
  static void Link(btDbvtProxy* p, btDbvtProxy*& list) {
    p->links[0] = nullptr;
    p->links[1] = list;
    if (list) list->links[0] = p;
    list = p;
  }
  static void Unlink(btDbvtProxy* p, btDbvtProxy*& list) {
    if (p->links[0])
      p->links[0]->links[1] = p->links[1];
    else
      list = p->links[1];
    if (p->links[1]) p->links[1]->links[0] = p->links[0];
  }

  /// Out and back in, so that Bullet's pair cache asks the filter again about every overlap.
  void Reinsert(std::uint32_t i) {
    if (!records[i].inWorld) return;
    Extract(i);
    Insert(i);
  }

  /// The broadphase gets the new bounds at once (the order of the solids near a move is its
  /// tree's); the query tree when it is next walked. Bullet's object is placed again only when
  /// it next enters the broadphase: nothing reads its pose in between.
  void PushBounds(std::uint32_t i) {
    Record& r = records[i];
    if (!r.inWorld) {
      PlaceBulletObject(i);
      return;
    }
    const geometry::Aabb& b = hot[i].shape.bounds;
    broadphase.setAabb(r.object->getBroadphaseHandle(), ToBt(b.min), ToBt(b.max), &dispatcher);
    if (!r.queryStale) {
      r.queryStale = true;
      staleLeaves[r.queryLayer].push_back(i);
    }
  }

  /// The leaves of one layer's query tree that moved since it was last walked, in the order
  /// they first moved.
  void RefreshQueryTree(int layer) const {
    auto& stale = staleLeaves[layer];
    for (std::uint32_t i : stale) {
      const Record& r = records[i];
      if (!r.queryStale || r.queryLayer != layer || !r.queryLeaf) continue;
      r.queryStale = false;
      btDbvtVolume volume = VolumeOf(hot[i].shape.bounds);
      queryTrees[layer].update(r.queryLeaf, volume, kQueryLeafMargin);
    }
    stale.clear();
  }

  /// Every leaf of the tree under `root` whose bounds touch `volume`, handed to `leaf` in the
  /// order of a depth-first walk that looks into a node's second child first. The walk is bound
  /// by memory, not arithmetic: a node's children are both tested as soon as it is taken, so
  /// their fetches overlap, and only those that touch are kept on the stack.
  template <class Leaf>
  void WalkBox(const btDbvtNode* root, const btDbvtVolume& volume, Leaf&& leaf) const {
    if (!root || !Intersect(root->volume, volume)) return;
    auto& stack = boxStack;
    size_t top = 0;
    stack[top++] = root;
    while (top > 0) {
      const btDbvtNode* n = stack[--top];
      if (!n->isinternal()) {
        leaf(n);
        continue;
      }
      if (top + 2 > stack.size()) stack.resize(2 * stack.size());
      const btDbvtNode* first = n->childs[0];
      const btDbvtNode* second = n->childs[1];
      if (Intersect(first->volume, volume)) stack[top++] = first;
      if (Intersect(second->volume, volume)) stack[top++] = second;
    }
  }

  void DropPairsOf(std::uint32_t i, std::vector<ColliderPair>* exits) {
    std::erase_if(overlapping, [&](std::uint64_t key) {
      const auto a = static_cast<std::uint32_t>(key >> 32), b = static_cast<std::uint32_t>(key & 0xFFFFFFFFu);
      if (a != i && b != i) return false;
      if (exits) exits->push_back({HandleOf(a), HandleOf(b), records[a].desc.user, records[b].desc.user});
      return true;
    });
  }

  bool Visible(const Hot& h, std::uint32_t layerMask, QueryTriggers triggers) const {
    return h.present && (layerMask & h.layerBit) && !(h.trigger && triggers == QueryTriggers::Ignore);
  }

  void QueryBox(const geometry::Aabb& box, std::vector<std::uint32_t>& found) const {
    // Both of the broadphase's trees (moving and settled proxies), in the order the moves have
    // always seen (it decides between contacts at the same moment), without the allocating
    // stack of the broadphase's own aabbTest.
    found.clear();
    const btDbvtVolume volume = btDbvtVolume::FromMM(ToBt(box.min), ToBt(box.max));
    for (const btDbvt& tree : broadphase.m_sets)
      WalkBox(tree.m_root, volume, [&](const btDbvtNode* n) {
        found.push_back(Index(static_cast<const btBroadphaseProxy*>(n->data)));
      });
  }

  /// As QueryBox, in the query trees of the layers in the mask only: the same colliders, in
  /// another order.
  void QueryLayers(const geometry::Aabb& box, std::uint32_t layerMask, std::vector<std::uint32_t>& found) const {
    found.clear();
    const btDbvtVolume volume = btDbvtVolume::FromMM(ToBt(box.min), ToBt(box.max));
    for (int layer = 0; layer < 32; ++layer) {
      if (!(layerMask & (1u << static_cast<unsigned>(layer)))) continue;
      RefreshQueryTree(layer);
      WalkBox(queryTrees[layer].m_root, volume, [&](const btDbvtNode* n) { found.push_back(SlotOf(n)); });
    }
  }

  /// The nearest visible collider along a unit ray within `reach`; of hits at the same
  /// distance, the one in the lowest slot, whatever the shape of the trees. Nearer
  /// subtrees are looked into first, and a subtree is dropped once a hit nearer than its bounds
  /// is known; colliders the layer or trigger filter hides are never tested.
  bool WalkRay(glm::vec3 origin, glm::vec3 dir, float reach, std::uint32_t layerMask, QueryTriggers triggers,
               ColliderHit& out) const {
    const btVector3 from = ToBt(origin);
    btVector3 inverse;
    unsigned int signs[3];
    for (int i = 0; i < 3; ++i) {
      inverse[i] = dir[i] == 0.0f ? BT_LARGE_FLOAT : 1.0f / dir[i];
      signs[i] = inverse[i] < 0.0f;
    }
    // Bounds may be entered a hair later than the shape inside them (rounding), so a subtree is
    // only dropped when it starts clearly beyond the nearest hit so far.
    float cutoff = reach;
    auto entryOf = [&](const btDbvtNode* n, float& entry) {
      btVector3 bounds[2] = {n->volume.Mins(), n->volume.Maxs()};
      btScalar t = 1.0f;
      if (!btRayAabb2(from, inverse, signs, bounds, t, 0.0f, cutoff)) return false;
      entry = t;
      return true;
    };
    bool any = false;
    std::uint32_t best = 0;
    // The query trees of the layers in the mask in one walk, nearest first.
    auto& stack = rayStack;
    stack.clear();
    for (int layer = 0; layer < 32; ++layer) {
      if (!(layerMask & (1u << static_cast<unsigned>(layer)))) continue;
      RefreshQueryTree(layer);
      const btDbvtNode* root = queryTrees[layer].m_root;
      float entry = 0.0f;
      if (root && entryOf(root, entry)) stack.push_back({root, entry});
    }
    std::sort(stack.begin(), stack.end(), [](const RayStep& x, const RayStep& y) { return x.entry > y.entry; });
    while (!stack.empty()) {
      const auto [n, entry] = stack.back();
      stack.pop_back();
      if (entry > cutoff) continue;
      if (n->isinternal()) {
        float e0 = 0.0f, e1 = 0.0f;
        const bool in0 = entryOf(n->childs[0], e0), in1 = entryOf(n->childs[1], e1);
        if (in0 && in1) {
          const bool firstNearer = e0 <= e1;
          stack.push_back(firstNearer ? RayStep{n->childs[1], e1} : RayStep{n->childs[0], e0});
          stack.push_back(firstNearer ? RayStep{n->childs[0], e0} : RayStep{n->childs[1], e1});
        } else if (in0) {
          stack.push_back({n->childs[0], e0});
        } else if (in1) {
          stack.push_back({n->childs[1], e1});
        }
        continue;
      }
      const std::uint32_t i = SlotOf(n);
      const Hot& h = hot[i];
      if (!Visible(h, layerMask, triggers)) continue;
      geometry::RayEntry hit;
      if (!geometry::Raycast(h.shape, origin, dir, any ? out.distance : reach, hit)) continue;
      if (any && (hit.distance > out.distance || (hit.distance == out.distance && i > best))) continue;
      any = true;
      best = i;
      out.collider = HandleOf(i);
      out.user = h.user;
      out.distance = hit.distance;
      out.normal = hit.normal;
      out.point = origin + dir * hit.distance;
      cutoff = std::min(reach, hit.distance * (1.0f + kRayCutoffSlack) + kRayCutoffSlack);
    }
    return any;
  }
};

CollisionWorld::CollisionWorld() : impl_(std::make_unique<Impl>()) {}
CollisionWorld::~CollisionWorld() = default;

ColliderHandle CollisionWorld::Add(const ColliderDesc& desc) {
  std::uint32_t i;
  if (!impl_->freeSlots.empty()) {
    i = impl_->freeSlots.back();
    impl_->freeSlots.pop_back();
  } else {
    i = static_cast<std::uint32_t>(impl_->records.size());
    impl_->records.emplace_back();
    impl_->hot.emplace_back();
  }
  auto& r = impl_->records[i];
  r.generation = r.generation + 1 == 0 ? 1 : r.generation + 1;
  r.alive = true;
  r.enabled = true;
  r.inWorld = false;
  r.moved = false;
  r.desc = desc;
  r.desc.layer = std::clamp(desc.layer, 0, 31);
  r.desc.rotation = glm::normalize(desc.rotation);
  impl_->hot[i].shape = MakeWorldShape(desc.shape, desc.position, r.desc.rotation);
  impl_->Pack(i);
  r.bulletShape = MakeBulletShape(impl_->hot[i].shape);
  r.object = std::make_unique<btCollisionObject>();
  r.object->setCollisionShape(r.bulletShape.get());
  r.object->setUserIndex(static_cast<int>(i));
  r.object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
  ++impl_->liveCount;
  ++impl_->version;
  impl_->PushBounds(i);
  if (impl_->batching)
    impl_->batch.push_back(i);
  else
    impl_->Insert(i);
  return {i, r.generation};
}

void CollisionWorld::BeginBatch() { impl_->batching = true; }

void CollisionWorld::EndBatch() {
  if (!impl_->batching) return;
  impl_->batching = false;
  ++impl_->version;
  impl_->InsertBatch();
}

bool CollisionWorld::batchOpen() const { return impl_->batching; }

void CollisionWorld::Remove(ColliderHandle h, std::vector<ColliderPair>* exits) {
  auto* r = impl_->Find(h);
  if (!r) return;
  ++impl_->version;
  impl_->DropPairsOf(h.index, exits);
  impl_->Extract(h.index);
  r->alive = false;
  impl_->Pack(h.index);
  r->object.reset();
  r->bulletShape.reset();
  --impl_->liveCount;
  impl_->freeSlots.push_back(h.index);
}

bool CollisionWorld::Contains(ColliderHandle h) const { return impl_->Find(h) != nullptr; }

void CollisionWorld::SetPose(ColliderHandle h, glm::vec3 position, glm::quat rotation) {
  auto* r = impl_->Find(h);
  if (!r) return;
  rotation = glm::normalize(rotation);
  if (position == r->desc.position && rotation == r->desc.rotation) return;
  ++impl_->version;
  r->desc.position = position;
  r->desc.rotation = rotation;
  WorldShape& shape = impl_->hot[h.index].shape;
  shape.center = position;
  if (shape.kind != ShapeKind::Sphere) shape.axes = glm::mat3_cast(rotation);
  geometry::UpdateBounds(shape);
  impl_->PushBounds(h.index);
  if (!r->moved) {
    r->moved = true;
    if (!r->desc.isMover) impl_->Reinsert(h.index);
  }
}

void CollisionWorld::SetShape(ColliderHandle h, const ColliderShape& shape) {
  auto* r = impl_->Find(h);
  if (!r || r->desc.shape == shape) return;
  ++impl_->version;
  const bool wasIn = r->inWorld;
  impl_->Extract(h.index);
  r->desc.shape = shape;
  impl_->hot[h.index].shape = MakeWorldShape(shape, r->desc.position, r->desc.rotation);
  r->bulletShape = MakeBulletShape(impl_->hot[h.index].shape);
  r->object->setCollisionShape(r->bulletShape.get());
  if (wasIn) impl_->Insert(h.index);
}

void CollisionWorld::SetFilter(ColliderHandle h, int layer, std::uint32_t collisionMask) {
  auto* r = impl_->Find(h);
  layer = std::clamp(layer, 0, 31);
  if (!r || (r->desc.layer == layer && r->desc.collisionMask == collisionMask)) return;
  ++impl_->version;
  r->desc.layer = layer;
  r->desc.collisionMask = collisionMask;
  impl_->Pack(h.index);
  impl_->Reinsert(h.index);
}

void CollisionWorld::SetTrigger(ColliderHandle h, bool isTrigger) {
  auto* r = impl_->Find(h);
  if (!r || r->desc.isTrigger == isTrigger) return;
  ++impl_->version;
  r->desc.isTrigger = isTrigger;
  impl_->Pack(h.index);
  impl_->Reinsert(h.index);
}

void CollisionWorld::SetGroup(ColliderHandle h, std::uint32_t group) {
  auto* r = impl_->Find(h);
  if (!r || r->desc.group == group) return;
  ++impl_->version;
  r->desc.group = group;
  impl_->Pack(h.index);
  impl_->Reinsert(h.index);
}

void CollisionWorld::SetEnabled(ColliderHandle h, bool enabled, std::vector<ColliderPair>* exits) {
  auto* r = impl_->Find(h);
  if (!r || r->enabled == enabled) return;
  ++impl_->version;
  if (!enabled) {
    impl_->DropPairsOf(h.index, exits);
    impl_->Extract(h.index);
    r->enabled = false;
  } else {
    r->enabled = true;
    impl_->Insert(h.index);
  }
  impl_->Pack(h.index);
}

bool CollisionWorld::IsEnabled(ColliderHandle h) const {
  const auto* r = impl_->Find(h);
  return r && r->enabled;
}
bool CollisionWorld::IsTrigger(ColliderHandle h) const {
  const auto* r = impl_->Find(h);
  return r && r->desc.isTrigger;
}
bool CollisionWorld::IsMover(ColliderHandle h) const {
  const auto* r = impl_->Find(h);
  return r && impl_->Mover(*r);
}
int CollisionWorld::Layer(ColliderHandle h) const {
  const auto* r = impl_->Find(h);
  return r ? r->desc.layer : 0;
}
void* CollisionWorld::User(ColliderHandle h) const {
  const auto* r = impl_->Find(h);
  return r ? r->desc.user : nullptr;
}
const geometry::WorldShape* CollisionWorld::Shape(ColliderHandle h) const {
  return impl_->Find(h) ? &impl_->hot[h.index].shape : nullptr;
}
size_t CollisionWorld::size() const { return impl_->liveCount; }
std::uint64_t CollisionWorld::version() const { return impl_->version; }

bool CollisionWorld::Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, std::uint32_t layerMask,
                             QueryTriggers triggers, ColliderHit& out) const {
  const float len = glm::length(direction);
  if (!(len > 0.0f) || !(maxDistance >= 0.0f)) return false;
  const glm::vec3 dir = direction / len;
  const float reach = std::min(maxDistance, kLongestRay);
  return impl_->WalkRay(origin, dir, reach, layerMask, triggers, out);
}

void CollisionWorld::OverlapSphere(glm::vec3 center, float radius, std::uint32_t layerMask, QueryTriggers triggers,
                                   std::vector<ColliderHit>& out) const {
  radius = std::abs(radius);
  auto& found = impl_->scratchFound;
  impl_->QueryLayers({center - glm::vec3(radius), center + glm::vec3(radius)}, layerMask, found);
  for (std::uint32_t i : found) {
    const auto& h = impl_->hot[i];
    if (!impl_->Visible(h, layerMask, triggers) || !geometry::OverlapSphere(h.shape, center, radius)) continue;
    ColliderHit hit;
    hit.collider = impl_->HandleOf(i);
    hit.user = h.user;
    hit.point = center;
    out.push_back(hit);
  }
}

void CollisionWorld::CollectSolids(const geometry::Aabb& box, int layer, std::uint32_t mask, std::uint32_t ignoreGroup,
                                   std::vector<SolidRef>& out) const {
  out.clear();
  auto& found = impl_->scratchFound;
  // The order of the solids decides between contacts at the same moment: it stays the
  // broadphase's, as the moves have always had it.
  impl_->QueryBox(box, found);
  const std::uint32_t bit = LayerBit(layer);
  for (std::uint32_t i : found) {
    const auto& h = impl_->hot[i];
    if (!h.present || h.trigger) continue;
    if (ignoreGroup != 0 && h.group == ignoreGroup) continue;
    if (!(mask & h.layerBit) || !(h.collisionMask & bit)) continue;
    out.push_back({impl_->HandleOf(i), h.user, &h.shape});
  }
}

void CollisionWorld::UpdateTriggers(std::vector<ColliderPair>& entered, std::vector<ColliderPair>& exited) {
  entered.clear();
  exited.clear();
  impl_->broadphase.calculateOverlappingPairs(&impl_->dispatcher);

  auto& now = impl_->scratchKeys;
  now.clear();
  btBroadphasePairArray& pairs = impl_->pairCache.getOverlappingPairArray();
  for (int k = 0; k < pairs.size(); ++k) {
    const std::uint32_t a = impl_->Index(pairs[k].m_pProxy0), b = impl_->Index(pairs[k].m_pProxy1);
    // The cache may still hold pairs whose bounds have parted, or that stopped being watched.
    if (!impl_->Watched(a, b)) continue;
    if (geometry::Overlap(impl_->hot[a].shape, impl_->hot[b].shape)) now.push_back(PairKey(a, b));
  }
  std::sort(now.begin(), now.end());
  now.erase(std::unique(now.begin(), now.end()), now.end());

  auto pairOf = [&](std::uint64_t key) {
    const auto a = static_cast<std::uint32_t>(key >> 32), b = static_cast<std::uint32_t>(key & 0xFFFFFFFFu);
    return ColliderPair{impl_->HandleOf(a), impl_->HandleOf(b), impl_->records[a].desc.user,
                        impl_->records[b].desc.user};
  };
  const auto& before = impl_->overlapping;
  size_t i = 0, j = 0;
  while (i < before.size() || j < now.size()) {
    if (j == now.size() || (i < before.size() && before[i] < now[j])) {
      exited.push_back(pairOf(before[i++]));
    } else if (i == before.size() || now[j] < before[i]) {
      entered.push_back(pairOf(now[j++]));
    } else {
      ++i;
      ++j;
    }
  }
  impl_->overlapping.swap(now);
}

size_t CollisionWorld::overlappingPairCount() const { return impl_->overlapping.size(); }

}  // namespace sky
