// The follow camera's lags, tilt bounds and lock-on yaw, and the orbit camera's damping, driven
// by mouse drags on the touch field.
#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/input/InputSceneSystem.h"
#include "engine/render/RenderComponents.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Pointer.h"
#include "engine/ui/Widgets.h"
#include "game/character/CameraController.h"
#include "game/character/FixedTouchField.h"
#include "game/character/SampleCameraController.h"

namespace game {
namespace {

constexpr float kDt = 1.0f / 60;

// The field first, so that its sample is ready when the cameras update.
constexpr const char* kScene = R"({"objects": [
  {"id": "canvas", "components": [{"type": "Canvas"}], "children": [
    {"id": "field", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                    "sizeDelta": [0, 0]}, {"type": "FixedTouchField"}]}]},
  {"id": "hero", "position": [0, 0, 0], "children": [
    {"id": "look", "name": "TovikPlayer_LookAt", "position": [0, 1.6, 0]},
    {"id": "lockPoint", "name": "TargetLockOnPos", "position": [0, 1.6, 0]}
  ]},
  {"id": "rig", "components": [{"type": "SampleCameraController", "_tovikCharacter": "#hero",
      "_mainCamera": "#cam", "fixedTouchField": "#field", "_cameraDistance": 4, "_cameraHeightOffset": 0.5}],
   "children": [{"id": "cam", "name": "Camera", "components": [{"type": "Camera"}]}]},
  {"id": "orbitTarget", "position": [2, 1, 3]},
  {"id": "orbit", "components": [{"type": "CameraController", "touchField": "#field", "target": "#orbitTarget"}]}
]})";

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sky::RegisterUiTypes();
    sky::RegisterRenderTypes();
    FixedTouchField::Register();
    SampleCameraController::Register();
    CameraController::Register();
    sky::InputSceneSystem::Install(scene);
    sky::UiPointerSystem::Of(scene);
    const auto loaded = sky::SceneLoader::LoadText(scene, kScene, "camera-test");
    ASSERT_TRUE(loaded) << loaded.error;
    follow = scene.FindById("rig")->GetComponent<SampleCameraController>();
    orbit = scene.FindById("orbit")->GetComponent<CameraController>();
    field = scene.FindById("field")->GetComponent<FixedTouchField>();
    scene.Step(kDt);
  }
  sky::Transform& rig() { return scene.FindById("rig")->transform(); }
  sky::Transform& hero() { return scene.FindById("hero")->transform(); }
  /// Presses the mouse on the field at the centre of the screen.
  void PressMouse() {
    mouse = {960, 540};
    ASSERT_TRUE(sky::InputSceneSystem::Of(scene).QueueVector2("mouse/position", mouse).Ok());
    sky::UiPointerSystem::Of(scene).Queue(-1, sky::PointerAction::Down, mouse);
    scene.Step(kDt);
  }
  /// One frame in which the mouse moves by `drag` pixels (y up).
  void Drag(sky::vec2 drag, float dt = kDt) {
    mouse += drag;
    ASSERT_TRUE(sky::InputSceneSystem::Of(scene).QueueVector2("mouse/position", mouse).Ok());
    scene.Step(dt);
  }

  sky::Scene scene;
  SampleCameraController* follow = nullptr;
  CameraController* orbit = nullptr;
  FixedTouchField* field = nullptr;
  sky::vec2 mouse{0.0f};
};

TEST_F(CameraTest, RigStartsOnTheLookAtPointWithTheCameraBehindIt) {
  EXPECT_EQ(rig().position(), sky::vec3(0.0f, 1.6f, 0.0f));
  EXPECT_EQ(scene.FindById("cam")->transform().localPosition(), sky::vec3(0.0f, 0.5f, -4.0f));
  EXPECT_EQ(follow->_cameraInversion, -1.0f);
  EXPECT_EQ(follow->_tovikCamera.get(), scene.FindById("cam"));
}

TEST_F(CameraTest, PositionalLagClosesTwentyTimesTheFrameTimeOfTheGap) {
  struct Case {
    float lag;
    float afterOne, afterTwo;  // rig x after the look-at point jumped 3 units along x
  };
  const Case cases[] = {
      {1.0f, 1.0f, 1.0f + 2.0f / 3.0f},  // a third of the gap per frame at 60 frames/s
      {2.0f, 0.5f, 0.5f + 2.5f / 6.0f},  // rate 10: a sixth
      {0.0f, 3.0f, 3.0f},                // no lag
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lag);
    follow->_positionalCameraLag = c.lag;
    hero().SetPosition({0.0f, 0.0f, 0.0f});
    follow->_lastPosition = {0.0f, 1.6f, 0.0f};
    hero().SetPosition({3.0f, 0.0f, 0.0f});
    scene.Step(kDt);
    EXPECT_NEAR(rig().position().x, c.afterOne, 1e-5f);
    scene.Step(kDt);
    EXPECT_NEAR(rig().position().x, c.afterTwo, 1e-5f);
  }
}

TEST_F(CameraTest, PitchIsClampedBeforeTheLagAndStaysInsideTheBounds) {
  PressMouse();
  // Dragging up 10 px a frame asks for -50 degrees a frame; the clamp holds the target at -10
  // and the lag moves a third of the way each frame.
  Drag({0.0f, 10.0f});
  EXPECT_NEAR(follow->_newAngleX, -10.0f / 3.0f, 1e-4f);
  Drag({0.0f, 10.0f});
  EXPECT_NEAR(follow->_newAngleX, -50.0f / 9.0f, 1e-4f);
  for (int i = 0; i < 120; ++i) {
    Drag({0.0f, 10.0f});
    ASSERT_GE(follow->_newAngleX, -10.0f);
  }
  EXPECT_NEAR(follow->_newAngleX, -10.0f, 1e-3f);
  EXPECT_NEAR(follow->GetCameraTiltX(), 350.0f, 1e-2f) << "looking up reads as 350";
  for (int i = 0; i < 120; ++i) {
    Drag({0.0f, -30.0f});
    ASSERT_LE(follow->_newAngleX, 45.0f);
  }
  EXPECT_NEAR(follow->GetCameraTiltX(), 45.0f, 1e-2f);
}

TEST_F(CameraTest, InvertedCameraTiltsDownOnAnUpwardDrag) {
  follow->_invertCamera = true;
  follow->Start();
  PressMouse();
  Drag({0.0f, 1.0f});
  EXPECT_NEAR(follow->_newAngleX, 5.0f / 3.0f, 1e-4f);
}

TEST_F(CameraTest, YawFollowsHorizontalDragsWithoutWrapping) {
  PressMouse();
  for (int i = 0; i < 200; ++i) Drag({10.0f, 0.0f});
  // Each frame applies a third of its own 50 degrees (the lag scales the drag; nothing is kept
  // for later frames), and the yaw is never wrapped into [0, 360).
  EXPECT_NEAR(follow->_newAngleY, 200 * 50.0f / 3.0f, 0.05f);
}

TEST_F(CameraTest, APausedFrameLeavesTheRigAndDiscardsTheDrag) {
  PressMouse();
  hero().SetPosition({2.0f, 0.0f, 0.0f});
  Drag({40.0f, 40.0f}, 0.0f);
  EXPECT_EQ(rig().position(), sky::vec3(0.0f, 1.6f, 0.0f));
  EXPECT_EQ(follow->_newAngleX, 0.0f);
  EXPECT_EQ(follow->_newAngleY, 0.0f);
  Drag({0.0f, 0.0f});
  EXPECT_EQ(follow->_newAngleY, 0.0f) << "the paused frame's drag is gone";
}

TEST_F(CameraTest, LockedOnTheYawTurnsTowardTheLockPointAndIgnoresHorizontalDrags) {
  scene.FindById("lockPoint")->transform().SetPosition({5.0f, 1.6f, 0.0f});
  follow->LockOn(true, nullptr);  // keeps the lock point found at start-up
  PressMouse();
  EXPECT_NEAR(follow->_newAngleY, 29.2776f, 1e-3f) << "a third of the way to 90, by normalised lerp";
  Drag({50.0f, 0.0f});
  Drag({50.0f, 0.0f});
  for (int i = 0; i < 60; ++i) Drag({50.0f, 0.0f});
  EXPECT_NEAR(follow->_newAngleY, 90.0f, 1e-2f);
  // Vertical drags still tilt.
  Drag({0.0f, 10.0f});
  EXPECT_LT(follow->_newAngleX, 0.0f);
  // Turning it off keeps the point and carries on from the locked yaw.
  follow->LockOn(false, nullptr);
  EXPECT_EQ(follow->_lockOnTarget.get(), &scene.FindById("lockPoint")->transform());
  Drag({1.0f, 0.0f});
  EXPECT_NEAR(follow->_newAngleY, 90.0f + 5.0f / 3.0f, 1e-2f);
}

TEST_F(CameraTest, HorizontalDirectionsVanishWhenTheCameraLooksStraightDown) {
  EXPECT_NEAR(follow->GetCameraForwardZeroedYNormalised().z, 1.0f, 1e-6f);
  EXPECT_NEAR(follow->GetCameraRightZeroedYNormalised().x, 1.0f, 1e-6f);
  follow->_cameraTiltOffset = 90.0f;
  scene.Step(kDt);
  EXPECT_EQ(follow->GetCameraForwardZeroedYNormalised(), sky::vec3(0.0f));
  EXPECT_NEAR(follow->GetCameraRightZeroedYNormalised().x, 1.0f, 1e-6f);
}

TEST_F(CameraTest, OrbitCameraDampsItsAnglesAndStaysFiveUnitsBehind) {
  PressMouse();
  Drag({10.0f, 0.0f});  // 10 px at 0.2 degrees per pixel: target yaw 2
  EXPECT_FLOAT_EQ(orbit->YAxis, 2.0f);
  // Critically damped, smooth time 0.1 s, one 1/60 s step from rest.
  EXPECT_NEAR(orbit->targetRotation.y, 0.088918f, 1e-5f);
  EXPECT_NEAR(orbit->currentVelocity.y, 9.555408f, 1e-3f);
  Drag({0.0f, 0.0f});
  EXPECT_NEAR(orbit->targetRotation.y, 0.288016f, 1e-5f);
  const sky::Transform& cam = orbit->transform();
  EXPECT_NEAR(glm::distance(cam.position(), sky::vec3(2.0f, 1.0f, 3.0f)), 5.0f, 1e-5f);
  EXPECT_NEAR(glm::dot(glm::normalize(sky::vec3(2.0f, 1.0f, 3.0f) - cam.position()), cam.forward()), 1.0f, 1e-6f);
  // Pitch limits: a long drag down tilts up to -40 at most (a drag up looks up).
  for (int i = 0; i < 100; ++i) Drag({0.0f, 100.0f});
  EXPECT_FLOAT_EQ(orbit->XAxis, -40.0f);
  for (int i = 0; i < 100; ++i) Drag({0.0f, -100.0f});
  EXPECT_FLOAT_EQ(orbit->XAxis, 80.0f);
}

}  // namespace
}  // namespace game
