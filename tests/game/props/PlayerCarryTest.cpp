// The carry rule: a "Player" capsule standing in a platform's trigger volume makes the
// character's root (the capsule object's parent) ride on the platform until the capsule leaves.
// Real colliders, capsule moves and trigger passes; the platform's solid top is at y = 0.25 and
// its trigger volume is the metre above it.
#include <string>

#include "engine/core/Transform.h"
#include "engine/physics/CapsuleController.h"
#include "game/props/MoveCube.h"
#include "game/props/PlayerCarry.h"
#include "game/props/RotateObjectY.h"
#include "tests/game/props/PropsFixture.h"

namespace props_test {
namespace {

using sky::vec3;

constexpr float kStep = 0.02f;  ///< s: one frame = one fixed step here

/// A platform object with its component, a solid top and a trigger volume above it.
std::string Platform(const std::string& id, vec3 at, const std::string& component, float width = 3.0f) {
  const std::string w = std::to_string(width);
  return R"({"id": ")" + id + R"(", "position": [)" + std::to_string(at.x) + "," + std::to_string(at.y) + "," +
         std::to_string(at.z) + R"(], "components": [)" + component + R"(,
      {"type": "BoxCollider", "size": [)" + w + ", 0.5, " + w + R"(]},
      {"type": "BoxCollider", "center": [0, 0.75, 0], "size": [)" + w + ", 1, " + w + R"(], "isTrigger": true}]})";
}

/// The character: #root (no collider) with the capsule on its child #body, feet at the root.
std::string Character(vec3 at, const std::string& tag = "Player") {
  return R"({"id": "root", "position": [)" + std::to_string(at.x) + "," + std::to_string(at.y) + "," +
         std::to_string(at.z) + R"(], "children": [{"id": "body", "tag": ")" + tag + R"(", "components": [
      {"type": "CapsuleController", "center": [0, 1, 0], "radius": 0.3, "height": 2}]}]})";
}

class Carry : public PropsScene {
 protected:
  void LoadObjects(const std::string& objects) { Load(R"({"fixedDeltaTime": 0.02, "objects": [)" + objects + "]}"); }
  sky::Transform& root() { return Object("root").transform(); }
  sky::Transform* rootParent() { return root().parent(); }
  sky::Transform* Of(const std::string& id) { return &Object(id).transform(); }
  /// Walks the capsule sideways in small moves (one per frame) by `distance` along x.
  void WalkX(float distance, float perFrame = 0.05f) {
    auto& capsule = Get<sky::CapsuleController>("body");
    const float sign = distance < 0 ? -1.0f : 1.0f;
    for (float done = 0.0f; done < std::abs(distance); done += perFrame) {
      capsule.Move({sign * perFrame, 0.0f, 0.0f});
      scene.Step(kStep);
    }
  }
};

TEST_F(Carry, RidesTheMovingPlatformWhileInsideItsVolumeAndIsLetGoOnLeaving) {
  // The character starts under another parent, which it never returns to.
  LoadObjects(Platform("mover", {0, 0, 0}, R"({"type": "MoveCube", "speed": 1, "distance": 3})") + "," +
              R"({"id": "course", "position": [0, 0, 0], "children": [)" + Character({0, 0.33f, 0}) + "]}");
  ASSERT_EQ(rootParent(), Of("course"));
  scene.Step(kStep);  // the first physics step finds the capsule inside
  ASSERT_EQ(rootParent(), Of("mover"));

  // The platform moved once before that first pass found the rider: from then on they move
  // together, 0.02 units a step. After 51 steps the platform is at z = 1.02 and the rider at 1.
  for (int i = 0; i < 50; ++i) scene.Step(kStep);
  EXPECT_NEAR(Object("mover").transform().position().z, 1.02f, 1e-4f);
  EXPECT_NEAR(Object("body").transform().position().z, 1.0f, 1e-4f);
  EXPECT_NEAR(Object("body").transform().position().y, 0.33f, 1e-4f);
  EXPECT_EQ(game::PlayerCarry::Of(scene).CarriedBy(*Of("mover")), 1);

  // Walking off the side (the capsule moves its own object, #body, under the root): the capsule
  // of radius 0.3 is clear of the 3-wide volume past x = 1.8.
  WalkX(2.5f);
  EXPECT_EQ(rootParent(), nullptr) << "let go to the top level, not back under #course";
  const vec3 leftAt = Object("body").transform().position();
  EXPECT_NEAR(leftAt.x, 2.5f, 0.06f);
  const float platformZ = Object("mover").transform().position().z;
  for (int i = 0; i < 25; ++i) scene.Step(kStep);
  EXPECT_EQ(Object("body").transform().position(), leftAt) << "no longer follows the platform";
  EXPECT_NEAR(Object("mover").transform().position().z, platformZ + 0.5f, 1e-4f);
  EXPECT_EQ(game::PlayerCarry::Of(scene).CarriedBy(*Of("mover")), 0);
}

TEST_F(Carry, TheTurntableTurnsItsRiderAboutTheTableCentre) {
  LoadObjects(Platform("table", {8, 0, 0}, R"({"type": "RotateObjectY", "rotationSpeed": 90})", 4.0f) + "," +
              Character({9, 0.33f, 0}));
  // Carried from the first pass on (after the table's first turn): 50 more steps of 1.8 degrees
  // are a quarter turn. The rider one unit toward +x of the centre is carried round to one unit
  // toward −z (a positive yaw turns +z toward +x, so +x toward −z).
  for (int i = 0; i < 51; ++i) scene.Step(kStep);
  ASSERT_EQ(rootParent(), Of("table"));
  const vec3 p = Object("body").transform().position();
  EXPECT_NEAR(p.x, 8.0f, 1e-3f);
  EXPECT_NEAR(p.z, -1.0f, 1e-3f);
  EXPECT_NEAR(p.y, 0.33f, 1e-4f);
  EXPECT_NEAR(Object("body").transform().eulerAngles().y, 90.0f, 1e-2f);
}

TEST_F(Carry, OnlyThePlayerTagIsCarried) {
  struct Case {
    const char* tag;
    bool carried;
  };
  for (const Case c : {Case{"Player", true}, Case{"Enemy", false}, Case{"Untagged", false}}) {
    sky::Scene fresh;  // one scene per case
    sky::LoadResult r = sky::SceneLoader::LoadText(
        fresh, R"({"fixedDeltaTime": 0.02, "objects": [)" +
                   Platform("mover", {0, 0, 0}, R"({"type": "MoveCube", "speed": 1, "distance": 3})") + "," +
                   Character({0, 0.33f, 0}, c.tag) + "]}",
        "tags");
    ASSERT_TRUE(r.ok) << r.error;
    for (int i = 0; i < 10; ++i) fresh.Step(kStep);
    sky::Transform& t = fresh.FindById("root")->transform();
    EXPECT_EQ(t.parent() != nullptr, c.carried) << c.tag;
    // Carried from the first pass: 9 of the platform's 10 steps of 0.02.
    EXPECT_NEAR(t.position().z, c.carried ? 0.18f : 0.0f, 1e-4f) << c.tag;
  }
}

TEST_F(Carry, ATopLevelPlayerColliderRidesAsItsOwnRoot) {
  LoadObjects(Platform("mover", {0, 0, 0}, R"({"type": "MoveCube", "speed": 1, "distance": 3})") + "," +
              R"({"id": "lone", "tag": "Player", "position": [0, 0.33, 0], "components": [
                   {"type": "CapsuleController", "center": [0, 1, 0], "radius": 0.3, "height": 2}]})");
  for (int i = 0; i < 11; ++i) scene.Step(kStep);
  sky::Transform& lone = Object("lone").transform();
  EXPECT_EQ(lone.parent(), Of("mover"));
  EXPECT_NEAR(lone.position().z, 0.2f, 1e-4f);  // 10 carried steps of 0.02
  auto& capsule = Get<sky::CapsuleController>("lone");
  for (int i = 0; i < 50; ++i) {
    capsule.Move({0.05f, 0.0f, 0.0f});
    scene.Step(kStep);
  }
  EXPECT_EQ(lone.parent(), nullptr);
  EXPECT_NEAR(lone.position().x, 2.5f, 1e-3f);
}

TEST_F(Carry, HidingThePlatformLetsTheRiderGoInsteadOfHidingIt) {
  LoadObjects(Platform("mover", {0, 0, 0}, R"({"type": "MoveCube", "speed": 1, "distance": 3})") + "," +
              Character({0, 0.33f, 0}));
  for (int i = 0; i < 25; ++i) scene.Step(kStep);
  ASSERT_EQ(rootParent(), Of("mover"));
  const vec3 at = root().position();
  Object("mover").SetActive(false);
  EXPECT_EQ(rootParent(), nullptr);
  EXPECT_TRUE(Object("body").activeInHierarchy());
  EXPECT_TRUE(Get<sky::CapsuleController>("body").inWorld());
  EXPECT_EQ(root().position(), at);
  scene.Step(kStep);
  EXPECT_EQ(root().position(), at);
}

TEST_F(Carry, DestroyingThePlatformLetsTheRiderGoInsteadOfDestroyingIt) {
  LoadObjects(Platform("mover", {0, 0, 0}, R"({"type": "MoveCube", "speed": 1, "distance": 3})") + "," +
              Character({0, 0.33f, 0}));
  for (int i = 0; i < 25; ++i) scene.Step(kStep);
  ASSERT_EQ(rootParent(), Of("mover"));
  const vec3 at = root().position();
  scene.Destroy(&Object("mover"));
  EXPECT_EQ(rootParent(), nullptr) << "let go at once, before the end of the frame";
  EXPECT_FALSE(Object("root").isDestroying());
  scene.Step(kStep);
  EXPECT_EQ(scene.FindById("mover"), nullptr);
  ASSERT_NE(scene.FindById("body"), nullptr);
  EXPECT_TRUE(Get<sky::CapsuleController>("body").inWorld());
  EXPECT_EQ(root().position(), at);
}

// Two still platforms whose volumes overlap between x = 1 and x = 1.5 (speed 0: they stay put).
// The root rides the last platform entered whose volume still holds it, and none only when none
// does.
TEST_F(Carry, SteppingBackFromAnOverlapRidesTheFirstPlatformAgain) {
  LoadObjects(Platform("a", {0, 0, 0}, R"({"type": "MoveCube", "speed": 0})") + "," +
              Platform("b", {2.5f, 0, 0}, R"({"type": "MoveCube", "speed": 0})") + "," + Character({0, 0.33f, 0}));
  scene.Step(kStep);
  ASSERT_EQ(rootParent(), Of("a"));
  WalkX(1.0f);  // the capsule (to x = 1.3) now reaches into b's volume too
  ASSERT_EQ(rootParent(), Of("b"));
  WalkX(-1.0f);  // back out of b's volume, still inside a's
  EXPECT_EQ(rootParent(), Of("a"));
  WalkX(1.0f);  // into the overlap again: b was entered last
  EXPECT_EQ(rootParent(), Of("b"));
  WalkX(-3.5f);  // out of both, to the left
  EXPECT_EQ(rootParent(), nullptr);
  EXPECT_EQ(game::PlayerCarry::Of(scene).CarriedBy(*Of("a")) + game::PlayerCarry::Of(scene).CarriedBy(*Of("b")), 0);
}

TEST_F(Carry, HidingTheRiddenOneOfTwoOverlappingPlatformsHandsTheRiderToTheOther) {
  LoadObjects(Platform("a", {0, 0, 0}, R"({"type": "MoveCube", "speed": 0})") + "," +
              Platform("b", {2.5f, 0, 0}, R"({"type": "MoveCube", "speed": 0})") + "," + Character({0, 0.33f, 0}));
  scene.Step(kStep);
  WalkX(1.0f);
  ASSERT_EQ(rootParent(), Of("b"));
  Object("b").SetActive(false);
  EXPECT_EQ(rootParent(), Of("a"));
  Object("a").SetActive(false);
  EXPECT_EQ(rootParent(), nullptr);
  EXPECT_TRUE(Object("body").activeInHierarchy());
}

TEST_F(Carry, CrossingBetweenOverlappingPlatformsEndsOnTheSecond) {
  LoadObjects(Platform("a", {0, 0, 0}, R"({"type": "MoveCube", "speed": 0})") + "," +
              Platform("b", {2.5f, 0, 0}, R"({"type": "MoveCube", "speed": 0})") + "," + Character({0, 0.33f, 0}));
  scene.Step(kStep);
  ASSERT_EQ(rootParent(), Of("a"));
  WalkX(1.0f);  // the capsule (to x = 1.3) now reaches into b's volume too
  EXPECT_EQ(rootParent(), Of("b"));
  WalkX(1.5f);  // out of a's volume: the root stays on b, where it stands
  EXPECT_EQ(rootParent(), Of("b"));
  WalkX(3.0f);  // and off b
  EXPECT_EQ(rootParent(), nullptr);
}

}  // namespace
}  // namespace props_test
