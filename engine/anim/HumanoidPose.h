#pragma once
// The procedural humanoid's skeleton and how it is posed from the character's animator
// parameters: a gait cycle whose stride follows "MoveSpeed" and "CurrentGait", crouch, jump and
// fall poses, strafing legs, a lean into turns and the head and body looking about. It reads the
// parameters only; nothing here moves the character.
#include <array>
#include <cstdint>

#include <glm/mat4x4.hpp>

#include "engine/core/Math.h"

namespace sky {

class Animator;

/// The joints, each posed by a rotation in its parent's frame.
enum class Bone : std::uint8_t {
  Pelvis, Chest, Head,
  UpperArmL, ForeArmL, UpperArmR, ForeArmR,
  ThighL, ShinL, ThighR, ShinR,
};
inline constexpr std::size_t kBoneCount = 11;
const char* ToString(Bone bone);

/// The animator parameters the rig reads, by their names' meanings.
struct HumanoidInputs {
  float moveSpeed = 0.0f;        ///< units/s ("MoveSpeed")
  int gait = 0;                  ///< 0 idle, 1 walk, 2 run, 3 sprint ("CurrentGait")
  bool crouching = false;        ///< "IsCrouching"
  bool jumping = false;          ///< "IsJumping"
  bool grounded = true;          ///< "IsGrounded"
  float fallingDuration = 0.0f;  ///< s ("FallingDuration")
  bool strafing = false;         ///< "IsStrafing" (a float 1 or 0)
  vec2 strafeDirection{0.0f, 1.0f};  ///< (x right, z forward) in the character's frame ("StrafeDirectionX/Z")
  float lean = 0.0f;             ///< "LeanValue": positive leans right
  vec2 headLook{0.0f};           ///< ("HeadLookX", "HeadLookY")
  vec2 bodyLook{0.0f};           ///< ("BodyLookX", "BodyLookY")

  /// Reads the parameters by their ids; a parameter the animator lacks reads as its default.
  static HumanoidInputs From(const Animator& animator);
};

/// Which pose family the rig is in, for logs and tests.
enum class Posture : std::uint8_t { Idle, Walk, Run, Sprint, Crouch, Jump, Fall };
const char* ToString(Posture posture);

struct HumanoidPose {
  std::array<quat, kBoneCount> rotations{};  ///< each joint in its parent's frame
  float pelvisHeight = 0.0f;  ///< units above the feet's ground
  float bodyRoll = 0.0f;      ///< degrees: the lean, about the forward axis at the feet

  quat& operator[](Bone b) { return rotations[static_cast<std::size_t>(b)]; }
  const quat& operator[](Bone b) const { return rotations[static_cast<std::size_t>(b)]; }
};

/// Lengths of the skeleton, in units, for a character about 1.8 tall.
struct HumanoidProportions {
  float hipHeight = 0.95f;    ///< pelvis above the ground when standing
  float spine = 0.45f;        ///< pelvis to the base of the neck
  float neck = 0.2f;          ///< base of the neck to the head's centre
  float shoulderHalfWidth = 0.22f;
  float hipHalfWidth = 0.1f;
  float upperArm = 0.3f;
  float foreArm = 0.3f;
  float thigh = 0.46f;
  float shin = 0.46f;
};

/// Turns the parameters into a pose, frame by frame, blending between postures so that none
/// snaps.
class HumanoidPoser {
 public:
  explicit HumanoidPoser(HumanoidProportions proportions = {}) : proportions_(proportions) { pose_ = Target({}); }

  /// One frame of `dt` seconds (scaled game time: a paused game holds the pose).
  void Update(const HumanoidInputs& in, float dt);

  const HumanoidPose& pose() const { return pose_; }
  Posture posture() const { return posture_; }
  /// 0..1: where the gait cycle is (0 = left foot forward, 0.5 = right foot forward).
  float cyclePhase() const { return phase_; }
  const HumanoidProportions& proportions() const { return proportions_; }

  /// Each bone's frame in the character's model space (feet on y = 0, facing +z).
  std::array<glm::mat4, kBoneCount> BoneFrames() const;

  /// Full gait cycles (two steps) per unit travelled at a gait; a longer stride at a faster gait.
  static float StrideLength(int gait);

 private:
  HumanoidPose Target(const HumanoidInputs& in) const;
  static Posture PostureOf(const HumanoidInputs& in);

  HumanoidProportions proportions_;
  HumanoidPose pose_;
  Posture posture_ = Posture::Idle;
  float phase_ = 0.0f;
  float breath_ = 0.0f;  ///< s: idle breathing clock
  float fallClock_ = 0.0f;  ///< s: arm-flailing clock
};

}  // namespace sky
