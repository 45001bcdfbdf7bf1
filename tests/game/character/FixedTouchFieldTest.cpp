// The touch field's drag measurement: fingers followed by their touch id, the mouse by its
// position, and the take-over and release rules.
#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/input/InputSceneSystem.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Pointer.h"
#include "engine/ui/Widgets.h"
#include "game/character/FixedTouchField.h"
#include "game/character/InputReader.h"


namespace game {
namespace {

class FixedTouchFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sky::RegisterUiTypes();
    InputReader::Register();
    FixedTouchField::Register();
    sky::InputSceneSystem::Install(scene);
    sky::UiPointerSystem::Of(scene);
    const auto loaded = sky::SceneLoader::LoadText(
        scene, R"({"objects": [{"id": "canvas", "components": [{"type": "Canvas"}], "children": [
          {"id": "field", "components": [
            {"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
            {"type": "FixedTouchField"}]}]}]})",
        "touch-test");
    ASSERT_TRUE(loaded) << loaded.error;
    field = scene.FindById("field")->GetComponent<FixedTouchField>();
    scene.Step(1.0f / 60);
  }
  sky::InputSystem& input() { return sky::InputSceneSystem::Of(scene); }
  /// A finger event as the platform delivers it: to the touch screen, and its down / up to the
  /// widget under it. The field is the right half of the screen.
  void Finger(int id, sky::TouchPhase phase, sky::vec2 pos, bool toPointerSystem = true) {
    ASSERT_TRUE(input().QueueTouch(id, phase, pos).Ok());
    if (!toPointerSystem) return;
    if (phase == sky::TouchPhase::Began) sky::UiPointerSystem::Of(scene).Queue(id, sky::PointerAction::Down, pos);
    if (phase == sky::TouchPhase::Ended) sky::UiPointerSystem::Of(scene).Queue(id, sky::PointerAction::Up, pos);
  }
  void Mouse(sky::PointerAction action, sky::vec2 pos) {
    ASSERT_TRUE(input().QueueVector2("mouse/position", pos).Ok());
    sky::UiPointerSystem::Of(scene).Queue(-1, action, pos);
  }
  sky::vec2 Frame() {
    scene.Step(1.0f / 60);
    return field->TouchDist;
  }

  sky::Scene scene;
  FixedTouchField* field = nullptr;
};

TEST_F(FixedTouchFieldTest, CameraFingerKeepsItsOwnTrackWhenTheStickFingerLiftsFirst) {
  // Finger 0 holds the on-screen stick (left half), finger 1 drags the camera on the field.
  Finger(0, sky::TouchPhase::Began, {100, 100});
  EXPECT_EQ(Frame(), sky::vec2(0.0f));
  Finger(1, sky::TouchPhase::Began, {1500, 500});
  EXPECT_EQ(Frame(), sky::vec2(0.0f)) << "the first sample measures from the pointer-down position";
  Finger(1, sky::TouchPhase::Moved, {1510, 504});
  EXPECT_EQ(Frame(), sky::vec2(10.0f, 4.0f));

  // The stick finger lifts: the camera finger is now first in the frame's touch list.
  Finger(0, sky::TouchPhase::Ended, {100, 100});
  Finger(1, sky::TouchPhase::Moved, {1512, 500});
  EXPECT_EQ(Frame(), sky::vec2(2.0f, -4.0f));
  EXPECT_EQ(Frame(), sky::vec2(0.0f)) << "a finger that holds still drags nothing";
  Finger(1, sky::TouchPhase::Moved, {1522, 500});
  EXPECT_EQ(Frame(), sky::vec2(10.0f, 0.0f));

  // With the stick finger down again (it takes a new place in the list), still the same finger.
  Finger(0, sky::TouchPhase::Began, {90, 90});
  Finger(1, sky::TouchPhase::Moved, {1520, 510});
  EXPECT_EQ(Frame(), sky::vec2(-2.0f, 10.0f));
}

TEST_F(FixedTouchFieldTest, MousePointersSampleTheMousePosition) {
  Mouse(sky::PointerAction::Down, {1400, 300});
  EXPECT_EQ(Frame(), sky::vec2(0.0f));
  EXPECT_EQ(field->PointerId, -1);
  // A finger elsewhere on the screen does not matter to a mouse drag.
  Finger(0, sky::TouchPhase::Began, {10, 10});
  ASSERT_TRUE(input().QueueVector2("mouse/position", {1390, 320}).Ok());
  EXPECT_EQ(Frame(), sky::vec2(-10.0f, 20.0f));
  // Released anywhere (here off the field), the press ends.
  Mouse(sky::PointerAction::Up, {300, 300});
  EXPECT_EQ(Frame(), sky::vec2(0.0f));
  ASSERT_TRUE(input().QueueVector2("mouse/position", {0, 0}).Ok());
  EXPECT_EQ(Frame(), sky::vec2(0.0f)) << "released: the mouse moving is no drag";
}

TEST_F(FixedTouchFieldTest, ASecondPointerTakesOverAndTheFirstUpEndsTracking) {
  Finger(0, sky::TouchPhase::Began, {1000, 500});
  Frame();
  Finger(1, sky::TouchPhase::Began, {1800, 400});
  Finger(0, sky::TouchPhase::Moved, {1060, 500});
  EXPECT_EQ(Frame(), sky::vec2(0.0f)) << "finger 1 is tracked now; finger 0's move does not count";
  EXPECT_EQ(field->PointerId, 1);
  Finger(1, sky::TouchPhase::Moved, {1805, 400});
  EXPECT_EQ(Frame(), sky::vec2(5.0f, 0.0f));
  // Finger 0 goes up first: tracking ends although finger 1 is still down on the field.
  Finger(0, sky::TouchPhase::Ended, {1060, 500});
  Finger(1, sky::TouchPhase::Moved, {1815, 400});
  EXPECT_EQ(Frame(), sky::vec2(0.0f));
  EXPECT_FALSE(field->Pressed);
}

TEST_F(FixedTouchFieldTest, ATrackedFingerMissingFromTheScreenHoldsStill) {
  // The touch id the field holds is not on the screen (its end went to another handler): the
  // sample holds its last position instead of jumping to the mouse.
  ASSERT_TRUE(input().QueueVector2("mouse/position", {1900, 1000}).Ok());
  Finger(3, sky::TouchPhase::Began, {1200, 200});
  Frame();
  Finger(3, sky::TouchPhase::Ended, {1200, 200}, false);
  Frame();
  EXPECT_EQ(Frame(), sky::vec2(0.0f));
  EXPECT_TRUE(field->Pressed);
}

}  // namespace
}  // namespace game
