// The animation half of the controller as the animator sees it: the 25 writes of every frame,
// start and stop detection with the delayed enable flags, turning on the spot, and the vertical
// look from the camera's pitch.
#include <cmath>

#include "tests/game/character/CharacterRig.h"

namespace game::test {
namespace {

/// The 25 per-frame writes, in their order, with their kinds.
struct Write {
  const char* name;
  sky::AnimatorParameterKind kind;
};
constexpr sky::AnimatorParameterKind F = sky::AnimatorParameterKind::Float;
constexpr sky::AnimatorParameterKind B = sky::AnimatorParameterKind::Bool;
constexpr sky::AnimatorParameterKind I = sky::AnimatorParameterKind::Int;
const Write kFrameWrites[25] = {
    {"LeanValue", F},           {"HeadLookX", F},         {"HeadLookY", F},
    {"BodyLookX", F},           {"BodyLookY", F},         {"IsStrafing", F},
    {"InclineAngle", F},        {"MoveSpeed", F},         {"CurrentGait", I},
    {"StrafeDirectionX", F},    {"StrafeDirectionZ", F},  {"ForwardStrafe", F},
    {"CameraRotationOffset", F}, {"MovementInputHeld", B}, {"MovementInputPressed", B},
    {"MovementInputTapped", B}, {"ShuffleDirectionX", F}, {"ShuffleDirectionZ", F},
    {"IsTurningInPlace", B},    {"IsCrouching", B},       {"FallingDuration", F},
    {"IsGrounded", B},          {"IsWalking", B},         {"IsStopped", B},
    {"LocomotionStartDirection", F},
};

sky::AnimatorParameterKind KindOf(const sky::AnimatorValue& v) {
  if (std::holds_alternative<float>(v)) return F;
  if (std::holds_alternative<bool>(v)) return B;
  return I;
}

class AnimationTest : public CharacterRig {
 protected:
  /// The writes one frame makes.
  std::vector<sky::AnimatorWrite> RecordFrame() {
    animator->values().SetRecording(true);
    animator->values().ClearWrites();
    Step();
    animator->values().SetRecording(false);
    return animator->values().writes();
  }
  static void ExpectFrameWrites(const std::vector<sky::AnimatorWrite>& writes, size_t from) {
    ASSERT_EQ(writes.size(), from + 25);
    for (size_t i = 0; i < 25; ++i) {
      SCOPED_TRACE(kFrameWrites[i].name);
      EXPECT_EQ(writes[from + i].id, sky::Animator::StringToHash(kFrameWrites[i].name));
      EXPECT_EQ(KindOf(writes[from + i].value), kFrameWrites[i].kind);
    }
  }
};

TEST_F(AnimationTest, EveryFrameWritesTheTwentyFiveParametersInOrder) {
  Load();
  Step(3);
  // A Locomotion frame: the start check's "IsStarting" first, then the 25.
  auto writes = RecordFrame();
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes[0].id, sky::Animator::StringToHash("IsStarting"));
  ExpectFrameWrites(writes, 1);
  // "IsStrafing" is a float: 1 while strafing.
  EXPECT_EQ(std::get<float>(writes[1 + 5].value), 1.0f);

  // A Jump frame has no start check: the 25 alone, and strafing reads 0 after the sprint.
  Key("leftShift", true);
  Tap("space");
  Step();
  ASSERT_EQ(player->_currentState, AnimationState::Jump);
  writes = RecordFrame();
  ExpectFrameWrites(writes, 0);
  EXPECT_EQ(std::get<float>(writes[5].value), 0.0f);
  EXPECT_EQ(animator->GetFloat("IsStrafing"), 0.0f);
}

struct StartCase {
  const char* key;
  float direction;  // degrees from the character's forward (+z) to the move
};

// Printed in the test list and failure messages by its name, not as raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.key; }

class StartTest : public AnimationTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartTest, AStartLatchesItsDirectionAndHoldsTheLooksOffUntilTheFrameAfterItEnds) {
  const StartCase c = GetParam();
  Load();
  Step(3);
  ASSERT_FALSE(player->_isStarting);
  Key(c.key, true);
  Step();
  // The first frame of the start: latched and written at once; this frame's enable checks ran
  // before the start and still allow the looks.
  EXPECT_TRUE(player->_isStarting);
  EXPECT_TRUE(animator->GetBool("IsStarting"));
  EXPECT_NEAR(player->_locomotionStartDirection, c.direction, 1e-3f);
  EXPECT_NEAR(animator->GetFloat("LocomotionStartDirection"), c.direction, 1e-3f);
  EXPECT_TRUE(player->_enableHeadTurn);
  EXPECT_TRUE(player->_enableLean);
  Step();
  EXPECT_FALSE(player->_enableHeadTurn);
  EXPECT_FALSE(player->_enableBodyTurn);
  EXPECT_FALSE(player->_enableLean);
  // The start lasts while the speed is below 1 and 0.2 s after; the direction stays latched
  // although the character turns toward its move meanwhile.
  int frames = 2;
  while (player->_isStarting && frames < 300) {
    Step();
    ++frames;
    if (player->_isStarting) {
      EXPECT_NEAR(player->_locomotionStartDirection, c.direction, 1e-3f);
    }
  }
  EXPECT_GE((frames - 1) * kFrame, 0.2f);
  EXPECT_GE(player->_speed2D, 1.0f);
  EXPECT_FALSE(player->_enableLean) << "the enable checks see the start one frame late";
  Step();
  EXPECT_TRUE(player->_enableHeadTurn);
  EXPECT_TRUE(player->_enableBodyTurn);
  EXPECT_TRUE(player->_enableLean);
}

INSTANTIATE_TEST_SUITE_P(FourDirections, StartTest,
                         ::testing::Values(StartCase{"w", 0.0f}, StartCase{"d", 90.0f}, StartCase{"a", -90.0f},
                                           StartCase{"s", 180.0f}),
                         [](const auto& info) { return std::string(info.param.key); });

TEST_F(AnimationTest, StoppedNeedsExactlyNoInputAndALowSpeed) {
  Load();
  Step(2);
  EXPECT_TRUE(player->_isStopped);
  Key("w", true);
  Step(60);
  EXPECT_FALSE(player->_isStopped);
  Key("w", false);
  Step();
  EXPECT_FALSE(player->_isStopped) << "still faster than 0.5";
  int frames = 0;
  while (!player->_isStopped && frames++ < 120) Step();
  EXPECT_LT(player->_speed2D, 0.5f);
  EXPECT_TRUE(animator->GetBool("IsStopped"));
  // A tiny remaining input keeps it moving, and starts nothing (0.01 or less).
  Stick({0.0f, 0.005f});
  Step(120);
  EXPECT_FALSE(player->_isStopped);
  EXPECT_FALSE(player->_isStarting);
}

TEST_F(AnimationTest, StrafeDirectionMovesInThousandthsAndSettlesShortOfItsTarget) {
  Load();
  Step(300);
  // Strafing on the spot aims at (x 0, z 1) at rate 5: the rounded steps stop once a step
  // would be under half a thousandth, about 0.006 short.
  EXPECT_NEAR(player->_strafeDirectionZ, 1.0f, 0.0065f);
  EXPECT_LT(player->_strafeDirectionZ, 1.0f);
  EXPECT_FLOAT_EQ(player->_strafeDirectionZ * 1000.0f, std::nearbyint(player->_strafeDirectionZ * 1000.0f));
  EXPECT_EQ(player->_strafeDirectionX, 0.0f);
}

TEST_F(AnimationTest, SwingingTheCameraAwayWhileStandingTurnsOnTheSpot) {
  Load();
  Step(5);
  ASSERT_TRUE(player->_isStrafing);
  // 30 degrees to the right (6 px at 5 degrees per pixel, no lag).
  Mouse(sky::PointerAction::Down, {1000, 500});
  Step();
  ASSERT_TRUE(input().QueueVector2("mouse/position", {1006, 500}).Ok());
  Step();
  // The character updates before the camera rig, so it sees the turn from the next frame; the
  // offset then follows at rate 20 toward 30 degrees: 10 (not yet beyond 10), then 16.7.
  Step();
  EXPECT_NEAR(player->_cameraRotationOffset, 10.0f, 1e-3f);
  EXPECT_FALSE(player->_isTurningInPlace);
  Step();
  EXPECT_NEAR(player->_cameraRotationOffset, 10.0f + 20.0f / 3.0f, 1e-3f);
  EXPECT_TRUE(player->_isTurningInPlace);
  EXPECT_TRUE(animator->GetBool("IsTurningInPlace"));
  EXPECT_TRUE(player->_enableBodyTurn) << "the enable checks ran before the facing step";
  Step();
  EXPECT_FALSE(player->_enableBodyTurn);
  EXPECT_FALSE(player->_enableLean);
  // The head looks toward the camera: its target is the offset over 200.
  Step(240);
  EXPECT_NEAR(player->_cameraRotationOffset, 30.0f, 0.01f);
  EXPECT_NEAR(player->_headLookX, 30.0f / 200.0f, 0.002f);
  EXPECT_FLOAT_EQ(player->transform().forward().z, 1.0f) << "strafing on the spot does not turn the body";
}

TEST_F(AnimationTest, VerticalLookFollowsTheCameraPitchWithinItsLimits) {
  struct Case {
    float cameraTilt;  // degrees: positive looks down
    float look;
  };
  const Case cases[] = {{30.0f, -0.1f}, {-30.0f, 30.0f / 180.0f}, {0.0f, 0.0f}, {9.0f, -0.05f}};
  Load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cameraTilt);
    camera->_cameraTiltOffset = c.cameraTilt;
    Step(2);
    EXPECT_NEAR(player->_headLookY, c.look, 1e-4f);
    EXPECT_NEAR(player->_bodyLookY, c.look, 1e-4f);
    EXPECT_NEAR(animator->GetFloat("HeadLookY"), c.look, 1e-4f);
  }
}

TEST_F(AnimationTest, LeanFollowsTheTurnRateScaledByTheSpeedCurve) {
  // A linear lean curve: full lean at sprint speed.
  playerFields = {{"_leanCurve", {{{"time", 0}, {"value", 0}, {"outTangent", 1}}, {{"time", 1}, {"value", 1}, {"inTangent", 1}}}}};
  Load();
  Step(2);
  Key("w", true);
  Step(120);
  ASSERT_GT(player->_speed2D, 6.0f);
  EXPECT_NEAR(player->_leanValue, 0.0f, 1e-3f) << "running straight: no turn, no lean";
  // Steer right: the character turns toward its new velocity and leans into the turn.
  Key("d", true);
  float strongest = 0.0f;
  for (int i = 0; i < 30; ++i) {
    Step();
    strongest = std::max(strongest, player->_leanValue);
  }
  EXPECT_GT(strongest, 0.05f);
  EXPECT_GT(player->_rotationRate, 0.0f) << "turning right is a positive rate";
  EXPECT_LE(strongest, player->_speed2D / 7.0f + 1e-4f) << "capped by the curve at the speed ratio";
}

}  // namespace
}  // namespace game::test
