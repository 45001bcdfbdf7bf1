// The moving platforms' paths and timing: MoveCube sweeps world z around where it started and
// stops exactly on each end; the local-axis platforms turn on their two tests without clamping.
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/Transform.h"
#include "game/props/MoveCube.h"
#include "game/props/MoveXCube.h"
#include "game/props/MoveYCube.h"
#include "game/props/MoveZCube.h"
#include "tests/game/props/PropsFixture.h"

namespace props_test {
namespace {

using sky::vec3;

constexpr float kStep = 0.02f;  ///< s: the fixed step of these scenes; one frame = one step

class MoveCubePath : public PropsScene {
 protected:
  void LoadCube(const std::string& fields, const std::string& parent = R"("position": [0, 0, 0])") {
    Load(R"({"fixedDeltaTime": 0.02, "objects": [{"id": "base", )" + parent + R"(, "children": [
      {"id": "cube", "position": [1, 2, 3], "components": [{"type": "MoveCube")" + fields + "}]}]}]}");
  }
  game::MoveCube& cube() { return Get<game::MoveCube>("cube"); }
  vec3 World() { return Object("cube").transform().position(); }
  /// Steps until the direction flips; returns the steps taken (capped).
  int StepsUntilTurn(int cap = 10000) {
    const bool before = cube().movingRight;
    for (int n = 1; n <= cap; ++n) {
      scene.Step(kStep);
      if (cube().movingRight != before) return n;
    }
    return -1;
  }
};

TEST_F(MoveCubePath, DefaultsSweepFortyUnitsAndStopExactlyOnEachEnd) {
  LoadCube("");
  EXPECT_FLOAT_EQ(cube().speed, 0.5f);
  EXPECT_FLOAT_EQ(cube().distance, 20.0f);
  scene.Step(kStep);
  EXPECT_FLOAT_EQ(cube().startZ, 3.0f);
  EXPECT_NEAR(World().z, 3.01f, 1e-5f);  // 0.5 units/s × 0.02 s

  // 20 units at 0.01 per step: about 2000 steps, then exactly at startZ + 20.
  const int up = 1 + StepsUntilTurn();
  EXPECT_NEAR(up, 2000, 3);
  EXPECT_EQ(World().z, 23.0f);
  EXPECT_FALSE(cube().movingRight);
  // 40 units back: about 4000 steps, then exactly at startZ − 20.
  EXPECT_NEAR(StepsUntilTurn(), 4000, 3);
  EXPECT_EQ(World().z, -17.0f);
  EXPECT_TRUE(cube().movingRight);
  scene.Step(kStep);
  EXPECT_NEAR(World().z, -16.99f, 1e-4f);
  EXPECT_FLOAT_EQ(World().x, 1.0f);
  EXPECT_FLOAT_EQ(World().y, 2.0f);
}

TEST_F(MoveCubePath, TravelsWorldZUnderATurnedParent) {
  // The parent's local z points along world x: a platform moving in its local z would go sideways.
  LoadCube(R"(, "speed": 1, "distance": 0.1)", R"("position": [5, 0, 7], "rotation": [0, 90, 0])");
  const vec3 start = World();
  for (int i = 0; i < 6; ++i) scene.Step(kStep);  // 0.02 a step: the end at +0.1 by the sixth
  EXPECT_FLOAT_EQ(World().z, start.z + 0.1f);
  EXPECT_NEAR(World().x, start.x, 1e-5f);
  EXPECT_NEAR(World().y, start.y, 1e-5f);
  EXPECT_FALSE(cube().movingRight);
}

TEST_F(MoveCubePath, ZeroDistanceTurnsEveryStepWithoutMovingAndZeroSpeedStaysPut) {
  LoadCube(R"(, "distance": 0)");
  for (int i = 0; i < 6; ++i) {
    scene.Step(kStep);
    EXPECT_EQ(cube().movingRight, i % 2 == 1) << "step " << i;
    EXPECT_EQ(World().z, 3.0f);
  }
  scene.Destroy(&Object("base"));
  scene.Step(kStep);
  LoadCube(R"(, "speed": 0)");
  for (int i = 0; i < 50; ++i) scene.Step(kStep);
  EXPECT_EQ(World(), vec3(1, 2, 3));
  EXPECT_TRUE(cube().movingRight);
}

// ---- MoveXCube, MoveYCube, MoveZCube -------------------------------------------------------

struct AxisCase {
  const char* type;
  int axis;  ///< 0 x, 1 y, 2 z
  const char* minName;
  const char* maxName;
};
void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.type; }

const AxisCase kAxes[] = {{"MoveXCube", 0, "minX", "maxX"}, {"MoveYCube", 1, "minY", "maxY"}, {"MoveZCube", 2, "minZ", "maxZ"}};

class AxisPlatform : public PropsScene, public ::testing::WithParamInterface<AxisCase> {
 protected:
  /// A platform at local (1, 2, 3) along its axis `start`, under a moved and turned parent.
  void LoadPlatform(float fixedStep, float speed, float minValue, float maxValue, float start) {
    vec3 p(1, 2, 3);
    p[GetParam().axis] = start;
    Load(R"({"fixedDeltaTime": )" + std::to_string(fixedStep) + R"(, "objects": [
      {"id": "base", "position": [10, -4, 6], "rotation": [0, 90, 20], "children": [
        {"id": "platform", "position": [)" + std::to_string(p.x) + "," + std::to_string(p.y) + "," +
         std::to_string(p.z) + R"(], "components": [{"type": ")" + GetParam().type + R"(", "speed": )" +
         std::to_string(speed) + R"(, ")" + GetParam().minName + R"(": )" + std::to_string(minValue) + R"(, ")" +
         GetParam().maxName + R"(": )" + std::to_string(maxValue) + "}]}]}]}");
  }
  vec3 Local() { return Object("platform").transform().localPosition(); }
  float Along() { return Local()[GetParam().axis]; }
  bool MovingRight() {
    sky::SceneObject& o = Object("platform");
    if (auto* c = o.GetComponent<game::MoveXCube>()) return c->movingRight;
    if (auto* c = o.GetComponent<game::MoveYCube>()) return c->movingRight;
    return o.GetComponent<game::MoveZCube>()->movingRight;
  }
  /// The other two local coordinates never change.
  void ExpectOffAxisUnchanged() {
    const vec3 p = Local();
    const vec3 expected(1, 2, 3);
    for (int a = 0; a < 3; ++a)
      if (a != GetParam().axis) {
        EXPECT_FLOAT_EQ(p[a], expected[a]) << "axis " << a;
      }
  }
};

TEST_P(AxisPlatform, OvershootsEachTurningPointByLessThanOneStep) {
  // Travel between −5 and 5 is written minX = 5, maxX = −5; 1 unit/s × 0.02 s per step.
  LoadPlatform(0.02f, 1.0f, 5.0f, -5.0f, 0.0f);
  float highest = 0.0f, lowest = 0.0f;
  int turns = 0;
  bool right = true;
  for (int i = 0; i < 1600; ++i) {  // 32 units of travel: more than three legs
    scene.Step(0.02f);
    highest = std::max(highest, Along());
    lowest = std::min(lowest, Along());
    if (MovingRight() != right) {
      right = MovingRight();
      ++turns;
      // The turn is decided on the step that reached or passed the end, and nothing is clamped.
      if (right) {
        EXPECT_LT(Along(), -5.0f);
      } else {
        EXPECT_GE(Along(), 5.0f);
      }
    }
  }
  EXPECT_EQ(turns, 3);
  EXPECT_GE(highest, 5.0f);
  EXPECT_LE(highest, 5.02f + 1e-4f);
  EXPECT_LT(lowest, -5.0f);
  EXPECT_GE(lowest, -5.02f - 1e-4f);
  ExpectOffAxisUnchanged();
}

TEST_P(AxisPlatform, LandingOnTheUpperEndTurnsAtOnceOnTheLowerEndOneStepLater) {
  // Quarter-unit steps land exactly on both ends (binary-exact values).
  LoadPlatform(0.25f, 1.0f, 1.0f, -1.0f, 0.0f);
  std::vector<float> path;
  for (int i = 0; i < 14; ++i) {
    scene.Step(0.25f);
    path.push_back(Along());
  }
  const std::vector<float> expected = {0.25f, 0.5f, 0.75f, 1.0f,                  // at 1.0: turns at once
                                       0.75f, 0.5f, 0.25f, 0.0f, -0.25f, -0.5f, -0.75f,
                                       -1.0f,                                     // at −1.0: goes on
                                       -1.25f,                                    // below: turns
                                       -1.0f};
  EXPECT_EQ(path, expected);
  ExpectOffAxisUnchanged();
}

TEST_P(AxisPlatform, TurningPointsInReverseOrderMakeItTremble) {
  // minX below maxX: every step reaches "minX" going up and is below "maxX" going down.
  LoadPlatform(0.25f, 1.0f, -1.0f, 1.0f, 0.0f);
  std::vector<float> path;
  for (int i = 0; i < 6; ++i) {
    scene.Step(0.25f);
    path.push_back(Along());
  }
  EXPECT_EQ(path, (std::vector<float>{0.25f, 0.0f, 0.25f, 0.0f, 0.25f, 0.0f}));
}

TEST_P(AxisPlatform, ZeroSpeedKeepsItStill) {
  LoadPlatform(0.02f, 0.0f, 5.0f, -5.0f, 0.5f);
  for (int i = 0; i < 100; ++i) scene.Step(0.02f);
  EXPECT_FLOAT_EQ(Along(), 0.5f);
  EXPECT_TRUE(MovingRight());
}

INSTANTIATE_TEST_SUITE_P(Props, AxisPlatform, ::testing::ValuesIn(kAxes),
                         [](const auto& info) { return std::string(info.param.type); });

// Run-time state can be watched and set by the simulator but not written in a scene file.
TEST_F(MoveCubePath, DirectionAndStartAreRunTimeStateNotSceneData) {
  const char* refused[] = {R"({"type": "MoveCube", "startZ": 4})", R"({"type": "MoveCube", "movingRight": false})",
                           R"({"type": "MoveXCube", "movingRight": false})", R"({"type": "MoveYCube", "movingRight": false})",
                           R"({"type": "MoveZCube", "movingRight": false})"};
  for (const char* component : refused) {
    const sky::LoadResult r = sky::SceneLoader::LoadText(
        scene, std::string(R"({"objects": [{"id": "p", "components": [)") + component + "]}]}", "state.json");
    EXPECT_FALSE(r.ok) << component;
  }
  EXPECT_EQ(scene.objectCount(), 0u);
}

}  // namespace
}  // namespace props_test
