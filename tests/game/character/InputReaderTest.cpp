// The input adapter as the locomotion controller hears it: which events each action raises in
// each phase, driven through the real devices and the "Player" map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/input/InputSceneSystem.h"
#include "engine/scene/SceneLoader.h"
#include "game/character/FixedTouchField.h"
#include "game/character/InputReader.h"


namespace game {
namespace {

// Checks which named events an input component raises for each device action, and in what order.
// The fixture loads a scene holding one such component and subscribes a recorder to each event
// under test, so that raising one appends its short name to a shared list. Most tests queue a
// device change, advance the scene by one frame and compare the names heard in that frame. One
// test calls the move callback directly instead, and there the list keeps growing between calls.
class InputReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InputReader::Register();
    FixedTouchField::Register();
    sky::InputSceneSystem::Install(scene);
    // The types are registered before this load because the scene text refers to the component by
    // its type name.
    const auto loaded = sky::SceneLoader::LoadText(
        scene, R"({"objects": [{"id": "input", "components": [{"type": "InputReader"}]}]})", "input-test");
    ASSERT_TRUE(loaded) << loaded.error;
    reader = scene.FindById("input")->GetComponent<InputReader>();
    Listen(reader->onAimActivated, "aim on");
    Listen(reader->onAimDeactivated, "aim off");
    Listen(reader->onCrouchActivated, "crouch on");
    Listen(reader->onCrouchDeactivated, "crouch off");
    Listen(reader->onJumpPerformed, "jump");
    Listen(reader->onLockOnToggled, "lock-on");
    Listen(reader->onSprintActivated, "sprint on");
    Listen(reader->onSprintDeactivated, "sprint off");
    Listen(reader->onWalkToggled, "walk");
    // This first step runs after the subscriptions, so a name it records stays in the list until
    // the next clear.
    scene.Step(1.0f / 60);
  }

  // The callback keeps only the pointer to the name, so the text must outlive the subscription;
  // the string literals passed in SetUp do.
  void Listen(sky::Event& event, const char* name) {
    event.Subscribe(this, [this, name] { heard.push_back(name); });
  }
  sky::InputSystem& input() { return sky::InputSceneSystem::Of(scene); }
  /// The events raised by one frame.
  std::vector<std::string> Frame() {
    // Clearing first limits the result to this step. The list is returned by value, so a later
    // frame cannot change a result already taken.
    heard.clear();
    scene.Step(1.0f / 60);
    return heard;
  }

  sky::Scene scene;
  // Points into the scene, which owns the component; set once the load has succeeded.
  InputReader* reader = nullptr;
  std::vector<std::string> heard;
};

using Events = std::vector<std::string>;

TEST_F(InputReaderTest, ButtonActionsRaiseTheirEventsOnPressAndRelease) {
  // Both lists are compared whole, so order and repeats count, and an empty list demands silence.
  struct Case {
    const char* control;
    Events onPress;
    Events onRelease;
  };
  const Case cases[] = {
      {"keyboard/space", {"jump"}, {}},
      {"gamepad/buttonSouth", {"jump"}, {}},
      {"keyboard/leftShift", {"sprint on"}, {"sprint off"}},
      {"gamepad/rightShoulder", {"sprint on"}, {"sprint off"}},
      {"keyboard/capsLock", {"walk"}, {}},
      {"gamepad/leftStickPress", {"walk"}, {}},
      {"mouse/rightButton", {"aim on"}, {"aim off"}},
      {"gamepad/leftTrigger", {"aim on"}, {"aim off"}},
      {"keyboard/leftCtrl", {"crouch on"}, {"crouch off"}},
      {"gamepad/buttonEast", {"crouch on"}, {"crouch off"}},
      // Lock-on toggles first, then releases the sprint.
      {"mouse/middleButton", {"lock-on", "sprint off"}, {}},
      {"gamepad/rightStickPress", {"lock-on", "sprint off"}, {}},
  };
  // All cases share one reader, so each control is released before the next is pressed. For
  // leftShift the three frames give "sprint on", nothing, then "sprint off".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    ASSERT_TRUE(input().QueueButton(c.control, true).Ok());
    EXPECT_EQ(Frame(), c.onPress);
    EXPECT_EQ(Frame(), Events{}) << "holding raises nothing";
    ASSERT_TRUE(input().QueueButton(c.control, false).Ok());
    EXPECT_EQ(Frame(), c.onRelease);
  }
}

TEST_F(InputReaderTest, MovingAsksForSprintOnEveryChangeAndStoppingRaisesNothing) {
  ASSERT_TRUE(input().QueueButton("keyboard/w", true).Ok());
  EXPECT_EQ(Frame(), Events{"sprint on"});
  EXPECT_EQ(reader->_moveComposite, sky::vec2(0.0f, 1.0f));
  EXPECT_TRUE(reader->_movementInputDetected);

  // A change of the held input asks again.
  ASSERT_TRUE(input().QueueButton("keyboard/d", true).Ok());
  EXPECT_EQ(Frame(), Events{"sprint on"});
  // W and D together point along (1, 1), which is scaled to length 1: 1 / sqrt(2) is about 0.7071
  // on each axis.
  EXPECT_NEAR(reader->_moveComposite.x, 0.7071f, 1e-4f);
  EXPECT_NEAR(reader->_moveComposite.y, 0.7071f, 1e-4f);

  // Letting go cancels with the zero vector: the sprint asked for by moving stays asked for.
  ASSERT_TRUE(input().QueueButton("keyboard/w", false).Ok());
  // Both releases are queued before a single step, yet they act one after the other: the diagonal
  // becomes (1, 0), then (0, 0). Merged into one change they would raise nothing.
  ASSERT_TRUE(input().QueueButton("keyboard/d", false).Ok());
  EXPECT_EQ(Frame(), (Events{"sprint on"})) << "only the change to (1, 0) asks; the release is silent";
  EXPECT_EQ(reader->_moveComposite, sky::vec2(0.0f));
  EXPECT_FALSE(reader->_movementInputDetected);

  // The left stick and the arrow keys drive the same action.
  ASSERT_TRUE(input().QueueVector2("gamepad/leftStick", {0.0f, -0.5f}).Ok());
  EXPECT_EQ(Frame(), Events{"sprint on"});
  // A half-tilted stick keeps its length of 0.5; it is not stretched to a unit vector.
  EXPECT_EQ(reader->_moveComposite, sky::vec2(0.0f, -0.5f));
  ASSERT_TRUE(input().QueueVector2("gamepad/leftStick", {0.0f, 0.0f}).Ok());
  EXPECT_EQ(Frame(), Events{});
  ASSERT_TRUE(input().QueueButton("keyboard/leftArrow", true).Ok());
  EXPECT_EQ(Frame(), Events{"sprint on"});
  EXPECT_EQ(reader->_moveComposite, sky::vec2(-1.0f, 0.0f));
}

TEST_F(InputReaderTest, MoveCallbacksWithUnusualVectors) {
  // Callbacks a platform's action system may deliver that the devices here never produce.
  heard.clear();
  reader->OnMove(sky::InputCallbackContext("Move", sky::InputActionPhase::Performed, sky::ControlType::Vector2,
                                           {0.0f, 0.0f}, false));
  // These calls bypass Frame(), so nothing clears the list between them and each check covers the
  // calls so far.
  EXPECT_EQ(heard, Events{}) << "a performed zero vector is stored and raises nothing";
  EXPECT_FALSE(reader->_movementInputDetected);
  reader->OnMove(sky::InputCallbackContext("Move", sky::InputActionPhase::Canceled, sky::ControlType::Vector2,
                                           {0.5f, 0.0f}, false));
  EXPECT_EQ(heard, Events{"sprint off"}) << "a cancel with a non-zero vector releases the sprint";
  // The flag follows the vector and not the phase: (0.5, 0) counts as movement even in a cancel.
  EXPECT_TRUE(reader->_movementInputDetected);
  reader->OnMove(sky::InputCallbackContext("Move", sky::InputActionPhase::Started, sky::ControlType::Vector2,
                                           {0.5f, 0.0f}, false));
  // Still the single entry from the cancel before it.
  EXPECT_EQ(heard, Events{"sprint off"}) << "started raises nothing";
}

TEST_F(InputReaderTest, LookStoresItsValueScaledOnTheRightStick) {
  ASSERT_TRUE(input().QueueVector2("mouse/delta", {12.0f, -3.0f}).Ok());
  EXPECT_EQ(Frame(), Events{});
  EXPECT_EQ(reader->_mouseDelta, sky::vec2(12.0f, -3.0f));
  ASSERT_TRUE(input().QueueVector2("gamepad/rightStick", {1.0f, 0.5f}).Ok());
  Frame();
  // The stick's (1, 0.5) arrives multiplied by 0.25, while the mouse delta above is stored
  // unchanged.
  EXPECT_EQ(reader->_mouseDelta, sky::vec2(0.25f, 0.125f));
}

TEST_F(InputReaderTest, ReEnablingKeepsOneWrapperAndOneRegistration) {
  sky::Controls* first = reader->controls();
  ASSERT_NE(first, nullptr);
  reader->SetEnabled(false);
  ASSERT_TRUE(input().QueueButton("keyboard/space", true).Ok());
  EXPECT_EQ(Frame(), Events{}) << "a disabled adapter hears nothing";
  // Space is let go while the reader is disabled, so the press after enabling is a new change of
  // the button.
  ASSERT_TRUE(input().QueueButton("keyboard/space", false).Ok());
  Frame();
  reader->SetEnabled(true);
  EXPECT_EQ(reader->controls(), first);
  ASSERT_TRUE(input().QueueButton("keyboard/space", true).Ok());
  // The exact match matters: a second registration left by enabling again would record "jump"
  // twice for one press.
  EXPECT_EQ(Frame(), Events{"jump"});
}

}  // namespace
}  // namespace game
