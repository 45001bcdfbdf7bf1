/*
 * Checks the table of typed animator parameters: how names hash to ids, how values are read and
 * written, and what is refused. Writes go in by id, by name or through a slot, and end up in the
 * same table, so a value set one way is read back another. Refused calls leave the values alone
 * and warn once per id, which the tests count in a captured log. With recording on, accepted
 * writes are also kept as a list.
 */
#include "engine/anim/AnimatorParameters.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"

namespace sky {
namespace {

TEST(AnimatorHashTest, IsThirtyTwoBitFnv1a) {
  // Published FNV-1a 32-bit test vectors, read as signed.
  EXPECT_EQ(AnimatorParameters::StringToHash(""), static_cast<std::int32_t>(0x811c9dc5u));
  EXPECT_EQ(AnimatorParameters::StringToHash("a"), static_cast<std::int32_t>(0xe40c292cu));
  EXPECT_EQ(AnimatorParameters::StringToHash("foobar"), static_cast<std::int32_t>(0xbf9cf968u));
  // Ids are signed, so a hash with its top bit set is negative: 3581048735 - 4294967296 =
  // -713918561.
  EXPECT_EQ(AnimatorParameters::StringToHash("MoveSpeed"), -713918561);
}

TEST(AnimatorHashTest, TheCharacterParametersHaveDistinctIds) {
  // Different names could still share a 32-bit hash. The ids are not compared directly here; the
  // test goes by the result of each Add and the final size of the table.
  AnimatorParameters params;
  for (const char* name :
       {"MovementInputTapped", "MovementInputPressed", "MovementInputHeld", "ShuffleDirectionX", "ShuffleDirectionZ",
        "MoveSpeed", "CurrentGait", "IsJumping", "FallingDuration", "InclineAngle", "StrafeDirectionX",
        "StrafeDirectionZ", "ForwardStrafe", "CameraRotationOffset", "IsStrafing", "IsTurningInPlace", "IsCrouching",
        "IsWalking", "IsStopped", "IsStarting", "IsGrounded", "LeanValue", "HeadLookX", "HeadLookY", "BodyLookX",
        "BodyLookY", "LocomotionStartDirection"})
    EXPECT_TRUE(params.Add(name, AnimatorParameterKind::Float)) << name;
  EXPECT_EQ(params.parameters().size(), 27u);
}

// Gives each test a fresh table with one parameter of each kind. The members are built before the
// constructor body runs, so the log is already capturing when the parameters are added. The stderr
// switch outlives the fixture, so the destructor turns it back on for later tests.
class AnimatorParametersTest : public ::testing::Test {
 protected:
  AnimatorParametersTest() {
    Log::SetStderr(false);
    params_.Add("MoveSpeed", AnimatorParameterKind::Float);
    params_.Add("CurrentGait", AnimatorParameterKind::Int);
    params_.Add("IsGrounded", AnimatorParameterKind::Bool);
  }
  ~AnimatorParametersTest() override { Log::SetStderr(true); }

  const std::int32_t speed_ = AnimatorParameters::StringToHash("MoveSpeed");
  const std::int32_t gait_ = AnimatorParameters::StringToHash("CurrentGait");
  const std::int32_t grounded_ = AnimatorParameters::StringToHash("IsGrounded");
  MemoryLog log_;
  AnimatorParameters params_;
};

TEST_F(AnimatorParametersTest, EachKindStartsAtZeroAndIsSetByIdOrName) {
  EXPECT_EQ(params_.GetFloat(speed_), 0.0f);
  EXPECT_EQ(params_.GetInt(gait_), 0);
  EXPECT_FALSE(params_.GetBool(grounded_));

  params_.SetFloat(speed_, 2.5f);
  params_.SetInt("CurrentGait", 3);
  params_.SetBool(grounded_, true);
  EXPECT_EQ(params_.GetFloat("MoveSpeed"), 2.5f);
  EXPECT_EQ(params_.GetInt(gait_), 3);
  EXPECT_TRUE(params_.GetBool("IsGrounded"));
  EXPECT_EQ(log_.lines().size(), 0u);
}

TEST_F(AnimatorParametersTest, UnknownIdOrWrongKindWarnsOncePerParameterAndChangesNothing) {
  const std::int32_t unknown = AnimatorParameters::StringToHash("Nope");
  // Nine writes are refused, three for each of three ids, yet only three warnings may appear: the
  // warning is limited per id, not per call.
  for (int i = 0; i < 3; ++i) {
    params_.SetFloat(unknown, 1.0f);
    params_.SetBool(speed_, true);  // MoveSpeed is a float
    params_.SetFloat(gait_, 2.0f);  // CurrentGait is an int
  }
  // Reading as the wrong kind gives zero rather than a converted value. This id has spent its
  // warning on SetBool, so the count below stays at 3.
  EXPECT_EQ(params_.GetInt(speed_), 0);  // already warned for this id
  EXPECT_EQ(log_.Count(LogLevel::Warning), 3);
  EXPECT_TRUE(log_.Contains("\"MoveSpeed\" is of kind float, not bool"));
  EXPECT_TRUE(log_.Contains("\"CurrentGait\" is of kind int, not float"));
  EXPECT_TRUE(log_.Contains("no parameter with id " + std::to_string(unknown)));
  EXPECT_EQ(params_.GetFloat(speed_), 0.0f);
  EXPECT_EQ(params_.GetInt(gait_), 0);
  EXPECT_EQ(params_.Find(unknown), nullptr);
}

TEST_F(AnimatorParametersTest, DuplicateNameIsRefused) {
  // The second declaration asks for another kind, so the check below shows that the first
  // declaration wins and the kind is not replaced.
  EXPECT_FALSE(params_.Add("MoveSpeed", AnimatorParameterKind::Bool));
  EXPECT_EQ(log_.Count(LogLevel::Warning), 1);
  EXPECT_EQ(params_.Find("MoveSpeed")->kind, AnimatorParameterKind::Float);
  EXPECT_EQ(params_.parameters().size(), 3u);
}

TEST_F(AnimatorParametersTest, RecordingKeepsAcceptedWritesInCallOrder) {
  params_.SetFloat(speed_, 1.0f);  // not recording yet
  params_.SetRecording(true);
  params_.SetFloat(speed_, 2.0f);
  params_.SetBool(grounded_, true);
  params_.SetInt(gait_, 1);
  params_.SetInt(speed_, 5);  // refused: not recorded
  // This repeats the value already held and must still be recorded; the list is a log of calls,
  // not of changes.
  params_.SetFloat(speed_, 2.0f);
  EXPECT_EQ(params_.writes(), (std::vector<AnimatorWrite>{
                                  {speed_, 2.0f}, {grounded_, true}, {gait_, std::int32_t{1}}, {speed_, 2.0f}}));
  params_.ClearWrites();
  params_.SetRecording(false);
  params_.SetFloat(speed_, 3.0f);
  EXPECT_TRUE(params_.writes().empty());
}

TEST_F(AnimatorParametersTest, SlotWritesMatchWritesByIdAcrossRebuiltTablesAndOtherAnimators) {
  // A slot is made from an id alone and belongs to no table, so a write through it has to find the
  // parameter in whichever table it is used on.
  AnimatorParameterSlot speed(speed_), gait(gait_), unknown(AnimatorParameters::StringToHash("Nope"));
  params_.SetRecording(true);
  params_.SetFloat(speed, 1.5f);
  params_.SetInt(gait, 2);
  params_.SetBool(speed, true);   // wrong kind: refused with the id's one warning
  params_.SetFloat(unknown, 1.0f);
  params_.SetFloat(unknown, 1.0f);
  EXPECT_EQ(params_.GetFloat(speed_), 1.5f);
  EXPECT_EQ(params_.GetInt(gait_), 2);
  EXPECT_EQ(params_.writes(), (std::vector<AnimatorWrite>{{speed_, 1.5f}, {gait_, std::int32_t{2}}}));
  // Five writes were made and two accepted. The three refused ones concern two ids, MoveSpeed and
  // the unknown one, hence two warnings.
  EXPECT_EQ(log_.Count(LogLevel::Warning), 2);

  // The table rebuilt in another order: the slot follows the parameter to its new place.
  params_.Clear();
  // MoveSpeed moves from first place to second. A slot that trusted its remembered place would now
  // hit CurrentGait, which is why that parameter is checked to be still 0.
  params_.Add("CurrentGait", AnimatorParameterKind::Int);
  params_.Add("MoveSpeed", AnimatorParameterKind::Float);
  params_.SetFloat(speed, 4.0f);
  EXPECT_EQ(params_.GetFloat(speed_), 4.0f);
  EXPECT_EQ(params_.GetInt(gait_), 0);

  // A second table with the first one's layout still resolves the slot for itself.
  AnimatorParameters other;
  other.Add("MoveSpeed", AnimatorParameterKind::Float);
  other.SetFloat(speed, 7.0f);
  // This slot has already worked on the first table, but what it learned there must not carry
  // over: here the id is missing and the write is refused with a warning.
  other.SetInt(gait, 1);  // not declared there
  EXPECT_EQ(other.GetFloat(speed_), 7.0f);
  EXPECT_EQ(params_.GetFloat(speed_), 4.0f);
  EXPECT_TRUE(log_.Contains("no parameter with id " + std::to_string(gait_)));
}

TEST(AnimatorParameterKindTest, NamesRoundTrip) {
  for (auto kind : {AnimatorParameterKind::Float, AnimatorParameterKind::Int, AnimatorParameterKind::Bool})
    EXPECT_EQ(ParseAnimatorParameterKind(ToString(kind)), kind);
  EXPECT_EQ(ParseAnimatorParameterKind("trigger"), std::nullopt);
  // Parsing is exact, so only the lower-case spelling that ToString gives is accepted.
  EXPECT_EQ(ParseAnimatorParameterKind("Float"), std::nullopt);
}

}  // namespace
}  // namespace sky
