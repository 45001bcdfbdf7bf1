// The touch field's drag measurement: fingers followed by their touch id, the mouse by its
// position, and the take-over and release rules.
#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/input/InputSceneSystem.h"
#include "engine/scene/SceneLoader.h"
#include "game/character/FixedTouchField.h"
#include "game/character/InputReader.h"


namespace game {
namespace {

class FixedTouchFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InputReader::Register();
    FixedTouchField::Register();
    sky::InputSceneSystem::Install(scene);
    const auto loaded = sky::SceneLoader::LoadText(
        scene, R"({"objects": [{"id": "field", "components": [{"type": "FixedTouchField"}]}]})", "touch-test");
    ASSERT_TRUE(loaded) << loaded.error;
    field = scene.FindById("field")->GetComponent<FixedTouchField>();
    scene.Step(1.0f / 60);
  }
  sky::InputSystem& input() { return sky::InputSceneSystem::Of(scene); }
  /// A finger event as the platform delivers it: to the touch screen, and (down / up) to the
  /// field when it lands on it.
  void Finger(int id, sky::TouchPhase phase, sky::vec2 pos, bool onField) {
    ASSERT_TRUE(input().QueueTouch(id, phase, pos).Ok());
    if (!onField) return;
    if (phase == sky::TouchPhase::Began) field->OnPointerDown(id, pos);
    if (phase == sky::TouchPhase::Ended) field->OnPointerUp(id);
  }
  sky::vec2 Frame() {
    scene.Step(1.0f / 60);
    return field->TouchDist;
  }

  sky::Scene scene;
  FixedTouchField* field = nullptr;
};

TEST_F(FixedTouchFieldTest, CameraFingerKeepsItsOwnTrackWhenTheStickFingerLiftsFirst) {
  // Finger 0 holds the on-screen stick, finger 1 drags the camera on the field.
  Finger(0, sky::TouchPhase::Began, {100, 100}, false);
  EXPECT_EQ(Frame(), sky::vec2(0.0f));
  Finger(1, sky::TouchPhase::Began, {1500, 500}, true);
  EXPECT_EQ(Frame(), sky::vec2(0.0f)) << "the first sample measures from the pointer-down position";
  Finger(1, sky::TouchPhase::Moved, {1510, 504}, true);
  EXPECT_EQ(Frame(), sky::vec2(10.0f, 4.0f));

  // The stick finger lifts: the camera finger is now first in the frame's touch list.
  Finger(0, sky::TouchPhase::Ended, {100, 100}, false);
  Finger(1, sky::TouchPhase::Moved, {1512, 500}, true);
  EXPECT_EQ(Frame(), sky::vec2(2.0f, -4.0f));
  EXPECT_EQ(Frame(), sky::vec2(0.0f)) << "a finger that holds still drags nothing";
  Finger(1, sky::TouchPhase::Moved, {1522, 500}, true);
  EXPECT_EQ(Frame(), sky::vec2(10.0f, 0.0f));

  // With the stick finger down again (it takes a new place in the list), still the same finger.
  Finger(0, sky::TouchPhase::Began, {90, 90}, false);
  Finger(1, sky::TouchPhase::Moved, {1520, 510}, true);
  EXPECT_EQ(Frame(), sky::vec2(-2.0f, 10.0f));
}

TEST_F(FixedTouchFieldTest, MousePointersSampleTheMousePosition) {
  ASSERT_TRUE(input().QueueVector2("mouse/position", {400, 300}).Ok());
  field->OnPointerDown(-1, {400, 300});
  EXPECT_EQ(Frame(), sky::vec2(0.0f));
  // A finger elsewhere on the screen does not matter to a mouse drag.
  Finger(0, sky::TouchPhase::Began, {10, 10}, false);
  ASSERT_TRUE(input().QueueVector2("mouse/position", {390, 320}).Ok());
  EXPECT_EQ(Frame(), sky::vec2(-10.0f, 20.0f));
  field->OnPointerUp(-1);
  EXPECT_EQ(Frame(), sky::vec2(0.0f));
  ASSERT_TRUE(input().QueueVector2("mouse/position", {0, 0}).Ok());
  EXPECT_EQ(Frame(), sky::vec2(0.0f)) << "released: the mouse moving is no drag";
}

TEST_F(FixedTouchFieldTest, ASecondPointerTakesOverAndTheFirstUpEndsTracking) {
  Finger(0, sky::TouchPhase::Began, {500, 500}, true);
  Frame();
  Finger(1, sky::TouchPhase::Began, {800, 400}, true);
  Finger(0, sky::TouchPhase::Moved, {560, 500}, true);
  EXPECT_EQ(Frame(), sky::vec2(0.0f)) << "finger 1 is tracked now; finger 0's move does not count";
  EXPECT_EQ(field->PointerId, 1);
  Finger(1, sky::TouchPhase::Moved, {805, 400}, true);
  EXPECT_EQ(Frame(), sky::vec2(5.0f, 0.0f));
  // Finger 0 goes up first: tracking ends although finger 1 is still down on the field.
  Finger(0, sky::TouchPhase::Ended, {560, 500}, true);
  Finger(1, sky::TouchPhase::Moved, {815, 400}, true);
  EXPECT_EQ(Frame(), sky::vec2(0.0f));
  EXPECT_FALSE(field->Pressed);
}

TEST_F(FixedTouchFieldTest, ATrackedFingerMissingFromTheScreenHoldsStill) {
  // The touch id the field holds is not on the screen (its end went to another handler): the
  // sample holds its last position instead of jumping to the mouse.
  ASSERT_TRUE(input().QueueVector2("mouse/position", {1900, 1000}).Ok());
  Finger(3, sky::TouchPhase::Began, {200, 200}, true);
  Frame();
  Finger(3, sky::TouchPhase::Ended, {200, 200}, false);
  Frame();
  EXPECT_EQ(Frame(), sky::vec2(0.0f));
  EXPECT_TRUE(field->Pressed);
}

}  // namespace
}  // namespace game
