// The rotators: which local axis, how fast, which way, and whether they turn per fixed step or
// per frame.
#include <cmath>
#include <ostream>
#include <string>

#include "engine/core/Transform.h"
#include "tests/game/props/PropsFixture.h"

namespace props_test {
namespace {

using sky::quat;
using sky::vec3;

/// Signed angle in degrees of `current` relative to `initial` about `localAxis`, and how far
/// the relative turn strays from that axis (0 for a pure turn about it).
struct Turn {
  float degrees;
  float offAxis;
};
Turn TurnAbout(const quat& initial, const quat& current, vec3 localAxis) {
  quat rel = glm::inverse(initial) * current;
  if (rel.w < 0.0f) rel = -rel;
  const vec3 v(rel.x, rel.y, rel.z);
  const float along = glm::dot(v, localAxis);
  return {2.0f * std::atan2(along, rel.w) * sky::math::kRad2Deg, glm::length(v - along * localAxis)};
}

struct RotatorCase {
  const char* name;
  std::string component;  ///< scene-file text of the component
  vec3 localAxis;
  float speed;            ///< degrees/s the component should have
  bool perFrame;          ///< true: turns every frame by frame time; false: every fixed step
};

void PrintTo(const RotatorCase& c, std::ostream* os) { *os << c.name; }

class Rotator : public PropsScene, public ::testing::WithParamInterface<RotatorCase> {
 protected:
  /// One object tilted so that its local axes are nowhere near the world's.
  void LoadTilted(const std::string& component) {
    Load(R"({"fixedDeltaTime": 0.02, "objects": [
      {"id": "spinner", "rotation": [30, 45, 10], "components": [)" + component + "]}]}");
  }
  quat Rotation() { return Object("spinner").transform().localRotation(); }
};

// Defaults from a bare scene entry, except where the case names an axis or speed.
const RotatorCase kRotators[] = {
    {"RotateObject", R"({"type": "RotateObject"})", {0, 1, 0}, 100.0f, false},
    {"RotateObjectY", R"({"type": "RotateObjectY"})", {0, 1, 0}, 15.0f, false},
    {"RotateObjectZ", R"({"type": "RotateObjectZ"})", {0, 0, 1}, 100.0f, false},
    {"RotationScript", R"({"type": "RotationScript"})", {0, 1, 0}, 50.0f, true},
    {"RotationScriptX", R"({"type": "RotationScript", "rotationAxis": "X"})", {1, 0, 0}, 50.0f, true},
    {"RotationScriptZ", R"({"type": "RotationScript", "rotationAxis": "Z", "rotationSpeed": 80})", {0, 0, 1}, 80.0f, true},
    {"RotateObjectBackwards", R"({"type": "RotateObject", "rotationSpeed": -40})", {0, 1, 0}, -40.0f, false},
    {"RotateObjectZBackwards", R"({"type": "RotateObjectZ", "rotationSpeed": -100})", {0, 0, 1}, -100.0f, false},
    {"RotationScriptBackwards", R"({"type": "RotationScript", "rotationSpeed": -50})", {0, 1, 0}, -50.0f, true},
};

TEST_P(Rotator, OneFixedStepTurnsAboutTheTiltedLocalAxis) {
  const RotatorCase& c = GetParam();
  LoadTilted(c.component);
  const quat initial = Rotation();
  scene.Step(0.02f);  // one frame that is exactly one fixed step
  const Turn t = TurnAbout(initial, Rotation(), c.localAxis);
  // RotateObject 2°, RotateObjectY 0.3°, RotateObjectZ 2°, RotationScript 1° per 0.02 s.
  EXPECT_NEAR(t.degrees, c.speed * 0.02f, 1e-3f);
  EXPECT_LT(t.offAxis, 1e-5f) << "turned about a world axis instead of the object's own";
}

TEST_P(Rotator, FixedStepRotatorsCountStepsFrameRotatorsCountFrameTime) {
  const RotatorCase& c = GetParam();
  LoadTilted(c.component);
  const quat initial = Rotation();
  // 0.1 s holds five fixed steps; the 0.01 s frame after it holds none.
  scene.Step(0.1f);
  EXPECT_NEAR(TurnAbout(initial, Rotation(), c.localAxis).degrees, c.speed * 0.1f, 1e-3f);
  scene.Step(0.01f);
  const float expected = c.speed * (c.perFrame ? 0.11f : 0.1f);
  EXPECT_NEAR(TurnAbout(initial, Rotation(), c.localAxis).degrees, expected, 1e-3f);
}

TEST_P(Rotator, KeepsTurningPastAFullCircle) {
  const RotatorCase& c = GetParam();
  LoadTilted(c.component);
  const quat initial = Rotation();
  // 5 s at 60 frames/s is 250 fixed steps; the turn wraps round without being reset.
  Frames(300, 1.0f / 60.0f);
  const float total = c.speed * 5.0f;
  const float wrapped = std::remainder(total, 360.0f);
  const Turn t = TurnAbout(initial, Rotation(), c.localAxis);
  EXPECT_NEAR(std::remainder(t.degrees - wrapped, 360.0f), 0.0f, 0.05f) << "total " << total;
  EXPECT_LT(t.offAxis, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Props, Rotator, ::testing::ValuesIn(kRotators),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace props_test
