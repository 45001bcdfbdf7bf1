#include "engine/anim/HumanoidPose.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/anim/Animator.h"

namespace sky {

namespace {

constexpr float kTau = 2.0f * math::kPi;
/// 1/s: how fast the pose follows its target; quick enough that a sprint's cycle keeps nearly
/// all its swing, slow enough that a new posture takes about a tenth of a second to settle.
constexpr float kBlendRate = 30.0f;
constexpr float kFullStrideSpeed = 0.6f;      ///< units/s: below it the gait swing fades to standing
constexpr float kCrouchPelvisHeight = 0.6f;   ///< units: feet still on the ground with the crouch knees
constexpr float kFallBlendSeconds = 0.4f;     ///< s of falling until the flailing pose is full
constexpr float kFlailHz = 2.5f;
constexpr float kBreathHz = 0.25f;
constexpr float kMaxLeanDegrees = 12.0f;
constexpr float kHeadYawDegrees = 50.0f;      ///< at a horizontal head look of 1
constexpr float kHeadPitchDegrees = 60.0f;    ///< at a vertical head look of 1
constexpr float kBodyYawDegrees = 30.0f;
constexpr float kBodyPitchDegrees = 20.0f;
constexpr float kArmsOutDegrees = 8.0f;       ///< arms hang a little away from the body

/// How a gait moves the limbs, in degrees (and units for the bounce).
struct GaitStyle {
  float thighSwing;  ///< each way from hanging straight
  float kneeBend;    ///< most bend during the swing
  float armSwing;
  float elbowBend;
  float torsoLean;   ///< forward
  float hipTwist;
  float bounce;      ///< units the pelvis dips twice a cycle
};
//                                  thigh knee  arm  elbow lean twist bounce
constexpr GaitStyle kWalkStyle{28.0f, 40.0f, 22.0f, 15.0f, 4.0f, 6.0f, 0.03f};
constexpr GaitStyle kRunStyle{42.0f, 75.0f, 45.0f, 70.0f, 10.0f, 8.0f, 0.06f};
constexpr GaitStyle kSprintStyle{55.0f, 95.0f, 60.0f, 90.0f, 18.0f, 10.0f, 0.08f};

const GaitStyle& StyleOf(int gait) {
  switch (gait) {
    case 2: return kRunStyle;
    case 3: return kSprintStyle;
    default: return kWalkStyle;  // idle moving (slowing down) strides as a walk
  }
}

quat Pitch(float degrees) { return glm::angleAxis(degrees * math::kDeg2Rad, math::kRight); }
quat Yaw(float degrees) { return glm::angleAxis(degrees * math::kDeg2Rad, math::kUp); }
quat Roll(float degrees) { return glm::angleAxis(degrees * math::kDeg2Rad, math::kForward); }

float ReadFloat(const Animator& a, std::int32_t id, float fallback) {
  const AnimatorParameter* p = a.values().Find(id);
  if (!p) return fallback;
  const AnimatorValue& value = a.values().ValueOf(*p);
  if (const float* f = std::get_if<float>(&value)) return *f;
  if (const std::int32_t* i = std::get_if<std::int32_t>(&value)) return static_cast<float>(*i);
  return std::get<bool>(value) ? 1.0f : 0.0f;
}
bool ReadBool(const Animator& a, std::int32_t id, bool fallback) {
  const AnimatorParameter* p = a.values().Find(id);
  if (!p) return fallback;
  if (const bool* b = std::get_if<bool>(&a.values().ValueOf(*p))) return *b;
  return ReadFloat(a, id, 0.0f) != 0.0f;
}

}  // namespace

const char* ToString(Bone bone) {
  static constexpr const char* kNames[kBoneCount] = {"Pelvis", "Chest", "Head", "UpperArmL", "ForeArmL", "UpperArmR",
                                                     "ForeArmR", "ThighL", "ShinL", "ThighR", "ShinR"};
  return kNames[static_cast<std::size_t>(bone)];
}

const char* ToString(Posture posture) {
  switch (posture) {
    case Posture::Idle: return "Idle";
    case Posture::Walk: return "Walk";
    case Posture::Run: return "Run";
    case Posture::Sprint: return "Sprint";
    case Posture::Crouch: return "Crouch";
    case Posture::Jump: return "Jump";
    case Posture::Fall: return "Fall";
  }
  return "Idle";
}

HumanoidInputs HumanoidInputs::From(const Animator& a) {
  // Ids computed once: the rig reads every frame.
  static const std::int32_t kMoveSpeed = Animator::StringToHash("MoveSpeed");
  static const std::int32_t kGait = Animator::StringToHash("CurrentGait");
  static const std::int32_t kCrouching = Animator::StringToHash("IsCrouching");
  static const std::int32_t kJumping = Animator::StringToHash("IsJumping");
  static const std::int32_t kGrounded = Animator::StringToHash("IsGrounded");
  static const std::int32_t kFalling = Animator::StringToHash("FallingDuration");
  static const std::int32_t kStrafing = Animator::StringToHash("IsStrafing");
  static const std::int32_t kStrafeX = Animator::StringToHash("StrafeDirectionX");
  static const std::int32_t kStrafeZ = Animator::StringToHash("StrafeDirectionZ");
  static const std::int32_t kLean = Animator::StringToHash("LeanValue");
  static const std::int32_t kHeadX = Animator::StringToHash("HeadLookX");
  static const std::int32_t kHeadY = Animator::StringToHash("HeadLookY");
  static const std::int32_t kBodyX = Animator::StringToHash("BodyLookX");
  static const std::int32_t kBodyY = Animator::StringToHash("BodyLookY");
  // Read without the animator's own getters: those warn about missing parameters, and a
  // renderer-side reader must leave no trace in the game's log.
  HumanoidInputs in;
  in.moveSpeed = ReadFloat(a, kMoveSpeed, 0.0f);
  in.gait = static_cast<int>(ReadFloat(a, kGait, 0.0f));
  in.crouching = ReadBool(a, kCrouching, false);
  in.jumping = ReadBool(a, kJumping, false);
  in.grounded = ReadBool(a, kGrounded, true);
  in.fallingDuration = ReadFloat(a, kFalling, 0.0f);
  in.strafing = ReadFloat(a, kStrafing, 0.0f) != 0.0f;
  in.strafeDirection = {ReadFloat(a, kStrafeX, 0.0f), ReadFloat(a, kStrafeZ, 1.0f)};
  in.lean = ReadFloat(a, kLean, 0.0f);
  in.headLook = {ReadFloat(a, kHeadX, 0.0f), ReadFloat(a, kHeadY, 0.0f)};
  in.bodyLook = {ReadFloat(a, kBodyX, 0.0f), ReadFloat(a, kBodyY, 0.0f)};
  return in;
}

float HumanoidPoser::StrideLength(int gait) {
  // Units travelled per full cycle: 1.4 units/s walking is about one cycle a second, sprinting
  // at 7 units/s about 1.6.
  switch (gait) {
    case 2: return 2.0f;
    case 3: return 4.4f;
    default: return 1.5f;
  }
}

Posture HumanoidPoser::PostureOf(const HumanoidInputs& in) {
  if (in.jumping) return Posture::Jump;
  if (!in.grounded) return Posture::Fall;
  if (in.crouching) return Posture::Crouch;
  if (in.moveSpeed < kFullStrideSpeed * 0.25f) return Posture::Idle;
  switch (in.gait) {
    case 2: return Posture::Run;
    case 3: return Posture::Sprint;
    default: return Posture::Walk;
  }
}

HumanoidPose HumanoidPoser::Target(const HumanoidInputs& in) const {
  HumanoidPose p;
  p.rotations.fill(quat(1.0f, 0.0f, 0.0f, 0.0f));
  p.pelvisHeight = proportions_.hipHeight;
  const Posture posture = PostureOf(in);

  // The gait cycle: a stride that fades in with speed, along the move direction in the
  // character's frame (sideways and backwards while strafing).
  const GaitStyle& g = StyleOf(in.gait);
  const float amount = math::Clamp01(in.moveSpeed / kFullStrideSpeed) * (posture == Posture::Crouch ? 0.5f : 1.0f);
  vec2 dir{0.0f, 1.0f};
  if (in.strafing && math::Length(in.strafeDirection) > 0.01f) dir = math::Normalise(in.strafeDirection);
  const float s = std::sin(kTau * phase_);
  const float c = std::cos(kTau * phase_);
  const float swing = g.thighSwing * amount * s;
  // Negative pitch swings a hanging limb forward; a positive roll swings it to the right.
  p[Bone::ThighL] = Pitch(-swing * dir.y) * Roll(swing * dir.x * 0.6f);
  p[Bone::ThighR] = Pitch(swing * dir.y) * Roll(-swing * dir.x * 0.6f);
  // Each knee bends most while its leg swings through.
  p[Bone::ShinL] = Pitch(g.kneeBend * amount * 0.5f * (1.0f + c));
  p[Bone::ShinR] = Pitch(g.kneeBend * amount * 0.5f * (1.0f - c));
  p[Bone::UpperArmL] = Pitch(g.armSwing * amount * s) * Roll(-kArmsOutDegrees);
  p[Bone::UpperArmR] = Pitch(-g.armSwing * amount * s) * Roll(kArmsOutDegrees);
  const float elbow = 10.0f + g.elbowBend * amount;
  p[Bone::ForeArmL] = Pitch(-elbow);
  p[Bone::ForeArmR] = Pitch(-elbow);
  p[Bone::Pelvis] = Yaw(g.hipTwist * amount * s);
  float chestPitch = g.torsoLean * amount;
  float chestYaw = -g.hipTwist * amount * s;
  p.pelvisHeight -= g.bounce * amount * 0.5f * (1.0f + std::cos(2.0f * kTau * phase_));

  switch (posture) {
    case Posture::Idle:
      chestPitch += 1.5f * std::sin(kTau * kBreathHz * breath_);
      p[Bone::UpperArmL] = Roll(-kArmsOutDegrees - 2.0f * std::sin(kTau * kBreathHz * breath_));
      p[Bone::UpperArmR] = Roll(kArmsOutDegrees + 2.0f * std::sin(kTau * kBreathHz * breath_));
      break;
    case Posture::Crouch:
      // Knees out in front and the feet still under the hips on the ground.
      p.pelvisHeight = kCrouchPelvisHeight;
      p[Bone::ThighL] = Pitch(-70.0f) * p[Bone::ThighL];
      p[Bone::ThighR] = Pitch(-70.0f) * p[Bone::ThighR];
      p[Bone::ShinL] = Pitch(100.0f);
      p[Bone::ShinR] = Pitch(100.0f);
      chestPitch += 25.0f;
      break;
    case Posture::Jump:
      p[Bone::ThighL] = Pitch(-50.0f);
      p[Bone::ThighR] = Pitch(-35.0f);
      p[Bone::ShinL] = Pitch(80.0f);
      p[Bone::ShinR] = Pitch(60.0f);
      p[Bone::UpperArmL] = Pitch(-150.0f) * Roll(-15.0f);
      p[Bone::UpperArmR] = Pitch(-150.0f) * Roll(15.0f);
      p[Bone::ForeArmL] = Pitch(-20.0f);
      p[Bone::ForeArmR] = Pitch(-20.0f);
      chestPitch = -5.0f;
      break;
    case Posture::Fall: {
      // From a tuck just after leaving the ground to arms flailing out the longer the fall.
      const float f = math::Clamp01(in.fallingDuration / kFallBlendSeconds);
      const float flail = std::sin(kTau * kFlailHz * fallClock_);
      p[Bone::UpperArmL] = Pitch(-40.0f * (1.0f - f) + 20.0f * flail * f) * Roll(-(20.0f + 60.0f * f + 15.0f * flail * f));
      p[Bone::UpperArmR] = Pitch(-40.0f * (1.0f - f) - 20.0f * flail * f) * Roll(20.0f + 60.0f * f + 15.0f * flail * f);
      p[Bone::ThighL] = Pitch(-30.0f + 15.0f * flail * f) * Roll(-8.0f * f);
      p[Bone::ThighR] = Pitch(-10.0f - 15.0f * flail * f) * Roll(8.0f * f);
      p[Bone::ShinL] = Pitch(45.0f);
      p[Bone::ShinR] = Pitch(30.0f);
      chestPitch = 5.0f * (1.0f - f) - 8.0f * f;
      break;
    }
    default: break;
  }

  // Looks and lean sit on top of every posture.
  chestYaw += std::clamp(in.bodyLook.x, -1.0f, 1.0f) * kBodyYawDegrees;
  chestPitch -= std::clamp(in.bodyLook.y, -1.0f, 1.0f) * kBodyPitchDegrees;
  p[Bone::Chest] = Yaw(chestYaw) * Pitch(chestPitch);
  p[Bone::Head] = Yaw(std::clamp(in.headLook.x, -1.0f, 1.0f) * kHeadYawDegrees) *
                  Pitch(-std::clamp(in.headLook.y, -1.0f, 1.0f) * kHeadPitchDegrees);
  // Leaning into a turn: a positive lean (turning right) tips the body to the right.
  p.bodyRoll = -std::clamp(in.lean, -1.0f, 1.0f) * kMaxLeanDegrees;
  return p;
}

void HumanoidPoser::Update(const HumanoidInputs& in, float dt) {
  posture_ = PostureOf(in);
  if (!std::isfinite(dt) || dt <= 0.0f) return;  // a paused game holds the pose
  const float speed = std::isfinite(in.moveSpeed) ? std::max(0.0f, in.moveSpeed) : 0.0f;
  phase_ = std::fmod(phase_ + dt * speed / StrideLength(in.gait), 1.0f);
  breath_ = std::fmod(breath_ + dt, 1.0f / kBreathHz);
  fallClock_ = posture_ == Posture::Fall ? std::fmod(fallClock_ + dt, 1.0f / kFlailHz) : 0.0f;

  const HumanoidPose target = Target(in);
  const float k = 1.0f - std::exp(-kBlendRate * dt);
  for (std::size_t i = 0; i < kBoneCount; ++i) pose_.rotations[i] = math::Slerp(pose_.rotations[i], target.rotations[i], k);
  pose_.pelvisHeight = math::Lerp(pose_.pelvisHeight, target.pelvisHeight, k);
  pose_.bodyRoll = math::Lerp(pose_.bodyRoll, target.bodyRoll, k);
}

std::array<glm::mat4, kBoneCount> HumanoidPoser::BoneFrames() const {
  const HumanoidProportions& q = proportions_;
  const auto at = [](const glm::mat4& parent, vec3 offset, const quat& r) {
    return glm::translate(parent, offset) * glm::mat4_cast(r);
  };
  std::array<glm::mat4, kBoneCount> f{};
  const auto set = [&](Bone b, const glm::mat4& m) { f[static_cast<std::size_t>(b)] = m; };
  const auto get = [&](Bone b) { return f[static_cast<std::size_t>(b)]; };
  const glm::mat4 root = glm::mat4_cast(Roll(pose_.bodyRoll));
  set(Bone::Pelvis, at(root, {0.0f, pose_.pelvisHeight, 0.0f}, pose_[Bone::Pelvis]));
  set(Bone::Chest, at(get(Bone::Pelvis), {0.0f, 0.0f, 0.0f}, pose_[Bone::Chest]));
  set(Bone::Head, at(get(Bone::Chest), {0.0f, q.spine, 0.0f}, pose_[Bone::Head]));
  const float shoulderY = q.spine - 0.04f;
  set(Bone::UpperArmL, at(get(Bone::Chest), {-q.shoulderHalfWidth, shoulderY, 0.0f}, pose_[Bone::UpperArmL]));
  set(Bone::UpperArmR, at(get(Bone::Chest), {q.shoulderHalfWidth, shoulderY, 0.0f}, pose_[Bone::UpperArmR]));
  set(Bone::ForeArmL, at(get(Bone::UpperArmL), {0.0f, -q.upperArm, 0.0f}, pose_[Bone::ForeArmL]));
  set(Bone::ForeArmR, at(get(Bone::UpperArmR), {0.0f, -q.upperArm, 0.0f}, pose_[Bone::ForeArmR]));
  set(Bone::ThighL, at(get(Bone::Pelvis), {-q.hipHalfWidth, 0.0f, 0.0f}, pose_[Bone::ThighL]));
  set(Bone::ThighR, at(get(Bone::Pelvis), {q.hipHalfWidth, 0.0f, 0.0f}, pose_[Bone::ThighR]));
  set(Bone::ShinL, at(get(Bone::ThighL), {0.0f, -q.thigh, 0.0f}, pose_[Bone::ShinL]));
  set(Bone::ShinR, at(get(Bone::ThighR), {0.0f, -q.thigh, 0.0f}, pose_[Bone::ShinR]));
  return f;
}

}  // namespace sky
