// The collider components in a scene: transforms mirrored into the world, the capsule
// controller on scene objects, hits and trigger events delivered to components.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RegisterPhysics.h"
#include "engine/physics/SphereCollider.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneLoader.h"

namespace sky {
namespace {

constexpr float kStep = 0.02f;  ///< s: one frame = one fixed step
// Gap a controller keeps from what it touches; it must equal the default skinWidth, which the
// scene loading test compares with 0.08.
constexpr float kSkin = 0.08f;

/// Writes down what its object hears from physics.
struct Recorder : Component {
  // The name is copied when the event arrives, so counting by name never follows the pointer,
  // whose collider may since have been destroyed with its object.
  struct Event {
    bool enter;
    Collider* other;
    std::string otherName;
  };
  std::vector<Event> events;
  std::vector<CapsuleHit> hits;
  void OnTriggerEnter(Collider& other) override { events.push_back({true, &other, other.object().name()}); }
  void OnTriggerExit(Collider& other) override { events.push_back({false, &other, other.object().name()}); }
  void OnCapsuleHit(const CapsuleHit& hit) override { hits.push_back(hit); }
  // Matches by name alone, so objects sharing a name are counted together; tests that count events
  // give the objects in question distinct names.
  int Count(bool enter, const std::string& name) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const Event& e) {
      return e.enter == enter && e.otherName == name;
    }));
  }
};

// A tiny scene: a 100 x 100 floor whose top is y = 0, and helpers to add boxes, triggers and
// characters (a capsule of radius 0.5 and height 2, centred 1 above the object's origin).
class PhysicsSceneTest : public ::testing::Test {
 protected:
  Scene scene;
  // Must stay declared after scene: members are initialised in order of declaration, and this one
  // needs the scene to exist.
  PhysicsWorld& physics = PhysicsWorld::Of(scene);
  SceneObject* floor = nullptr;

  // The fixed step is set before anything runs, so that scene.Step(kStep) amounts to one physics
  // step.
  void SetUp() override {
    scene.time().fixedDeltaTime = kStep;
    floor = Box("floor", {0, -0.5f, 0}, {100, 1, 100});
  }

  // The size is full, not half, and is set after AddComponent, so the world must also take up
  // fields written just after the collider was created. The Recorder lets a test read the events
  // of this side of a pair.
  SceneObject* Box(const std::string& name, vec3 position, vec3 size, bool trigger = false) {
    SceneObject* o = scene.CreateObject(name);
    o->transform().SetPosition(position);
    auto* box = o->AddComponent<BoxCollider>();
    box->size = size;
    box->isTrigger = trigger;
    o->AddComponent<Recorder>();
    return o;
  }
  // The position given is that of the feet: the centre at y = 1 puts the bottom of the height 2
  // capsule at the object's origin. Radius and height are left at their defaults.
  CapsuleController* Character(const std::string& name, vec3 feet) {
    SceneObject* o = scene.CreateObject(name);
    o->transform().SetPosition(feet);
    auto* c = o->AddComponent<CapsuleController>();
    c->center = {0, 1, 0};
    o->AddComponent<Recorder>();
    return c;
  }
  // Needs an object that has a Recorder, as those made by Box and Character do; the pointer is
  // dereferenced without a test.
  static Recorder& Heard(SceneObject* o) { return *o->GetComponent<Recorder>(); }
  static Recorder& Heard(Component* c) { return Heard(&c->object()); }
  /// Where a character standing on the floor has its origin.
  static constexpr float kStandingY = kSkin;
};

TEST_F(PhysicsSceneTest, QueriesSeeTransformChangesAtOnceIncludingReparenting) {
  SceneObject* platform = Box("platform", {0, 0, 10}, {2, 2, 2});
  SceneObject* crate = Box("crate", {0, 0, 20}, {1, 1, 1});
  RayHit hit;
  ASSERT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.collider, platform->GetComponent<BoxCollider>());
  EXPECT_NEAR(hit.distance, 9.0f, 1e-4f);

  platform->transform().SetPosition({0, 0, 30});
  ASSERT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 1}, hit)) << "moved, no physics step in between";
  // With the platform gone to z = 30, the nearest face is the crate's at 19.5.
  EXPECT_EQ(hit.collider, crate->GetComponent<BoxCollider>());

  // The crate rides on the platform: moving the parent moves the child's collider.
  crate->transform().SetParent(&platform->transform(), true);
  // The crate kept its world place when parented, z = 20 under a platform at 30, an offset of -10.
  // The platform at 50 therefore carries it to 40, with its near face at 39.5.
  platform->transform().SetPosition({0, 0, 50});
  ASSERT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.collider, crate->GetComponent<BoxCollider>());
  EXPECT_NEAR(hit.distance, 39.5f, 1e-3f);

  // Scale grows the box; the object's rotation turns it.
  crate->transform().SetLocalScale({1, 1, 4});
  ASSERT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 1}, hit));
  // A scale of 4 on z makes the half depth 2, so the near face is at 40 - 2 = 38.
  EXPECT_NEAR(hit.distance, 38.0f, 1e-3f);
}

TEST_F(PhysicsSceneTest, CodeChangesToFieldsReachTheWorld) {
  SceneObject* wall = Box("wall", {0, 0, 10}, {2, 2, 2});
  RayHit hit;
  ASSERT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 1}, hit)) << "sized just after AddComponent";
  EXPECT_NEAR(hit.distance, 9.0f, 1e-4f);
  scene.Step(kStep);
  wall->GetComponent<BoxCollider>()->size = {2, 2, 6};
  wall->GetComponent<BoxCollider>()->center = {0, 0, -1};
  // Fields are plain members, and later writes to them are picked up by the step. The box is now
  // centred at 10 - 1 = 9 with half depth 3, so its face is at 6.
  scene.Step(kStep);
  ASSERT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_NEAR(hit.distance, 6.0f, 1e-4f);

  wall->GetComponent<BoxCollider>()->isTrigger = true;
  scene.Step(kStep);
  // Ignoring triggers hides the wall, while the shorter call below, with its default arguments,
  // still finds it.
  EXPECT_FALSE(physics.Raycast({0, 0, 0}, {0, 0, 1}, kUnlimitedDistance, kAllLayers, QueryTriggers::Ignore, hit));
  EXPECT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 1}, hit)) << "queries see triggers by default";

  wall->SetLayer(5);
  scene.Step(kStep);
  EXPECT_FALSE(physics.Raycast({0, 0, 0}, {0, 0, 1}, kUnlimitedDistance, ~(1u << 5), QueryTriggers::Collide, hit));
}

TEST_F(PhysicsSceneTest, OverlapAndCheckSphereReportColliders) {
  SceneObject* ball = scene.CreateObject("ball");
  ball->transform().SetPosition({5, 1, 0});
  auto* sphere = ball->AddComponent<SphereCollider>();
  SceneObject* post = scene.CreateObject("post");
  post->transform().SetPosition({5, 1, 3});
  auto* capsule = post->AddComponent<CapsuleCollider>();
  capsule->isTrigger = true;

  // The ball's top is at y = 1.5 and the query reaches down to 2.2 - 0.75 = 1.45, so they overlap
  // by 0.05. From 2.3 it reaches only 1.55, which misses the ball even without the mask.
  EXPECT_TRUE(physics.CheckSphere({5, 2.2f, 0}, 0.75f, kAllLayers, QueryTriggers::Ignore));
  EXPECT_FALSE(physics.CheckSphere({5, 2.3f, 0}, 0.75f, ~1u, QueryTriggers::Collide)) << "floor and ball on layer 0";
  // The ball's centre is 1.581 away, less its radius 0.5 leaves 1.081, just inside 1.1. The floor
  // is 1.5 below and stays out of the result, so two is the full count.
  const auto found = physics.OverlapSphere({5, 1.5f, 1.5f}, 1.1f);
  EXPECT_EQ(found.size(), 2u);
  EXPECT_NE(std::find(found.begin(), found.end(), sphere), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), capsule), found.end());
  // The post's capsule is a trigger, so only the ball remains.
  EXPECT_EQ(physics.OverlapSphere({5, 1.5f, 1.5f}, 1.1f, kAllLayers, QueryTriggers::Ignore).size(), 1u);
}

TEST_F(PhysicsSceneTest, TheCharacterWalksFallsAndLandsWithItsObject) {
  CapsuleController* c = Character("hero", {0, 3, 0});
  float fall = 0.0f;
  int frames = 0;
  // Falls like a game character: gravity adds to the speed each frame and the speed is applied
  // through Move. Covering 2.92 takes about 39 frames, so the limit of 100 only keeps a failure
  // from looping for good.
  while (!c->isGrounded() && frames < 100) {
    fall += physics.gravity().y * kStep;
    c->Move({0.02f, fall * kStep, 0});
    ++frames;
  }
  ASSERT_TRUE(c->isGrounded());
  EXPECT_NEAR(c->transform().position().y, kStandingY, 2e-4f);
  const float x = c->transform().position().x;
  for (int i = 0; i < 50; ++i) {
    // The downward part keeps the capsule pressed on the floor. It must be absorbed each time,
    // giving the below flag without changing y, while 50 moves of 0.05 add up to 2.5 along x.
    const CollisionFlags flags = c->Move({0.05f, -0.1f, 0});
    EXPECT_TRUE(flags.below);
  }
  EXPECT_NEAR(c->transform().position().x, x + 2.5f, 1e-3f);
  EXPECT_NEAR(c->transform().position().y, kStandingY, 2e-4f);
  EXPECT_EQ(physics.gravity(), vec3(0.0f, -9.81f, 0.0f));
}

TEST_F(PhysicsSceneTest, OnCapsuleHitRepeatsWhilePushing) {
  SceneObject* wall = Box("wall", {3, 1, 0}, {1, 2, 10});  // face at x = 2.5
  CapsuleController* c = Character("hero", {0, kStandingY, 0});
  for (int i = 0; i < 60; ++i) {
    // Cleared before each move, so a wall hit found below can come only from the current move.
    Heard(c).hits.clear();
    c->Move({0.1f, -0.05f, 0});
    // The capsule stops at 2.5 - 0.5 - 0.08 = 1.92. Nineteen moves bring it to 1.9, so the hits
    // are checked from the twentieth on, which is cut short at the wall.
    if (c->transform().position().x < 2.5f - 0.5f - kSkin - 1e-3f) continue;
    // Against the wall: every move meets it again.
    const auto& hits = Heard(c).hits;
    const auto wallHit = std::find_if(hits.begin(), hits.end(), [&](const CapsuleHit& h) {
      return h.collider == wall->GetComponent<BoxCollider>();
    });
    ASSERT_NE(wallHit, hits.end()) << "move " << i;
    EXPECT_EQ(wallHit->controller, c);
    EXPECT_NEAR(wallHit->normal.x, -1.0f, 1e-4f);
    // The point lies on the wall's face, not on the capsule, which stays a skin width away.
    EXPECT_NEAR(wallHit->point.x, 2.5f, 1e-4f);
    // An x of 1 means the direction of the sideways part of the move: the whole move (0.1, -0.05)
    // normalised would give about 0.894.
    EXPECT_NEAR(wallHit->moveDirection.x, 1.0f, 1e-4f);
  }
  EXPECT_NEAR(c->transform().position().x, 2.5f - 0.5f - kSkin, 2e-4f);
  EXPECT_TRUE(Heard(wall).hits.empty()) << "only the moving capsule's object hears its hits";
}

TEST_F(PhysicsSceneTest, OtherCapsulesAreSolid) {
  CapsuleController* standing = Character("standing", {3, kStandingY, 0});
  CapsuleController* walker = Character("walker", {0, kStandingY, 0});
  for (int i = 0; i < 40; ++i) walker->Move({0.1f, -0.05f, 0});
  // Two radii of 0.5 and a single skin gap separate the centres, so the walker stops at 1.92.
  // Unblocked, 40 moves would have taken it to 4.
  EXPECT_NEAR(walker->transform().position().x, 3.0f - 1.0f - kSkin, 1e-3f);
  const auto& hits = Heard(walker).hits;
  // The controller is itself a collider, so a hit on another character names its controller
  // directly.
  EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), [&](const CapsuleHit& h) { return h.collider == standing; }));
}

TEST_F(PhysicsSceneTest, ADisabledCapsuleIsNotMovedNorHitAndTeleportsAtOnce) {
  CapsuleController* parked = Character("parked", {3, kStandingY, 0});
  CapsuleController* walker = Character("walker", {0, kStandingY, 0});
  parked->SetEnabled(false);
  EXPECT_FALSE(parked->inWorld());
  // Moving a disabled controller does nothing and returns flags with no side set.
  const CollisionFlags none = parked->Move({5, 0, 0});
  EXPECT_FALSE(none.below || none.sides || none.above);
  EXPECT_EQ(parked->transform().position(), vec3(3, kStandingY, 0)) << "not moved";

  // The walker's path runs straight through x = 3, where the parked capsule still stands but is
  // not in the world.
  for (int i = 0; i < 40; ++i) walker->Move({0.1f, -0.05f, 0});
  EXPECT_NEAR(walker->transform().position().x, 4.0f, 1e-3f) << "walked through the disabled capsule";
  for (const CapsuleHit& h : Heard(walker).hits) EXPECT_NE(h.collider, parked);

  // Placed while disabled, it is there the moment it is enabled again.
  parked->transform().SetPosition({10, kStandingY, 0});
  parked->SetEnabled(true);
  RayHit hit;
  // No step runs between enabling and the ray, so the collider must enter the world at the
  // object's current place, not at the one where it was disabled.
  ASSERT_TRUE(physics.Raycast({10, 5, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.collider, parked);
  // And placed while enabled, its next move starts from there.
  parked->transform().SetPosition({20, kStandingY, 5});
  // Move must start from the transform as it is now. Starting from a remembered place would put
  // the capsule back near x = 10.
  parked->Move({0.1f, -0.05f, 0});
  EXPECT_NEAR(parked->transform().position().x, 20.1f, 1e-4f);
  EXPECT_NEAR(parked->transform().position().z, 5.0f, 1e-4f);
}

TEST_F(PhysicsSceneTest, AScaledControllerMovesAndIsSeenAtItsScaledSize) {
  CapsuleController* c = Character("giant", {0, kStandingY, 0});
  c->transform().SetLocalScale(vec3(2.0f));  // radius 1, height 4, centre 2 above the origin
  // A few downward moves let the enlarged capsule settle on the floor before it is measured.
  for (int i = 0; i < 5; ++i) c->Move({0, -0.05f, 0});
  RayHit hit;
  ASSERT_TRUE(physics.Raycast({0, 10, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.collider, c);
  // The size doubles but the skin gap does not: the bottom rests at 0.08 and the top is at 4.08,
  // so the ray travels 5.92.
  EXPECT_NEAR(hit.distance, 10.0f - (kStandingY + 4.0f), 1e-3f);
  ASSERT_TRUE(physics.Raycast({-5, 2, 0}, {1, 0, 0}, hit));
  // At y = 2 the ray meets the straight side of the capsule, one scaled radius from the axis: 5 -
  // 1 = 4.
  EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
}

TEST_F(PhysicsSceneTest, ColliderUnderItsOwnControllerDoesNotBlockIt) {
  CapsuleController* c = Character("hero", {0, kStandingY, 0});
  SceneObject* body = scene.CreateObject("body", &c->transform());
  body->transform().SetLocalPosition({0.6f, 1, 0});  // overlaps the capsule and sits ahead of it
  auto* part = body->AddComponent<CapsuleCollider>();
  part->radius = 0.3f;
  for (int i = 0; i < 10; ++i) c->Move({0.1f, -0.05f, 0});
  // The child covers x from 0.3 to 0.9 while the capsule ends at 0.5, so it lies right in the way.
  // The full 10 moves of 0.1 show that it is skipped.
  EXPECT_NEAR(c->transform().position().x, 1.0f, 1e-3f);
  for (const CapsuleHit& h : Heard(c).hits) EXPECT_NE(h.collider, part);
}

TEST_F(PhysicsSceneTest, ChildCollidersOfACharacterMeetTriggersButNotTheirOwnCapsule) {
  SceneObject* zone = Box("zone", {3, 1, 0}, {2, 2, 2}, true);
  CapsuleController* c = Character("hero", {0, kStandingY, 0});
  SceneObject* body = scene.CreateObject("body", &c->transform());
  body->SetTag("Player");
  body->transform().SetLocalPosition({0, 1, 0});
  body->AddComponent<CapsuleCollider>()->radius = 0.4f;
  // The sensor sits at the centre of the capsule and overlaps both the controller and the body all
  // along, so a pair wrongly allowed would show up in its Recorder.
  SceneObject* sensor = scene.CreateObject("sensor", &c->transform());
  sensor->transform().SetLocalPosition({0, 1, 0});
  sensor->AddComponent<SphereCollider>()->isTrigger = true;
  sensor->AddComponent<Recorder>();
  for (int i = 0; i < 60; ++i) {  // through the zone (x from 2 to 4) and out
    c->Move({0.1f, -0.05f, 0});
    // Stepping after every move matters: enters and exits are found in the step, and the zone must
    // see the character on its way through.
    scene.Step(kStep);
  }
  // The controller touches the zone for x from 1.5 to 4.5 and the body, of radius 0.4, from 1.6 to
  // 4.4. The walk ends at 6, so both have entered and left once.
  EXPECT_EQ(Heard(zone).Count(true, "hero"), 1);
  EXPECT_EQ(Heard(zone).Count(true, "body"), 1) << "the child moved with its parent: a mover";
  EXPECT_EQ(Heard(zone).Count(false, "body"), 1);
  EXPECT_EQ(Heard(sensor).Count(true, "hero") + Heard(sensor).Count(true, "body"), 0)
      << "never with the colliders of its own character";
  EXPECT_NEAR(c->transform().position().x, 6.0f, 1e-3f) << "its own child colliders never block it";
}

// A walker that moves its capsule every frame, as a character would.
struct Walk : Component {
  // Units per second, scaled by the frame time in Update; tests change it during a walk to turn
  // the character round.
  vec3 velocity{0.0f};
  void Update() override {
    // The constant -2 on y holds the capsule to the floor while it walks. Without a controller on
    // the object, nothing happens.
    if (auto* c = object().GetComponent<CapsuleController>()) c->Move((velocity + vec3(0, -2, 0)) * time().deltaTime);
  }
};

TEST_F(PhysicsSceneTest, TriggerEnterAndExitPairUpOverALongWalk) {
  // Five volumes along x, one unit wide with one-unit gaps: 2-3, 5-6, ... 14-15.
  std::vector<SceneObject*> volumes;
  for (int k = 0; k < 5; ++k)
    volumes.push_back(Box("volume" + std::to_string(k), {2.5f + 3.0f * k, 1, 0}, {1, 2, 4}, true));
  CapsuleController* c = Character("hero", {0, kStandingY, 0});
  c->object().AddComponent<Walk>()->velocity = {1.5f, 0, 0};

  // Net entries per volume, kept at 0 or 1 by the check in the loop and back at 0 at the end.
  std::vector<int> inside(5, 0);
  for (int frame = 0; frame < 1150; ++frame) {  // 23 s: out past the last volume and back
    // Each frame moves 0.03, so after 575 frames the character is at 17.25, past the 15.5 where it
    // loses touch with the last volume. The other 575 frames bring it back to the start.
    if (frame == 575) c->object().GetComponent<Walk>()->velocity = {-1.5f, 0, 0};
    // Remembers where the list ended, so the loop below looks only at events from this frame.
    const size_t before = Heard(c).events.size();
    scene.Step(kStep);
    const float x = c->transform().position().x;
    for (size_t e = before; e < Heard(c).events.size(); ++e) {
      const auto& ev = Heard(c).events[e];
      // The index is the last digit of the name, which works while there are at most ten volumes.
      const int k = ev.otherName.back() - '0';
      // The capsule (radius 0.5) touches volume k for x in [1.5 + 3k, 3.5 + 3k]; the step
      // that notices runs before this frame's move of 0.03.
      const bool forward = c->object().GetComponent<Walk>()->velocity.x > 0;
      // Walking forward it enters at the near limit and leaves at the far one, and on the way back
      // the other way round; the comparison picks the near limit for a forward enter and a
      // backward exit. The crossing can be 0.03 old when it is noticed and the frame then moves
      // another 0.03, so 0.08 leaves some room.
      EXPECT_NEAR(x, (ev.enter == forward ? 1.5f : 3.5f) + 3.0f * static_cast<float>(k), 0.08f);
      inside[k] += ev.enter ? 1 : -1;
      ASSERT_TRUE(inside[k] == 0 || inside[k] == 1) << "enter and exit alternate";
    }
  }
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const std::string name = "volume" + std::to_string(k);
    // Two of each: one on the way out and one on the way back.
    EXPECT_EQ(Heard(c).Count(true, name), 2);
    EXPECT_EQ(Heard(c).Count(false, name), 2);
    EXPECT_EQ(Heard(volumes[k]).Count(true, "hero"), 2);
    EXPECT_EQ(Heard(volumes[k]).Count(false, "hero"), 2);
    EXPECT_EQ(inside[k], 0);
  }
  EXPECT_EQ(Heard(c).Count(true, "floor"), 0) << "solid pairs are not trigger events";
}

TEST_F(PhysicsSceneTest, HiddenOrDestroyedWhileInsideGetsItsExit) {
  SceneObject* zone = Box("zone", {0, 1, 0}, {4, 2, 4}, true);
  CapsuleController* a = Character("a", {0, kStandingY, 0});
  CapsuleController* b = Character("b", {1, kStandingY, 1});
  // One step is enough for both characters to be found inside the zone where they were placed.
  scene.Step(kStep);
  ASSERT_EQ(Heard(zone).Count(true, "a"), 1);
  ASSERT_EQ(Heard(zone).Count(true, "b"), 1);

  // Hidden: the exit is sent at once, to both sides.
  a->object().SetActive(false);
  // Read without a step in between: hiding an object must deliver the exit by itself, and the step
  // that follows must not send a second one.
  EXPECT_EQ(Heard(zone).Count(false, "a"), 1);
  EXPECT_EQ(Heard(a).Count(false, "zone"), 1);
  scene.Step(kStep);
  EXPECT_EQ(Heard(zone).Count(false, "a"), 1) << "once";
  // Shown again inside: a fresh entry at the next physics step.
  a->object().SetActive(true);
  scene.Step(kStep);
  EXPECT_EQ(Heard(zone).Count(true, "a"), 2);

  // Destroyed: the exit comes when it goes, at the end of the frame.
  scene.Destroy(&b->object());
  scene.Step(kStep);
  // Read after the step, since Destroy waits for the end of the frame. Only the zone's record is
  // used, because the character's own Recorder goes with its object.
  EXPECT_EQ(Heard(zone).Count(false, "b"), 1);

  // The volume hidden with a capsule inside: both hear the exit.
  zone->SetActive(false);
  // The second exit for this character; the first came when it was hidden itself.
  EXPECT_EQ(Heard(zone).Count(false, "a"), 2);
  EXPECT_EQ(Heard(a).Count(false, "zone"), 2);
  // A disabled collider component leaves the world the same way.
  zone->SetActive(true);
  scene.Step(kStep);
  // Third entry of the same pair: at the start, after the character was shown again, and now after
  // the zone was.
  EXPECT_EQ(Heard(a).Count(true, "zone"), 3);
  zone->GetComponent<BoxCollider>()->SetEnabled(false);
  EXPECT_EQ(Heard(a).Count(false, "zone"), 3);
  // With the zone's collider disabled, no pair may be left behind by all the hiding and showing
  // above.
  EXPECT_EQ(physics.collisionWorld().overlappingPairCount(), 0u);
}

// Slides along z every fixed step, as a moving platform does.
struct Slide : Component {
  float speed = 5.0f;
  void FixedUpdate() override {
    // Moves the transform directly, without Move, so the trigger passes through capsules instead
    // of being stopped by them.
    transform().SetPosition(transform().position() + vec3(0, 0, speed * time().deltaTime));
  }
};

TEST_F(PhysicsSceneTest, AMovingTriggerFindsStandingCapsulesButStaticPairsStaySilent) {
  SceneObject* sweeper = Box("sweeper", {0, 1, -5}, {2, 2, 1}, true);
  sweeper->AddComponent<Slide>();
  Character("stander", {0, kStandingY, 0});
  SceneObject* crate = Box("crate", {5, 1, 0}, {1, 1, 1});
  // This zone covers x from 3.5 to 6.5, away from the sweeper's path at x from -1 to 1, so an
  // event at the crate or here could come only from a pair of still colliders.
  SceneObject* still = Box("still zone", {5, 1, 0}, {3, 3, 3}, true);  // holds the crate; neither moves
  // The sweeper goes from z = -5 to z = 10 and touches the capsule while its centre is between -1
  // and 1, so one enter and one exit are due.
  for (int i = 0; i < 150; ++i) scene.Step(kStep);  // 3 s at 5 units/s: past the capsule
  EXPECT_EQ(Heard(sweeper).Count(true, "stander"), 1);
  EXPECT_EQ(Heard(sweeper).Count(false, "stander"), 1);
  // The sweeper's underside is at y = 0, level with the floor's top: bare contact counts. It stays
  // above the floor for the whole run, hence a single enter.
  EXPECT_EQ(Heard(sweeper).Count(true, "floor"), 1) << "a moving trigger is a mover: it meets the floor";
  EXPECT_TRUE(Heard(crate).events.empty());
  EXPECT_TRUE(Heard(still).events.empty());
}

TEST_F(PhysicsSceneTest, ScenesLoadTheColliderFieldsWithTheirDefaults) {
  // Called before the load, because the text names component types that the loader has to find.
  RegisterPhysicsTypes();
  // Each object leaves out most fields on purpose: the given ones must be read and the others must
  // keep their defaults.
  const std::string text = R"({
    "gravity": [0, -20, 0],
    "objects": [
      {"id": "box", "name": "box", "components": [{"type": "BoxCollider", "size": [2, 3, 4], "isTrigger": true}]},
      {"id": "ball", "name": "ball", "components": [{"type": "SphereCollider", "center": [0, 1, 0]}]},
      {"id": "pill", "name": "pill", "components": [{"type": "CapsuleCollider", "height": 3}]},
      {"id": "hero", "name": "hero", "components": [{"type": "CapsuleController", "radius": 0.4, "stepOffset": 0.25}]}
    ]})";
  // A scene of its own, so the fixture's floor is not among the four colliders counted at the end
  // and its gravity stays untouched.
  Scene loaded;
  const LoadResult r = SceneLoader::LoadText(loaded, text, "colliders.json");
  ASSERT_TRUE(r) << r.error;
  auto* box = loaded.FindById("box")->GetComponent<BoxCollider>();
  EXPECT_EQ(box->size, vec3(2, 3, 4));
  EXPECT_TRUE(box->isTrigger);
  EXPECT_EQ(box->center, vec3(0.0f));
  auto* ball = loaded.FindById("ball")->GetComponent<SphereCollider>();
  EXPECT_EQ(ball->radius, 0.5f);
  EXPECT_EQ(ball->center, vec3(0, 1, 0));
  EXPECT_FALSE(ball->isTrigger);
  auto* pill = loaded.FindById("pill")->GetComponent<CapsuleCollider>();
  EXPECT_EQ(pill->radius, 0.5f);
  EXPECT_EQ(pill->height, 3.0f);
  auto* hero = loaded.FindById("hero")->GetComponent<CapsuleController>();
  EXPECT_EQ(hero->center, vec3(0.0f));
  EXPECT_EQ(hero->radius, 0.4f);
  EXPECT_EQ(hero->height, 2.0f);
  EXPECT_EQ(hero->slopeLimit, 45.0f);
  EXPECT_EQ(hero->stepOffset, 0.25f);
  EXPECT_EQ(hero->skinWidth, 0.08f);
  EXPECT_EQ(PhysicsWorld::Of(loaded).gravity(), vec3(0, -20, 0));
  EXPECT_EQ(PhysicsWorld::Of(loaded).colliderCount(), 4u);
  json grounded;
  // Reads the member by name through the registry instead of through the class. It is false
  // because the controller has not moved yet.
  ASSERT_TRUE(Registry::Instance().TypeOf(*hero)->getMember(*hero, "isGrounded", grounded));
  EXPECT_EQ(grounded, false);
}

}  // namespace
}  // namespace sky

namespace sky {
namespace {

// The same ray, sphere check and standing move, asked again after each kind of change.
TEST_F(PhysicsSceneTest, QuestionsAskedAgainFollowEveryChangeOfTheWorld) {
  SceneObject* crate = Box("crate", {20, 0.5f, 0}, {1, 1, 1});
  auto ray = [&] {
    RayHit hit;
    // A miss gives -1, below every surface in the scene, so it cannot be mistaken for a hit on the
    // floor at 0.
    return physics.Raycast({20, 5, 0}, {0, -1, 0}, hit) ? hit.point.y : -1.0f;
  };
  // The sphere reaches down to y = 0.9: it touches the crate while the crate's top is above that,
  // and never the floor.
  auto sphere = [&] { return physics.CheckSphere({20, 1.2f, 0}, 0.3f); };
  EXPECT_FLOAT_EQ(ray(), 1.0f);
  EXPECT_TRUE(sphere());
  // Asked twice with nothing changed: the second answer must match the first.
  EXPECT_FLOAT_EQ(ray(), 1.0f);
  crate->transform().SetPosition({20, 0.25f, 0});
  // The crate's centre at 0.25 plus its half height 0.5 gives 0.75, under the sphere's reach as
  // well.
  EXPECT_FLOAT_EQ(ray(), 0.75f) << "moved";
  EXPECT_FALSE(sphere());
  crate->GetComponent<BoxCollider>()->size = {1, 2, 1};
  scene.Step(kStep);  // code changes to fields reach the world at the physics step
  // The height is now 2 around the same centre, so the top is at 0.25 + 1 = 1.25.
  EXPECT_FLOAT_EQ(ray(), 1.25f) << "resized";
  EXPECT_TRUE(sphere());
  crate->SetActive(false);
  EXPECT_FLOAT_EQ(ray(), 0.0f) << "hidden: the floor below";
  EXPECT_FALSE(sphere());
  crate->SetActive(true);
  // Shown again, the crate comes back with its changed size and place, without a step.
  EXPECT_FLOAT_EQ(ray(), 1.25f);
  Box("lid", {20, 2, 0}, {1, 0.2f, 1});
  EXPECT_FLOAT_EQ(ray(), 2.1f) << "added";
  scene.Destroy(crate);
  scene.Step(kStep);
  // The lid is still there, but its underside is at 1.9 and the sphere ends at 1.5, so the crate
  // alone could have made this true.
  EXPECT_FALSE(sphere()) << "destroyed";

  // A character standing still makes the same move every frame; once its ground goes, it falls.
  SceneObject* stand = Box("stand", {-20, 0.5f, 0}, {2, 1, 2});
  CapsuleController* c = Character("hero", {-20, 1 + kStandingY, 0});
  for (int i = 0; i < 5; ++i) c->Move({0, -0.1f, 0});
  EXPECT_TRUE(c->isGrounded());
  EXPECT_NEAR(c->transform().position().y, 1 + kStandingY, 2e-4f);
  // Counts from here, so that exactly one new hit is expected from a move identical to the five
  // before it.
  const size_t hitsBefore = Heard(c).hits.size();
  c->Move({0, -0.1f, 0});
  EXPECT_EQ(Heard(c).hits.size(), hitsBefore + 1) << "the repeated move still reports its contact";
  stand->SetActive(false);
  c->Move({0, -0.1f, 0});
  // No step runs after the stand is hidden. The full 0.1 must be covered, from 1.08 to 0.98, since
  // the floor is still far below the feet.
  EXPECT_NEAR(c->transform().position().y, 1 + kStandingY - 0.1f, 2e-4f);
}

}  // namespace
}  // namespace sky

namespace sky {
namespace {

// A scene loading many static boxes at once: they enter the world together, and queries, moves
// and triggers find them as if they had come one by one.
TEST_F(PhysicsSceneTest, ManyCollidersLoadedTogetherAreFoundByQueriesMovesAndTriggers) {
  scene.BeginBatch();
  // Many boxes in exactly the same place, the case that position cannot tell apart; each must
  // still be found on its own.
  for (int i = 0; i < 300; ++i) Box("pile", {30, 0.5f, 30}, {2, 1, 2});
  for (int x = 0; x < 20; ++x)
    for (int z = 0; z < 20; ++z) Box("tile", {-40.0f + 2 * x, 0.25f, -40.0f + 2 * z}, {1, 0.5f, 1});
  SceneObject* zone = Box("zone", {-40, 1, -40}, {3, 2, 3}, true);
  CapsuleController* c = Character("hero", {30, 3, 30});
  scene.CommitBatch();
  RayHit hit;
  // Aims at the tile with x index 7 and z index 11, at (-26, -18); its top is 0.25 + 0.25 = 0.5.
  ASSERT_TRUE(physics.Raycast({-40.0f + 2 * 7, 5, -40.0f + 2 * 11}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.collider->object().name(), "tile");
  EXPECT_FLOAT_EQ(hit.point.y, 0.5f);
  // The sphere spans y from 0.3 to 0.9, inside the pile and clear of the floor, so the count is
  // the pile alone.
  EXPECT_EQ(physics.OverlapSphere({30, 0.6f, 30}, 0.3f).size(), 300u);
  // The drop from 3 to 1.08 takes ten moves of 0.2; the rest show that the character stays put on
  // the pile.
  for (int i = 0; i < 60; ++i) {
    c->Move({0, -0.2f, 0});
    scene.Step(kStep);
  }
  EXPECT_TRUE(c->isGrounded());
  EXPECT_NEAR(c->transform().position().y, 1 + kStandingY, 2e-4f) << "it lands on the pile";
  c->transform().SetPosition({-40, kStandingY, -40});
  // The character is placed inside the zone and not moved with Move, so this one step alone has to
  // notice the entry.
  scene.Step(kStep);
  EXPECT_EQ(Heard(zone).Count(true, "hero"), 1);
}

}  // namespace
}  // namespace sky
