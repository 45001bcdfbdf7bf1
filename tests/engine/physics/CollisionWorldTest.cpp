/*
 * Checks a collision world with bare colliders, without a scene or components. Small builders turn
 * a centre and sizes into a descriptor, Trigger and Mover set one flag on such a descriptor, and
 * the tests add the results to the fixture's own world and keep the handles to compare with what
 * queries return. Rays, sphere overlaps and solid collection are asked directly. Trigger pairs are
 * read from entered and exited after Pass, or from the list handed to SetEnabled and Remove.
 */
#include "engine/physics/CollisionWorld.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace sky {
namespace {

using geometry::ShapeKind;

constexpr float kEps = 1e-4f;

// Takes the full size and stores half of it: a box at z = 5 with size 2 has its faces at z = 4 and
// z = 6, which is where the expected ray distances come from.
ColliderDesc BoxDesc(glm::vec3 center, glm::vec3 size, int layer = 0) {
  ColliderDesc d;
  d.shape.kind = ShapeKind::Box;
  d.shape.halfExtents = 0.5f * size;
  d.position = center;
  d.layer = layer;
  return d;
}
ColliderDesc SphereDesc(glm::vec3 center, float radius) {
  ColliderDesc d;
  d.shape.kind = ShapeKind::Sphere;
  d.shape.radius = radius;
  d.position = center;
  return d;
}
ColliderDesc CapsuleDesc(glm::vec3 center, float radius, float height) {
  ColliderDesc d;
  d.shape.kind = ShapeKind::Capsule;
  d.shape.radius = radius;
  d.shape.height = height;
  d.position = center;
  return d;
}
// Works on a copy, so it can wrap any builder inline and leaves a descriptor held by the caller
// unchanged.
ColliderDesc Trigger(ColliderDesc d) {
  d.isTrigger = true;
  return d;
}
ColliderDesc Mover(ColliderDesc d) {
  d.isMover = true;
  return d;
}

class CollisionWorldTest : public ::testing::Test {
 protected:
  CollisionWorld world;
  std::vector<ColliderPair> entered, exited;

  // One trigger update. Both lists are expected to hold the changes of this pass alone, so a test
  // must read them before it calls Pass again.
  void Pass() { world.UpdateTriggers(entered, exited); }
  // Accepts the two handles in either order, so the tests do not depend on which side of a pair
  // the trigger is on.
  static bool Has(const std::vector<ColliderPair>& list, ColliderHandle x, ColliderHandle y) {
    return std::any_of(list.begin(), list.end(),
                       [&](const ColliderPair& p) { return (p.a == x && p.b == y) || (p.a == y && p.b == x); });
  }
};

TEST_F(CollisionWorldTest, RaycastFindsTheNearestVisibleCollider) {
  const auto near = world.Add(BoxDesc({0, 0, 5}, glm::vec3(2), 1));
  const auto trigger = world.Add(Trigger(BoxDesc({0, 0, 3}, glm::vec3(1), 0)));
  const auto far = world.Add(SphereDesc({0, 0, 10}, 1.0f));
  ColliderHit hit;
  // The direction has length 2, yet the distance below is in world units: the trigger's near face
  // is at 3 - 0.5 = 2.5. An infinite range must work as well.
  ASSERT_TRUE(world.Raycast({0, 0, 0}, {0, 0, 2}, std::numeric_limits<float>::infinity(), 0xFFFFFFFFu,
                            QueryTriggers::Collide, hit));
  EXPECT_EQ(hit.collider, trigger) << "triggers are seen by default";
  EXPECT_NEAR(hit.distance, 2.5f, kEps);

  ASSERT_TRUE(world.Raycast({0, 0, 0}, {0, 0, 1}, 100.0f, 0xFFFFFFFFu, QueryTriggers::Ignore, hit));
  EXPECT_EQ(hit.collider, near);
  EXPECT_NEAR(hit.distance, 4.0f, kEps);
  EXPECT_NEAR(hit.point.z, 4.0f, kEps);
  // The normal faces back along the ray, out of the box.
  EXPECT_NEAR(hit.normal.z, -1.0f, kEps);

  // Layer 1 left out of the mask: the ray passes the box and meets the sphere.
  ASSERT_TRUE(world.Raycast({0, 0, 0}, {0, 0, 1}, 100.0f, 0x1u, QueryTriggers::Ignore, hit));
  // Mask 0x1 keeps layer 0 alone, where the sphere is; its near point is at 10 - 1 = 9, so the
  // range of 8.9 below just fails to reach it.
  EXPECT_EQ(hit.collider, far);
  EXPECT_NEAR(hit.distance, 9.0f, kEps);
  EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 1}, 8.9f, 0x1u, QueryTriggers::Ignore, hit)) << "too short";

  // From inside the box the ray leaves it unseen and meets what lies beyond.
  ASSERT_TRUE(world.Raycast({0, 0, 5}, {0, 0, 1}, 100.0f, 0xFFFFFFFFu, QueryTriggers::Ignore, hit));
  // The ray starts at the centre of the box on z = 5, and a start inside a shape gives no hit on
  // that shape.
  EXPECT_EQ(hit.collider, far);
}

TEST_F(CollisionWorldTest, RaycastFollowsMovedAndDisabledColliders) {
  const auto box = world.Add(BoxDesc({0, 0, 5}, glm::vec3(2)));
  ColliderHit hit;
  world.SetPose(box, {0, 0, 20}, glm::quat(1, 0, 0, 0));
  ASSERT_TRUE(world.Raycast({0, 0, 0}, {0, 0, 1}, 100.0f, 0xFFFFFFFFu, QueryTriggers::Collide, hit));
  // The box has half extent 1, so at z = 20 its near face is at 19. No update call stands between
  // SetPose and the ray.
  EXPECT_NEAR(hit.distance, 19.0f, kEps);
  world.SetEnabled(box, false);
  EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 1}, 100.0f, 0xFFFFFFFFu, QueryTriggers::Collide, hit));
  // Enabling brings the box back under the same handle and at the pose it had; after Remove the
  // handle is no longer contained.
  world.SetEnabled(box, true);
  EXPECT_TRUE(world.Raycast({0, 0, 0}, {0, 0, 1}, 100.0f, 0xFFFFFFFFu, QueryTriggers::Collide, hit));
  world.Remove(box);
  EXPECT_FALSE(world.Contains(box));
  EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 1}, 100.0f, 0xFFFFFFFFu, QueryTriggers::Collide, hit));
}

TEST_F(CollisionWorldTest, QueriesOfALayerSeeItsCollidersWhereverTheyMovedWhileNoQueryLookedThere) {
  constexpr std::uint32_t kOnlyLayer0 = 1u << 0, kOnlyLayer2 = 1u << 2, kOnlyLayer3 = 1u << 3;
  const auto floor = world.Add(BoxDesc({0, -0.5f, 0}, {100, 1, 100}));
  ColliderHandle walkers[3];
  for (int i = 0; i < 3; ++i) walkers[i] = world.Add(Mover(CapsuleDesc({i * 10.0f, 1, 0}, 0.5f, 2.0f)));
  // The descriptors put the walkers on layer 0; this moves them to layer 2, so that the floor rays
  // in the loop below cannot see them.
  for (auto h : walkers) world.SetFilter(h, 2, 0xFFFFFFFFu);
  ColliderHit hit;
  // Many moves while only layer 0 is asked about.
  for (int step = 1; step <= 40; ++step) {
    // After 40 steps of 0.5 the walkers stand at z = 20, far from the z = 0 where they were added.
    for (int i = 0; i < 3; ++i) world.SetPose(walkers[i], {i * 10.0f, 1, step * 0.5f}, glm::quat(1, 0, 0, 0));
    ASSERT_TRUE(world.Raycast({0, 5, 0}, {0, -1, 0}, 10.0f, kOnlyLayer0, QueryTriggers::Collide, hit));
    EXPECT_EQ(hit.collider, floor);
  }
  // One of them leaves the world while its leaf is out of date, and its slot is taken again.
  world.Remove(walkers[1]);
  const auto newcomer = world.Add(Mover(CapsuleDesc({10, 1, -30}, 0.5f, 2.0f)));
  world.SetFilter(newcomer, 2, 0xFFFFFFFFu);
  // The newcomer gets its layer and its pose after Add, so both changes must survive although no
  // query of layer 2 has been made yet.
  world.SetPose(newcomer, {10, 1, -35}, glm::quat(1, 0, 0, 0));
  // Another changes layer while out of date.
  world.SetFilter(walkers[2], 3, 0xFFFFFFFFu);

  // The rays reach the last places only, not the first ones.
  ASSERT_TRUE(world.Raycast({0, 1, 30}, {0, 0, -1}, 15.0f, kOnlyLayer2, QueryTriggers::Collide, hit));
  EXPECT_EQ(hit.collider, walkers[0]);
  // The ray covers z from 30 down to 15. The capsule's surface is at 20.5, hence 30 - 20.5 = 9.5,
  // while a walker left at z = 0 would be out of reach.
  EXPECT_NEAR(hit.distance, 9.5f, kEps);  // at z = 20
  ASSERT_TRUE(world.Raycast({10, 1, -50}, {0, 0, 1}, 15.0f, kOnlyLayer2, QueryTriggers::Collide, hit));
  EXPECT_EQ(hit.collider, newcomer);
  // From z = -50 the ray ends at -35. The surface is at -35.5, hence 14.5; at its first place, z =
  // -30, the newcomer would be missed.
  EXPECT_NEAR(hit.distance, 14.5f, kEps);  // at z = -35
  // Passes through the spot where the removed walker last stood, x = 10 and z = 20. Nothing may
  // answer there, even though the handle has gone.
  EXPECT_FALSE(world.Raycast({10, 1, 30}, {0, 0, -1}, 15.0f, kOnlyLayer2, QueryTriggers::Collide, hit));
  std::vector<ColliderHit> found;
  // The third walker is at this point but now belongs to layer 3: the old layer must miss it and
  // the new one must find it.
  world.OverlapSphere({20, 1, 20}, 0.2f, kOnlyLayer2, QueryTriggers::Collide, found);
  EXPECT_TRUE(found.empty());
  world.OverlapSphere({20, 1, 20}, 0.2f, kOnlyLayer3, QueryTriggers::Collide, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].collider, walkers[2]);
}

TEST_F(CollisionWorldTest, OverlapSphereIsExactNotJustBounds) {
  const auto box = world.Add(BoxDesc({0, 0, 0}, glm::vec3(2)));
  const auto capsule = world.Add(CapsuleDesc({3, 0, 0}, 0.5f, 2.0f));
  const auto trigger = world.Add(Trigger(SphereDesc({0, 3, 0}, 0.5f)));
  std::vector<ColliderHit> found;
  // Near the box's edge (1, 1): 0.707 away, inside the box's bounds either way.
  world.OverlapSphere({1.5f, 1.5f, 0}, 0.6f, 0xFFFFFFFFu, QueryTriggers::Collide, found);
  EXPECT_TRUE(found.empty());
  world.OverlapSphere({1.5f, 1.5f, 0}, 0.8f, 0xFFFFFFFFu, QueryTriggers::Collide, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].collider, box);

  found.clear();
  // The trigger sphere is the farthest of the three: its centre is 2.121 away, less its radius 0.5
  // leaves 1.621, just under 1.7. The list was cleared first so that the count covers this query
  // alone.
  world.OverlapSphere({1.5f, 1.5f, 0}, 1.7f, 0xFFFFFFFFu, QueryTriggers::Collide, found);
  EXPECT_EQ(found.size(), 3u);
  found.clear();
  world.OverlapSphere({1.5f, 1.5f, 0}, 1.7f, 0xFFFFFFFFu, QueryTriggers::Ignore, found);
  EXPECT_EQ(found.size(), 2u);
  EXPECT_TRUE(std::none_of(found.begin(), found.end(), [&](const ColliderHit& h) { return h.collider == trigger; }));
  EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const ColliderHit& h) { return h.collider == capsule; }));
}

TEST_F(CollisionWorldTest, TriggerPairsEnterAndExitOncePerCrossing) {
  // Trigger spanning x in [4, 6]; a capsule of radius 0.5 touches it for centres in [3.5, 6.5].
  const auto trigger = world.Add(Trigger(BoxDesc({5, 0, 0}, {2, 2, 2})));
  const auto mover = world.Add(Mover(CapsuleDesc({0, 0, 0}, 0.5f, 2.0f)));
  int enters = 0, exits = 0, firstEnter = -1, firstExit = -1;
  for (int i = 0; i <= 40; ++i) {
    world.SetPose(mover, {0.25f * static_cast<float>(i), 0, 0}, glm::quat(1, 0, 0, 0));
    Pass();
    // The increment runs only when the pair was reported, so it counts every report and keeps the
    // index of the first one.
    if (Has(entered, trigger, mover) && enters++ == 0) firstEnter = i;
    if (Has(exited, trigger, mover) && exits++ == 0) firstExit = i;
    // There is a single possible pair here, so no pass may report more than one change, nor an
    // enter and an exit together.
    EXPECT_EQ(entered.size() + exited.size() <= 1, true);
  }
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(exits, 1);
  // Multiples of 0.25 are exact in a float, so step 14 is an exact touch, 3.5 + 0.5 = 4, and
  // touching counts as inside. For the same reason step 26, at x = 6.5, is not yet an exit.
  EXPECT_EQ(firstEnter, 14);  // x = 3.5
  EXPECT_EQ(firstExit, 27);   // x = 6.75, first clear of 6.5
}

TEST_F(CollisionWorldTest, OnlyPairsWithAMoverAreWatched) {
  const auto trigger = world.Add(Trigger(BoxDesc({0, 0, 0}, {4, 4, 4})));
  const auto staticBox = world.Add(BoxDesc({0, 0, 0}, {1, 1, 1}));
  Pass();
  EXPECT_TRUE(entered.empty()) << "two colliders that never moved never report each other";
  // The box moves a little (still inside): from now on it is a mover.
  world.SetPose(staticBox, {0.1f, 0, 0}, glm::quat(1, 0, 0, 0));
  Pass();
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_TRUE(Has(entered, trigger, staticBox));
  Pass();
  EXPECT_TRUE(entered.empty() && exited.empty()) << "staying inside reports nothing";
}

TEST_F(CollisionWorldTest, GroupsAndLayerMasksKeepPairsApart) {
  auto same = Mover(SphereDesc({0, 0, 0}, 1.0f));
  same.group = 7;
  auto ownTrigger = Trigger(SphereDesc({0, 0, 0}, 2.0f));
  ownTrigger.group = 7;
  // Two separate spots, 10 apart, test one rule each: here both colliders share group 7, and at x
  // = 10 the trigger's mask lacks the mover's layer. The mover's own mask stays at its default, so
  // one refusing side is enough.
  world.Add(same);
  world.Add(ownTrigger);
  auto masked = Mover(SphereDesc({10, 0, 0}, 1.0f));
  masked.layer = 3;
  auto blind = Trigger(SphereDesc({10, 0, 0}, 2.0f));
  blind.collisionMask = ~(1u << 3);
  world.Add(masked);
  world.Add(blind);
  Pass();
  EXPECT_TRUE(entered.empty());
}

TEST_F(CollisionWorldTest, RemovedOrDisabledCollidersHandBackTheirExits) {
  const auto trigger = world.Add(Trigger(BoxDesc({0, 0, 0}, {4, 4, 4})));
  const auto a = world.Add(Mover(SphereDesc({0, 0, 0}, 0.5f)));
  const auto b = world.Add(Mover(SphereDesc({1, 0, 0}, 0.5f)));
  Pass();
  ASSERT_EQ(entered.size(), 2u);

  std::vector<ColliderPair> gone;
  // The exit goes to the caller's list at once, without waiting for a pass, and the next pass must
  // not repeat it.
  world.SetEnabled(a, false, &gone);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_TRUE(Has(gone, trigger, a));
  Pass();
  EXPECT_TRUE(entered.empty() && exited.empty()) << "the exit was handed back once, not again";

  world.SetEnabled(a, true);
  Pass();
  // The sphere b never left, so only a is reported as entering.
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_TRUE(Has(entered, trigger, a)) << "back in the world, inside again";

  gone.clear();
  world.Remove(trigger, &gone);
  // Removing the trigger ends its pairs with both spheres, so two exits come back from one call.
  EXPECT_EQ(gone.size(), 2u);
  EXPECT_TRUE(Has(gone, trigger, a) && Has(gone, trigger, b));
  Pass();
  EXPECT_TRUE(entered.empty() && exited.empty());
  EXPECT_EQ(world.overlappingPairCount(), 0u);
}

TEST_F(CollisionWorldTest, TriggerFlagAndShapeChangesTakeEffectAtTheNextPass) {
  const auto volume = world.Add(BoxDesc({0, 0, 0}, {4, 4, 4}));
  const auto mover = world.Add(Mover(SphereDesc({3, 0, 0}, 0.5f)));
  Pass();
  // The volume ends at x = 2 and the sphere begins at 2.5. The new half extent of 3 carries the
  // volume past that, and the flag set before it makes the overlap reportable.
  EXPECT_TRUE(entered.empty()) << "neither is a trigger yet, and they do not touch";
  world.SetTrigger(volume, true);
  ColliderShape bigger;
  bigger.kind = ShapeKind::Box;
  bigger.halfExtents = glm::vec3(3);
  world.SetShape(volume, bigger);
  Pass();
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_TRUE(Has(entered, volume, mover));
}

TEST_F(CollisionWorldTest, CollectSolidsSkipsTriggersOwnGroupAndMaskedLayers) {
  world.Add(BoxDesc({0, 0, 0}, glm::vec3(1)));
  world.Add(Trigger(BoxDesc({0, 0, 0}, glm::vec3(1))));
  auto own = SphereDesc({0, 0, 0}, 1.0f);
  own.group = 5;
  world.Add(own);
  world.Add(BoxDesc({0, 0, 0}, glm::vec3(1), 4));
  auto blind = BoxDesc({0, 0, 0}, glm::vec3(1));
  blind.collisionMask = ~1u;  // does not collide with layer 0
  world.Add(blind);
  std::vector<SolidRef> solids;
  // Asks as a collider of layer 0 and group 5 whose mask lacks layer 4. Each of the last four
  // colliders fails exactly one test: trigger, own group, layer 4, or a mask without layer 0. The
  // first box alone is left.
  world.CollectSolids({glm::vec3(-2), glm::vec3(2)}, 0, ~(1u << 4), 5, solids);
  EXPECT_EQ(solids.size(), 1u);
}

}  // namespace
}  // namespace sky

namespace sky {
namespace {

TEST_F(CollisionWorldTest, ABatchOfSettledCollidersIsFoundByEveryQueryAndStillMeetsMovers) {
  world.BeginBatch();
  std::vector<ColliderHandle> pile, grid;
  // All these boxes share one place, so no division by position can separate them; they also set
  // up the tie between equal distances checked below.
  for (int i = 0; i < 1500; ++i) pile.push_back(world.Add(BoxDesc({0, 0.5f, 0}, {1, 1, 1})));
  // Filled with z running fastest, so box (x, z) is grid[x * 40 + z]. The spacing of 2 leaves a
  // gap of 1 between neighbours.
  for (int x = 0; x < 40; ++x)
    for (int z = 0; z < 40; ++z) grid.push_back(world.Add(BoxDesc({10.0f + 2 * x, 0.5f, 2.0f * z}, {1, 1, 1})));
  const ColliderHandle zone = world.Add(Trigger(BoxDesc({-10, 1, 0}, {4, 2, 4})));
  const ColliderHandle walker = world.Add(Mover(CapsuleDesc({-10, 1, 0}, 0.5f, 2)));
  const ColliderHandle gone = world.Add(BoxDesc({-20, 0.5f, 0}, {1, 1, 1}));
  // Added and removed within the same batch: the ray at x = -20 further down checks that ending
  // the batch does not bring it back.
  world.Remove(gone);
  ColliderHit hit;
  EXPECT_FALSE(world.Raycast({0, 5, 0}, {0, -1, 0}, 10, 0xFFFFFFFFu, QueryTriggers::Collide, hit))
      << "colliders wait outside the broadphase until the batch ends";
  world.EndBatch();

  ASSERT_TRUE(world.Raycast({10.0f + 2 * 17, 5, 2.0f * 23}, {0, -1, 0}, 10, 0xFFFFFFFFu, QueryTriggers::Collide, hit));
  EXPECT_EQ(hit.collider, grid[17 * 40 + 23]);
  // The box tops are at y = 1 and the ray starts at 5, hence 4.
  EXPECT_NEAR(hit.distance, 4.0f, kEps);
  ASSERT_TRUE(world.Raycast({0, 5, 0}, {0, -1, 0}, 10, 0xFFFFFFFFu, QueryTriggers::Collide, hit));
  EXPECT_EQ(hit.collider, pile.front()) << "of hits at one distance, the collider added first";
  std::vector<ColliderHit> found;
  world.OverlapSphere({0, 1, 0}, 0.25f, 0xFFFFFFFFu, QueryTriggers::Collide, found);
  EXPECT_EQ(found.size(), pile.size());
  EXPECT_FALSE(world.Raycast({-20, 5, 0}, {0, -1, 0}, 10, 0xFFFFFFFFu, QueryTriggers::Collide, hit));
  std::vector<SolidRef> solids;
  // The region covers the boxes at x = 10 and 12 with z = 0 and 2; the next ones start at 13.5 and
  // 3.5, outside it.
  world.CollectSolids({{9.5f, 0, -0.5f}, {12.5f, 1, 2.5f}}, 0, 0xFFFFFFFFu, 0, solids);
  EXPECT_EQ(solids.size(), 4u);

  Pass();
  EXPECT_TRUE(Has(entered, zone, walker)) << "a mover of the batch meets its trigger";
  // A settled box that is moved leaves the settled tree and is seen where it went.
  world.SetPose(grid[0], {-10, 1, 0.9f}, glm::quat(1, 0, 0, 0));
  Pass();
  EXPECT_TRUE(Has(entered, zone, grid[0]));
  EXPECT_FALSE(world.Raycast({10, 5, 0}, {0, -1, 0}, 10, 0xFFFFFFFFu, QueryTriggers::Collide, hit))
      << "its old place is empty";
  // The zone reaches up to y = 2, above the moved box's top at 1.5, so triggers are ignored here.
  // The walker, of radius 0.5 at z = 0, is clear of a ray at z = 0.9.
  ASSERT_TRUE(world.Raycast({-10, 5, 0.9f}, {0, -1, 0}, 10, 0xFFFFFFFFu, QueryTriggers::Ignore, hit));
  EXPECT_EQ(hit.collider, grid[0]);
  // The two extra are the zone and the walker; the box removed during the batch is not counted.
  EXPECT_EQ(world.size(), pile.size() + grid.size() + 2);
}

}  // namespace
}  // namespace sky
