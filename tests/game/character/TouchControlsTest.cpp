// The on-screen controls with the game's input adapter and camera touch field, driven by finger
// events as a touch device delivers them: moving with the stick, turning the camera and tapping
// buttons, all at once.
#include "engine/ui/TouchControls.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/input/InputSceneSystem.h"
#include "engine/platform/Platform.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Pointer.h"
#include "engine/ui/VirtualButton.h"
#include "engine/ui/VirtualStick.h"
#include "engine/ui/Widgets.h"
#include "game/RegisterGame.h"
#include "game/character/FixedTouchField.h"
#include "game/character/InputReader.h"

namespace game {
namespace {

// The camera's touch field under everything; the controls on their own canvas above it.
constexpr const char* kScene = R"({"objects": [
  {"id": "canvas", "components": [{"type": "Canvas"}], "children": [
    {"id": "field", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      {"type": "FixedTouchField"}]}]},
  {"id": "controls", "components": [{"type": "TouchControls", "alwaysShow": true}]},
  {"id": "player", "components": [{"type": "InputReader"}]}
]})";

class TouchControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sky::Log::SetStderr(false);
    sky::Screen::SetSize({1920, 1080});
    sky::Screen::SetSafeArea({0, 0, 0, 0});
    RegisterGameTypes();
    sky::InputSceneSystem::Install(scene);
    sky::UiPointerSystem::Of(scene);
    const auto loaded = sky::SceneLoader::LoadText(scene, kScene, "touch.json");
    ASSERT_TRUE(loaded) << loaded.error;
    controls = scene.FindById("controls")->GetComponent<sky::TouchControls>();
    field = scene.FindById("field")->GetComponent<FixedTouchField>();
    reader = scene.FindById("player")->GetComponent<InputReader>();
    reader->onJumpPerformed.Subscribe(this, &TouchControlsTest::Jumped);
    reader->onCrouchActivated.Subscribe(this, &TouchControlsTest::Crouched);
    reader->onLockOnToggled.Subscribe(this, &TouchControlsTest::LockedOn);
    Frame();
  }
  void TearDown() override {
    sky::Screen::SetSafeArea({0, 0, 0, 0});
    sky::Log::SetStderr(true);
  }

  void Jumped() { ++jumps; }
  void Crouched() { ++crouches; }
  void LockedOn() { ++lockOns; }

  /// A finger event as the platform delivers it: to the touch screen, and its down / up to the
  /// widget under it.
  void Finger(int id, sky::TouchPhase phase, sky::vec2 pos) {
    ASSERT_TRUE(sky::InputSceneSystem::Of(scene).QueueTouch(id, phase, pos).Ok());
    if (phase == sky::TouchPhase::Began) sky::UiPointerSystem::Of(scene).Queue(id, sky::PointerAction::Down, pos);
    if (phase == sky::TouchPhase::Ended) sky::UiPointerSystem::Of(scene).Queue(id, sky::PointerAction::Up, pos);
  }
  void Frame() { scene.Step(1.0f / 60); }
  /// Centre of a control in screen px (the canvas is 1920 wide on a 1920 screen: scale 1).
  sky::vec2 Centre(sky::Component& c) {
    const auto* rect = c.object().GetComponent<sky::RectTransform>();
    return rect->anchoredPosition;
  }

  sky::Scene scene;
  sky::TouchControls* controls = nullptr;
  FixedTouchField* field = nullptr;
  InputReader* reader = nullptr;
  int jumps = 0, crouches = 0, lockOns = 0;
};

TEST_F(TouchControlsTest, TheStickMovesWhileAnotherFingerTurnsTheCameraAndAThirdJumps) {
  // Thumb lands on the left: the stick's base appears there; nothing moves yet.
  Finger(0, sky::TouchPhase::Began, {300, 300});
  // Another finger on the free part of the screen starts a camera drag.
  Finger(1, sky::TouchPhase::Began, {1200, 700});
  Frame();
  EXPECT_TRUE(controls->stick()->held());
  EXPECT_TRUE(field->Pressed);
  EXPECT_EQ(field->PointerId, 1);

  // Thumb pushes right by the full touch radius (1.5 x 110 px); the camera finger moves up.
  Finger(0, sky::TouchPhase::Moved, {300 + 165, 300});
  Finger(1, sky::TouchPhase::Moved, {1200, 720});
  Frame();
  EXPECT_EQ(field->TouchDist, sky::vec2(0, 20));
  EXPECT_EQ(controls->stick()->value(), sky::vec2(1, 0));
  Frame();  // the stick's value reaches the action map in the next input step
  EXPECT_EQ(reader->_moveComposite, sky::vec2(1, 0));

  // A third finger taps jump while both others hold.
  const sky::vec2 jump = Centre(*controls->jumpButton());
  Finger(2, sky::TouchPhase::Began, jump);
  Frame();
  Finger(2, sky::TouchPhase::Ended, jump);
  Finger(1, sky::TouchPhase::Moved, {1190, 720});
  Frame();
  Frame();
  EXPECT_EQ(jumps, 1);
  EXPECT_EQ(field->TouchDist, sky::vec2(0, 0)) << "held still this frame";
  EXPECT_EQ(reader->_moveComposite, sky::vec2(1, 0)) << "the stick holds while the others tap";

  // The thumb lifts: the stick goes back to the centre and its base hides.
  Finger(0, sky::TouchPhase::Ended, {465, 300});
  Frame();
  Frame();
  EXPECT_EQ(reader->_moveComposite, sky::vec2(0, 0));
  EXPECT_FALSE(controls->stick()->held());
  EXPECT_TRUE(field->Pressed) << "the camera finger is still down";
}

TEST_F(TouchControlsTest, EachButtonFiresOncePerTapEvenWithTwoFingersOnIt) {
  const sky::vec2 jump = Centre(*controls->jumpButton());
  for (int tap = 0; tap < 3; ++tap) {
    Finger(0, sky::TouchPhase::Began, jump);
    Frame();
    Frame();  // held: nothing more
    Finger(0, sky::TouchPhase::Ended, jump);
    Frame();
  }
  EXPECT_EQ(jumps, 3);
  // A tap that goes down and up within one frame still counts once.
  Finger(0, sky::TouchPhase::Began, jump);
  Finger(0, sky::TouchPhase::Ended, jump);
  Frame();
  Frame();
  EXPECT_EQ(jumps, 4);
  // A second finger on a held button adds nothing; the first finger's lift releases it.
  Finger(0, sky::TouchPhase::Began, jump);
  Frame();
  Finger(1, sky::TouchPhase::Began, jump + sky::vec2(10, 0));
  Frame();
  Finger(1, sky::TouchPhase::Ended, jump + sky::vec2(10, 0));
  Frame();
  EXPECT_TRUE(controls->jumpButton()->held());
  Finger(0, sky::TouchPhase::Ended, jump);
  Frame();
  Frame();
  EXPECT_EQ(jumps, 5);

  const sky::vec2 crouch = Centre(*controls->crouchButton());
  const sky::vec2 lockOn = Centre(*controls->lockOnButton());
  Finger(0, sky::TouchPhase::Began, crouch);
  Finger(1, sky::TouchPhase::Began, lockOn);
  Frame();
  Finger(0, sky::TouchPhase::Ended, crouch);
  Finger(1, sky::TouchPhase::Ended, lockOn);
  Frame();
  Frame();
  EXPECT_EQ(crouches, 1);
  EXPECT_EQ(lockOns, 1);
  EXPECT_EQ(jumps, 5);
}

TEST_F(TouchControlsTest, ACameraDragThatSlidesOverAButtonKeepsTurningTheCameraAndPressesNothing) {
  const sky::vec2 jump = Centre(*controls->jumpButton());
  Finger(3, sky::TouchPhase::Began, jump + sky::vec2(-400, 0));
  Frame();
  Finger(3, sky::TouchPhase::Moved, jump);
  Frame();
  EXPECT_EQ(field->TouchDist, sky::vec2(400, 0));
  Finger(3, sky::TouchPhase::Moved, jump + sky::vec2(5, 0));
  Frame();
  EXPECT_EQ(field->TouchDist, sky::vec2(5, 0));
  Finger(3, sky::TouchPhase::Ended, jump + sky::vec2(5, 0));
  Frame();
  Frame();
  EXPECT_EQ(jumps, 0);
  EXPECT_FALSE(field->Pressed);
}

TEST_F(TouchControlsTest, TheControlsSitInsideTheSafeAreaAndHideWithoutATouchScreen) {
  // A notch on the left and a bar at the bottom.
  sky::Screen::SetSafeArea({120, 60, 1920 - 120 - 40, 1080 - 60});
  Frame();
  const sky::vec4 safe = sky::Screen::safeArea();
  for (sky::VirtualButton* b : {controls->jumpButton(), controls->crouchButton(), controls->lockOnButton()}) {
    const auto* rect = b->object().GetComponent<sky::RectTransform>();
    const sky::vec2 c = rect->anchoredPosition, half = rect->sizeDelta / 2.0f;
    EXPECT_GE(c.x - half.x, safe.x) << b->object().name();
    EXPECT_LE(c.x + half.x, safe.x + safe.z) << b->object().name();
    EXPECT_GE(c.y - half.y, safe.y) << b->object().name();
  }
  // A thumb under the notch lands on the camera field, not the stick.
  Finger(0, sky::TouchPhase::Began, {60, 300});
  Frame();
  EXPECT_FALSE(controls->stick()->held());
  EXPECT_TRUE(field->Pressed);
  Finger(0, sky::TouchPhase::Ended, {60, 300});
  Frame();

  // Held stick, then the controls hide (no touch screen, no setting): the stick lets go.
  Finger(1, sky::TouchPhase::Began, {400, 400});
  Frame();
  Finger(1, sky::TouchPhase::Moved, {400, 600});
  Frame();
  Frame();
  EXPECT_EQ(reader->_moveComposite, sky::vec2(0, 1));
  controls->alwaysShow = false;
  sky::Device::SetTouchScreen(false);
  Frame();
  Frame();
  EXPECT_FALSE(controls->canvasObject()->activeSelf());
  EXPECT_EQ(reader->_moveComposite, sky::vec2(0, 0));
  sky::Device::SetTouchScreen(true);
  Frame();
  EXPECT_TRUE(controls->canvasObject()->activeSelf());
  sky::Device::SetTouchScreen(false);
}

}  // namespace
}  // namespace game
