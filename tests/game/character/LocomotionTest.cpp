// The locomotion controller driven through the keyboard and the gamepad on small courses: its
// states and their transitions, the "Jump" sound, the jump handler, gravity and the jump arc,
// gaits, camera-relative movement and the handlers' flag rules.
#include <cmath>
#include <iterator>
#include <set>

#include "engine/scene/ObjectPath.h"
#include "tests/game/character/CharacterRig.h"

namespace game::test {
namespace {

using State = AnimationState;

constexpr float kG = -9.81f;
constexpr float kJumpGravityStep = kG * 2.0f * kFrame;  ///< velocity change of one airborne frame

class LocomotionTest : public CharacterRig {};

TEST_F(LocomotionTest, StartUpEntersLocomotionWithOneJumpHandlerAndNoSound) {
  Load();
  Step();
  EXPECT_EQ(player->_currentState, State::Locomotion);
  EXPECT_EQ(jumpHandlers(), 1);
  EXPECT_TRUE(player->_isStrafing) << "_alwaysStrafe is the normal stance";
  EXPECT_TRUE(sounds.empty());
  EXPECT_FLOAT_EQ(scene.FindById("player")->GetComponent<sky::CapsuleController>()->slopeLimit, 90.0f)
      << "the player lifts its slope limit";
  Step(30);
  EXPECT_EQ(player->_currentState, State::Locomotion);
  EXPECT_TRUE(player->_isGrounded);
}

TEST_F(LocomotionTest, JumpArcRisesAndTurnsIntoAFallAtTheTop) {
  Load();
  Step(10);
  const float startY = position().y;
  Tap("space");
  Step();
  // The handler switched at once; this frame's Jump update already applied one gravity step.
  EXPECT_EQ(player->_currentState, State::Jump);
  EXPECT_NEAR(player->_velocity.y, 10.0f + kJumpGravityStep, 1e-4f);
  EXPECT_EQ(jumpSounds(), 1) << "leaving Locomotion sounds \"Jump\"";
  EXPECT_EQ(jumpHandlers(), 0) << "no jump handler in the air";
  EXPECT_TRUE(animator->GetBool("IsJumping"));

  // A jump in the air does nothing.
  Tap("space");
  Step();
  EXPECT_EQ(player->_currentState, State::Jump);
  EXPECT_EQ(jumpSounds(), 1);

  // 10 units/s less 19.62 units/s² each frame: positive for 30 frames, not in the 31st.
  float peak = position().y;
  int jumpFrames = 2;
  while (player->_currentState == State::Jump && jumpFrames < 100) {
    Step();
    ++jumpFrames;
    peak = std::max(peak, position().y);
  }
  EXPECT_EQ(jumpFrames, 31);
  EXPECT_EQ(player->_currentState, State::Fall);
  EXPECT_FALSE(animator->GetBool("IsJumping"));
  // Height: the sum of 30 positive frame steps, (10 n - 19.62 n(n+1)/2 / 60) / 60 for n = 30.
  EXPECT_NEAR(peak - startY, (10.0f * 30 - 19.62f / 60 * 465) / 60, 0.02f);

  // The fall restarts from 0 and lands back in Locomotion with one handler and no new sound.
  EXPECT_EQ(StepUntil(State::Locomotion, 120) > 0, true);
  EXPECT_EQ(jumpHandlers(), 1);
  EXPECT_EQ(jumpSounds(), 1);
  EXPECT_NEAR(position().y, startY, 0.06f);
  // The landing speed stays and keeps pushing the capsule onto the ground.
  EXPECT_LT(player->_velocity.y, 0.0f);
  const float landed = player->_velocity.y;
  Step(20);
  EXPECT_EQ(player->_velocity.y, landed);
  EXPECT_EQ(player->_currentState, State::Locomotion);
}

TEST_F(LocomotionTest, FallSpeedStopsGrowingAtGravity) {
  floor = Box("floor", {0, -0.5, 0}, {4, 1, 4});
  Load();
  Step(5);
  // Off the edge: +x at sprint pace.
  Stick({1.0f, 0.0f});
  EXPECT_GT(StepUntil(State::Fall, 200), 0);
  EXPECT_EQ(jumpSounds(), 1) << "walking off a ledge leaves Locomotion too";
  Stick({0.0f, 0.0f});
  EXPECT_GT(player->_velocity.y, 3 * kJumpGravityStep) << "a fall starts from rest";
  Step(120);
  EXPECT_LE(player->_velocity.y, kG);
  EXPECT_GE(player->_velocity.y, kG + kJumpGravityStep);
  EXPECT_NEAR(player->_fallingDuration, 121 * kFrame, 0.03f);
  // The animator is written before the frame's duration update, so it shows last frame's.
  EXPECT_NEAR(animator->GetFloat("FallingDuration"), player->_fallingDuration - kFrame, 1e-4f);
}

TEST_F(LocomotionTest, WalkingOffALedgeFallsAndLands) {
  floor = Box("floor", {0, -0.5, 0}, {40, 1, 40});
  extraObjects.push_back(Box("ledge", {0, 0.5, 0}, {3, 1, 3}));
  playerStart = {0.0f, 1.05f, 0.0f};
  Load();
  Step(10);
  ASSERT_EQ(player->_currentState, State::Locomotion);
  Key("w", true);
  const int framesToEdge = StepUntil(State::Fall, 200);
  EXPECT_GT(framesToEdge, 5);
  EXPECT_EQ(jumpSounds(), 1);
  EXPECT_EQ(jumpHandlers(), 0);
  EXPECT_GT(StepUntil(State::Locomotion, 200), 0);
  EXPECT_NEAR(position().y, 0.05f, 0.1f);
  EXPECT_EQ(jumpHandlers(), 1);
  EXPECT_EQ(jumpSounds(), 1);
}

class CrouchTest : public LocomotionTest {
 protected:
  void SetUp() override {
    // A slab 1.45 above the floor from z 3 to z 6: room for the crouching capsule (1.2), not
    // for standing (1.8).
    extraObjects.push_back(Box("ceiling", {0, 1.7, 4.5}, {6, 0.5, 3}));
    Load();
    Step(5);
  }
};

TEST_F(CrouchTest, CrouchUnderTheCeilingAndStandUpByItselfOnceOut) {
  Key("leftCtrl", true);
  Step();
  EXPECT_TRUE(player->_isCrouching);
  EXPECT_EQ(player->_currentState, State::Crouch) << "the Locomotion frame saw the crouch and switched";
  EXPECT_EQ(jumpSounds(), 1);
  EXPECT_EQ(jumpHandlers(), 1) << "Crouch holds its own jump handler";
  auto* capsule = scene.FindById("player")->GetComponent<sky::CapsuleController>();
  EXPECT_FLOAT_EQ(capsule->height, 1.2f);
  EXPECT_FLOAT_EQ(capsule->center.y, 0.6f);

  // Walk in under the slab and let go of the button there: the character stays down.
  Key("w", true);
  while (position().z < 4.0f && scene.time().frameCount < 600) Step();
  ASSERT_GE(position().z, 4.0f) << "the crouched capsule passes under the slab";
  EXPECT_TRUE(player->_cannotStandUp);
  Key("leftCtrl", false);
  Step();
  EXPECT_EQ(player->_currentState, State::Crouch);
  EXPECT_TRUE(player->_isCrouching);
  EXPECT_FALSE(player->_crouchKeyPressed);

  // A crouch jump is refused while something is above.
  Tap("space");
  Step();
  EXPECT_EQ(player->_currentState, State::Crouch);
  EXPECT_EQ(jumpSounds(), 1);

  // Out from under it, it stands up with no further input: in one frame it switches to
  // Locomotion twice, so "Jump" plays once more and one jump handler remains.
  const int sounded = jumpSounds();
  EXPECT_GT(StepUntil(State::Locomotion, 300), 0);
  EXPECT_GT(position().z, 6.0f - 0.4f);
  EXPECT_FALSE(player->_isCrouching);
  EXPECT_FLOAT_EQ(capsule->height, 1.8f);
  EXPECT_FLOAT_EQ(capsule->center.y, 0.93f);
  EXPECT_EQ(jumpSounds(), sounded + 1);
  EXPECT_EQ(jumpHandlers(), 1);
  Step(10);
  EXPECT_EQ(player->_currentState, State::Locomotion);
  EXPECT_EQ(jumpSounds(), sounded + 1);
}

TEST_F(CrouchTest, CrouchJumpWithRoomAboveReleasesTheCrouchAndPlaysNoSound) {
  Key("leftCtrl", true);
  Step(3);
  ASSERT_EQ(player->_currentState, State::Crouch);
  const int sounded = jumpSounds();
  Tap("space");
  Step();
  EXPECT_EQ(player->_currentState, State::Jump);
  EXPECT_FALSE(player->_isCrouching);
  EXPECT_EQ(jumpSounds(), sounded) << "only leaving Locomotion plays \"Jump\"";
  EXPECT_EQ(jumpHandlers(), 0);
}

TEST_F(CrouchTest, ASlidingCrouchJumpKeepsTheCrouchedCapsule) {
  Key("leftCtrl", true);
  Step(3);
  ASSERT_EQ(player->_currentState, State::Crouch);
  player->ActivateSliding();
  Tap("space");
  Step();
  EXPECT_EQ(player->_currentState, State::Jump);
  EXPECT_TRUE(player->_isCrouching);
  EXPECT_FALSE(player->_isSliding) << "entering Jump clears sliding";
  EXPECT_FLOAT_EQ(scene.FindById("player")->GetComponent<sky::CapsuleController>()->height, 1.2f);
}

TEST_F(CrouchTest, StandingUpInTheOpenSwitchesToLocomotionTwiceInOneFrame) {
  Key("leftCtrl", true);
  Step(3);
  ASSERT_EQ(player->_currentState, State::Crouch);
  const int sounded = jumpSounds();
  Key("leftCtrl", false);
  Step();
  EXPECT_EQ(player->_currentState, State::Locomotion);
  EXPECT_EQ(jumpSounds(), sounded + 1) << "the second switch leaves Locomotion once";
  EXPECT_EQ(jumpHandlers(), 1);
}

TEST_F(LocomotionTest, LosingTheGroundWhileCrouchedFallsThenStandsAndFallsAgain) {
  floor = Box("floor", {0, -0.5, 0}, {3, 1, 3});
  Load();
  Step(5);
  Key("leftCtrl", true);
  Step(2);
  ASSERT_EQ(player->_currentState, State::Crouch);
  const int sounded = jumpSounds();
  Stick({1.0f, 0.0f});
  int frames = 0;
  while (player->_isGrounded && frames++ < 400) Step();
  // The crouch frame lost the ground: Fall, then (nothing above, crouch released on the way)
  // Locomotion by both stand-up steps, which sounds once; the next frame falls again.
  EXPECT_EQ(player->_currentState, State::Locomotion);
  EXPECT_FALSE(player->_isCrouching);
  EXPECT_EQ(jumpSounds(), sounded + 1);
  Step();
  EXPECT_EQ(player->_currentState, State::Fall);
  EXPECT_EQ(jumpSounds(), sounded + 2);
}

TEST_F(LocomotionTest, ExactlyOneJumpHandlerInLocomotionAndCrouchAndNoneInTheAir) {
  // A start on a ledge to walk off, a slab far ahead to crouch under, and a sequence through
  // every state: a jump, the ledge, a crouch, a crouch jump, a crouch released in the open.
  floor = Box("floor", {0, -0.5, 0}, {80, 1, 80});
  extraObjects.push_back(Box("ledge", {0, 0.5, 0}, {3, 1, 3}));
  extraObjects.push_back(Box("ceiling", {0, 1.9, 30}, {6, 0.5, 3}));
  playerStart = {0.0f, 1.05f, 0.0f};
  Load();
  struct Input {
    int frame;
    const char* key;
    bool down;
  };
  const Input script[] = {{5, "space", true},      {6, "space", false},     {90, "w", true},
                          {200, "leftCtrl", true}, {230, "space", true},    {231, "space", false},
                          {260, "leftCtrl", true}, {330, "leftCtrl", false}, {331, "space", true},
                          {332, "space", false}};
  std::set<AnimationState> seen;
  size_t next = 0;
  for (int frame = 1; frame <= 600; ++frame) {
    while (next < std::size(script) && script[next].frame == frame) {
      Key(script[next].key, script[next].down);
      ++next;
    }
    Step();
    seen.insert(player->_currentState);
    const bool holds = player->_currentState == State::Locomotion || player->_currentState == State::Crouch;
    ASSERT_EQ(jumpHandlers(), holds ? 1 : 0) << "frame " << frame << " in " << ToString(player->_currentState);
  }
  EXPECT_EQ(seen, (std::set<AnimationState>{State::Locomotion, State::Jump, State::Fall, State::Crouch}));
}

TEST_F(LocomotionTest, GaitBoundsCompareTheRoundedSpeed) {
  Load();
  Step(2);
  struct Case {
    float rawSpeed;  // steady horizontal speed at sprint: the stick's length times 7
    GaitState gait;
  };
  // 1.9496 rounds to 1.950, which is no longer below the walk/run bound of 1.95.
  const Case cases[] = {{0.0094f, GaitState::Idle},  {0.0096f, GaitState::Walk}, {1.9494f, GaitState::Walk},
                        {1.9496f, GaitState::Run},   {4.7494f, GaitState::Run},  {4.7496f, GaitState::Sprint},
                        {6.0f, GaitState::Sprint}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rawSpeed);
    Stick({0.0f, c.rawSpeed / 7.0f});
    Step(900);
    EXPECT_NEAR(player->_speed2D, std::nearbyint(c.rawSpeed * 1000.0f) / 1000.0f, 1e-6f);
    EXPECT_EQ(player->_currentGait, c.gait);
    EXPECT_EQ(animator->GetInt("CurrentGait"), static_cast<int>(c.gait));
    EXPECT_FLOAT_EQ(animator->GetFloat("MoveSpeed"), player->_speed2D);
  }
}

TEST_F(LocomotionTest, SpeedLimitRisesFromZeroAndFreezesInTheAir) {
  Load();
  Step();
  // The limit starts at 0 and rises at rate 5 toward the gait's speed, input or not: 2.5 / 12
  // after one idle frame; then moving asks for sprint and it heads for 7.
  const float afterIdle = 2.5f * 5.0f * kFrame;
  EXPECT_NEAR(player->_currentMaxSpeed, afterIdle, 1e-6f);
  Key("w", true);
  Step();
  EXPECT_TRUE(player->_isSprinting);
  EXPECT_NEAR(player->_currentMaxSpeed, afterIdle + (7.0f - afterIdle) * 5.0f * kFrame, 1e-5f);
  Step(30);
  // Back to the run speed (sprint released), then jump and sprint in the air.
  Tap("leftShift");
  Step(240);
  EXPECT_NEAR(player->_currentMaxSpeed, 2.5f, 1e-3f);
  Tap("space");
  Step(3);
  ASSERT_EQ(player->_currentState, State::Jump);
  const float frozen = player->_currentMaxSpeed;
  Key("leftShift", true);
  Step(10);
  EXPECT_TRUE(player->_isSprinting);
  EXPECT_FLOAT_EQ(player->_currentMaxSpeed, frozen);
  EXPECT_FLOAT_EQ(player->_targetMaxSpeed, frozen);
}

TEST_F(LocomotionTest, MovementFollowsTheCameraAfterADrag) {
  Load();
  Step();
  // Drag the camera a quarter turn to the right: 18 px at 5 degrees per pixel, no lag.
  Mouse(sky::PointerAction::Down, {1000, 500});
  Step();
  ASSERT_TRUE(input().QueueVector2("mouse/position", {1018, 500}).Ok());
  Step();
  Mouse(sky::PointerAction::Up, {1018, 500});
  EXPECT_NEAR(camera->_newAngleY, 90.0f, 1e-4f);
  const sky::vec3 start = position();
  Key("w", true);
  Step(60);
  const sky::vec3 moved = position() - start;
  EXPECT_GT(moved.x, 2.0f) << "forward is the camera's forward, now +x";
  EXPECT_NEAR(moved.z, 0.0f, 0.05f);
  EXPECT_NEAR(player->_moveDirection.x, 1.0f, 1e-5f);
  // Free movement turns the character toward its velocity.
  EXPECT_GT(player->transform().forward().x, 0.9f);
}

TEST_F(LocomotionTest, HandlersFollowTheirFlagRules) {
  Load();
  Step(2);
  // The walk toggle: on only when grounded and not sprinting; off whenever it was on.
  Tap("capsLock");
  Step();
  EXPECT_TRUE(player->_isWalking);
  Tap("capsLock");
  Step();
  EXPECT_FALSE(player->_isWalking);
  Key("leftShift", true);
  Step();
  Tap("capsLock");
  Step();
  EXPECT_FALSE(player->_isWalking) << "no walking while sprinting";
  EXPECT_FALSE(player->_isStrafing);
  // Aim while sprinting keeps strafing off; its release strafes again (always-strafe) when not sprinting.
  Key("leftShift", false);
  Step();
  EXPECT_TRUE(player->_isStrafing) << "sprint released with _alwaysStrafe";
  ASSERT_TRUE(input().QueueButton("mouse/rightButton", true).Ok());
  Step();
  EXPECT_TRUE(player->_isAiming);
  EXPECT_TRUE(player->_isStrafing);
  Key("leftShift", true);
  Step();
  EXPECT_FALSE(player->_isStrafing);
  ASSERT_TRUE(input().QueueButton("mouse/rightButton", false).Ok());
  Step();
  EXPECT_FALSE(player->_isStrafing) << "still sprinting";
  Key("leftShift", false);
  Step();
  // Sprint is ignored while crouching.
  Key("leftCtrl", true);
  Step();
  Key("leftShift", true);
  Step();
  EXPECT_FALSE(player->_isSprinting);
  Key("leftShift", false);
  Key("leftCtrl", false);
  Step();
  // In the air a crouch only notes the key.
  Tap("space");
  Step(2);
  ASSERT_EQ(player->_currentState, State::Jump);
  Key("leftCtrl", true);
  Step();
  EXPECT_TRUE(player->_crouchKeyPressed);
  EXPECT_FALSE(player->_isCrouching);
}

TEST_F(LocomotionTest, AlwaysStrafingOffAimReleaseLeavesStrafingOff) {
  playerFields = {{"_alwaysStrafe", false}};
  Load();
  Step(2);
  EXPECT_FALSE(player->_isStrafing);
  ASSERT_TRUE(input().QueueButton("mouse/rightButton", true).Ok());
  Step();
  EXPECT_TRUE(player->_isStrafing);
  ASSERT_TRUE(input().QueueButton("mouse/rightButton", false).Ok());
  Step();
  EXPECT_FALSE(player->_isStrafing);
}

TEST_F(LocomotionTest, InclineFollowsTheRampUnderTheCharacter) {
  // A 15 degree ramp rising along +z under the start point.
  extraObjects.push_back(Box("ramp", {0, 0.0, 3}, {4, 0.2, 12}, {{"rotation", {-15, 0, 0}}}));
  playerStart = {0.0f, 1.2f, 3.0f};
  Load();
  Step(120);
  ASSERT_TRUE(player->_isGrounded);
  EXPECT_NEAR(player->_inclineAngle, 15.0f, 0.2f);
  EXPECT_NEAR(animator->GetFloat("InclineAngle"), player->_inclineAngle, 1e-6f);
}

// The adapter on an object of its own outlives the controller that subscribed to it: with the
// sprint key held, hiding the adapter raises canceled, which must reach nobody.
TEST_F(LocomotionTest, AControllerDestroyedBeforeItsAdapterIsNeverCalledAgain) {
  extraObjects.push_back({{"id", "pad"}, {"components", {{{"type", "InputReader"}}}}});
  playerFields["_inputReader"] = "#pad";
  Load();
  InputReader& pad = *scene.FindById("pad")->GetComponent<InputReader>();
  Step();
  ASSERT_EQ(pad.onSprintDeactivated.SubscriberCount(), 1);
  Key("leftShift", true);
  Step();
  ASSERT_TRUE(player->_isSprinting);

  scene.Destroy(scene.FindById("player"));
  Step();
  ASSERT_EQ(scene.FindById("player"), nullptr);
  EXPECT_EQ(pad.onSprintDeactivated.SubscriberCount(), 0);
  EXPECT_EQ(pad.onJumpPerformed.SubscriberCount(), 0);
  scene.FindById("pad")->SetActive(false);  // the held key's canceled raises onSprintDeactivated
  Step();
  scene.FindById("pad")->SetActive(true);
  Tap("space");
  Step(2);
  EXPECT_EQ(jumpSounds(), 0);
}

// The controller's parameter identifiers and rate constants, and the adapter's wrapper and
// events, can be watched like every other field, and not set.
TEST_F(LocomotionTest, IdentifiersConstantsTheWrapperAndTheEventsCanBeWatched) {
  Load();
  Step();
  const auto read = [this](const std::string& path) {
    nlohmann::json value;
    std::string error;
    EXPECT_TRUE(sky::ReadPath(scene, path, value, error)) << path << ": " << error;
    return value;
  };
  EXPECT_EQ(read("#player/SamplePlayerAnimationController._moveSpeedHash"), sky::Animator::StringToHash("MoveSpeed"));
  EXPECT_EQ(read("#player/SamplePlayerAnimationController._ANIMATION_DAMP_TIME"), 5.0);
  EXPECT_EQ(read("#player/InputReader.onJumpPerformed"), 1) << "the controller's one jump handler";
  EXPECT_EQ(read("#player/InputReader._controls"), (nlohmann::json{{"Player", {{"enabled", true}}}}));
  std::string error;
  EXPECT_FALSE(sky::WritePath(scene, "#player/SamplePlayerAnimationController._moveSpeedHash", 7, error));
  EXPECT_NE(error.find("can be watched but not set"), std::string::npos) << error;
}

}  // namespace
}  // namespace game::test

