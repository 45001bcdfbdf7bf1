/*
 * Builds three fixed character looks as tables of procedural shapes, each shape tied to a bone and
 * given a centre and scale in that bone's frame. The tables are built together when a lookup first
 * needs them and are then shared read-only, so the pointers, references and spans handed out stay
 * valid while the program runs. Rows without the accent flag take the character's material, while
 * accent rows carry their own colour and emissive.
 */
#include "engine/anim/HumanoidSkins.h"

#include <array>

namespace sky {

namespace {

// Measures follow the default proportions: spine 0.45, neck 0.2, arms 0.3 + 0.3, legs
// 0.46 + 0.46. A capsule is 2 tall and 1 wide at scale 1, a cylinder likewise, a box and a
// sphere 1.
constexpr Color kVisor{0.1f, 0.12f, 0.16f, 1.0f};
// Shared by the robot's eyes and the ball on its antenna, whose rows add an emissive of 0.9 and 1.
constexpr Color kEye{0.2f, 0.9f, 1.0f, 1.0f};
constexpr Color kGold{0.95f, 0.75f, 0.2f, 1.0f};
constexpr Color kSteel{0.7f, 0.72f, 0.78f, 1.0f};

/// Soft and round: capsule limbs, a round head with a visor.
HumanoidSkin Runner() {
  // A capsule's height is twice its y scale: the upper arm's 0.16 gives 0.32, centred at -0.15, so
  // it runs from 0.01 to -0.31 and slightly overlaps both ends of the 0.3 bone. The visor reaches
  // z 0.12 + 0.03 = 0.15, just past the head's radius of 0.14, so it shows in front. There is no
  // foot bone: the feet hang on the shins, shifted 0.05 towards +z, the way the figure faces.
  return {"runner",
          {
              {Bone::Pelvis, "sphere", {0.0f, 0.0f, 0.0f}, {0.34f, 0.22f, 0.22f}},
              {Bone::Chest, "capsule", {0.0f, 0.24f, 0.0f}, {0.38f, 0.2f, 0.24f}},
              {Bone::Head, "sphere", {0.0f, 0.2f, 0.0f}, {0.28f, 0.3f, 0.28f}},
              {Bone::Head, "box", {0.0f, 0.23f, 0.12f}, {0.2f, 0.07f, 0.06f}, {}, true, kVisor, 0.0f},
              {Bone::UpperArmL, "capsule", {0.0f, -0.15f, 0.0f}, {0.11f, 0.16f, 0.11f}},
              {Bone::UpperArmR, "capsule", {0.0f, -0.15f, 0.0f}, {0.11f, 0.16f, 0.11f}},
              {Bone::ForeArmL, "capsule", {0.0f, -0.15f, 0.0f}, {0.09f, 0.15f, 0.09f}},
              {Bone::ForeArmR, "capsule", {0.0f, -0.15f, 0.0f}, {0.09f, 0.15f, 0.09f}},
              {Bone::ForeArmL, "sphere", {0.0f, -0.32f, 0.0f}, {0.11f, 0.11f, 0.11f}},
              {Bone::ForeArmR, "sphere", {0.0f, -0.32f, 0.0f}, {0.11f, 0.11f, 0.11f}},
              {Bone::ThighL, "capsule", {0.0f, -0.23f, 0.0f}, {0.16f, 0.24f, 0.16f}},
              {Bone::ThighR, "capsule", {0.0f, -0.23f, 0.0f}, {0.16f, 0.24f, 0.16f}},
              {Bone::ShinL, "capsule", {0.0f, -0.23f, 0.0f}, {0.13f, 0.23f, 0.13f}},
              {Bone::ShinR, "capsule", {0.0f, -0.23f, 0.0f}, {0.13f, 0.23f, 0.13f}},
              {Bone::ShinL, "box", {0.0f, -0.45f, 0.05f}, {0.12f, 0.07f, 0.24f}},
              {Bone::ShinR, "box", {0.0f, -0.45f, 0.05f}, {0.12f, 0.07f, 0.24f}},
          }};
}

/// Square and mechanical: boxes, a box head with glowing eyes and an antenna.
HumanoidSkin Robot() {
  // A box's y scale is its full height, a cylinder's only half. The antenna's 0.07 is thus 0.14
  // tall, from 0.33, the top of the head box (0.2 + 0.13), to 0.47, inside the ball centred at
  // 0.48. The eyes stick out 0.01 past the head's front face at z 0.14; flush with it, the two
  // surfaces would flicker.
  return {"robot",
          {
              {Bone::Pelvis, "box", {0.0f, 0.0f, 0.0f}, {0.34f, 0.16f, 0.2f}},
              {Bone::Chest, "box", {0.0f, 0.26f, 0.0f}, {0.46f, 0.38f, 0.26f}},
              {Bone::Chest, "cylinder", {0.0f, 0.07f, 0.0f}, {0.16f, 0.05f, 0.16f}, {}, true, kSteel, 0.0f},
              {Bone::Head, "box", {0.0f, 0.2f, 0.0f}, {0.3f, 0.26f, 0.28f}},
              {Bone::Head, "box", {-0.07f, 0.22f, 0.14f}, {0.06f, 0.04f, 0.02f}, {}, true, kEye, 0.9f},
              {Bone::Head, "box", {0.07f, 0.22f, 0.14f}, {0.06f, 0.04f, 0.02f}, {}, true, kEye, 0.9f},
              {Bone::Head, "cylinder", {0.0f, 0.4f, 0.0f}, {0.02f, 0.07f, 0.02f}, {}, true, kSteel, 0.0f},
              {Bone::Head, "sphere", {0.0f, 0.48f, 0.0f}, {0.05f, 0.05f, 0.05f}, {}, true, kEye, 1.0f},
              {Bone::UpperArmL, "box", {0.0f, -0.15f, 0.0f}, {0.11f, 0.3f, 0.11f}},
              {Bone::UpperArmR, "box", {0.0f, -0.15f, 0.0f}, {0.11f, 0.3f, 0.11f}},
              {Bone::ForeArmL, "box", {0.0f, -0.15f, 0.0f}, {0.09f, 0.28f, 0.09f}},
              {Bone::ForeArmR, "box", {0.0f, -0.15f, 0.0f}, {0.09f, 0.28f, 0.09f}},
              {Bone::ForeArmL, "box", {0.0f, -0.32f, 0.0f}, {0.1f, 0.08f, 0.12f}, {}, true, kSteel, 0.0f},
              {Bone::ForeArmR, "box", {0.0f, -0.32f, 0.0f}, {0.1f, 0.08f, 0.12f}, {}, true, kSteel, 0.0f},
              {Bone::ThighL, "box", {0.0f, -0.23f, 0.0f}, {0.15f, 0.44f, 0.15f}},
              {Bone::ThighR, "box", {0.0f, -0.23f, 0.0f}, {0.15f, 0.44f, 0.15f}},
              {Bone::ShinL, "box", {0.0f, -0.22f, 0.0f}, {0.13f, 0.42f, 0.13f}},
              {Bone::ShinR, "box", {0.0f, -0.22f, 0.0f}, {0.13f, 0.42f, 0.13f}},
              {Bone::ShinL, "box", {0.0f, -0.45f, 0.05f}, {0.14f, 0.06f, 0.26f}, {}, true, kSteel, 0.0f},
              {Bone::ShinR, "box", {0.0f, -0.45f, 0.05f}, {0.14f, 0.06f, 0.26f}, {}, true, kSteel, 0.0f},
          }};
}

/// Broad and armoured: cylinder limbs, a chest that widens to the shoulders (an upside-down
/// cone), round shoulder guards and a crested helmet.
HumanoidSkin Knight() {
  // The shoulder guards belong to the chest, not the upper arms, so they stay put while the arms
  // swing. The helmet band is 0.29 wide around a 0.26 head and so stands out 0.015 on each side.
  // Fields are given by position, so accent rows need the empty braces to fill the rotation's
  // place.
  return {"knight",
          {
              {Bone::Pelvis, "cylinder", {0.0f, -0.02f, 0.0f}, {0.36f, 0.1f, 0.26f}},
              {Bone::Chest, "cone", {0.0f, 0.25f, 0.0f}, {0.54f, 0.46f, 0.32f}, {0.0f, 0.0f, 180.0f}},
              {Bone::Chest, "sphere", {-0.24f, 0.4f, 0.0f}, {0.17f, 0.14f, 0.17f}, {}, true, kSteel, 0.0f},
              {Bone::Chest, "sphere", {0.24f, 0.4f, 0.0f}, {0.17f, 0.14f, 0.17f}, {}, true, kSteel, 0.0f},
              {Bone::Head, "sphere", {0.0f, 0.19f, 0.0f}, {0.26f, 0.28f, 0.26f}},
              {Bone::Head, "cylinder", {0.0f, 0.2f, 0.0f}, {0.29f, 0.07f, 0.29f}, {}, true, kSteel, 0.0f},
              {Bone::Head, "cone", {0.0f, 0.4f, -0.02f}, {0.06f, 0.16f, 0.22f}, {}, true, kGold, 0.2f},
              {Bone::UpperArmL, "cylinder", {0.0f, -0.15f, 0.0f}, {0.12f, 0.15f, 0.12f}},
              {Bone::UpperArmR, "cylinder", {0.0f, -0.15f, 0.0f}, {0.12f, 0.15f, 0.12f}},
              {Bone::ForeArmL, "cylinder", {0.0f, -0.15f, 0.0f}, {0.1f, 0.15f, 0.1f}},
              {Bone::ForeArmR, "cylinder", {0.0f, -0.15f, 0.0f}, {0.1f, 0.15f, 0.1f}},
              {Bone::ForeArmL, "sphere", {0.0f, -0.32f, 0.0f}, {0.12f, 0.12f, 0.12f}, {}, true, kSteel, 0.0f},
              {Bone::ForeArmR, "sphere", {0.0f, -0.32f, 0.0f}, {0.12f, 0.12f, 0.12f}, {}, true, kSteel, 0.0f},
              {Bone::ThighL, "cylinder", {0.0f, -0.23f, 0.0f}, {0.17f, 0.23f, 0.17f}},
              {Bone::ThighR, "cylinder", {0.0f, -0.23f, 0.0f}, {0.17f, 0.23f, 0.17f}},
              {Bone::ShinL, "cylinder", {0.0f, -0.22f, 0.0f}, {0.14f, 0.22f, 0.14f}, {}, true, kSteel, 0.0f},
              {Bone::ShinR, "cylinder", {0.0f, -0.22f, 0.0f}, {0.14f, 0.22f, 0.14f}, {}, true, kSteel, 0.0f},
              {Bone::ShinL, "box", {0.0f, -0.45f, 0.06f}, {0.14f, 0.08f, 0.28f}},
              {Bone::ShinR, "box", {0.0f, -0.45f, 0.06f}, {0.14f, 0.08f, 0.28f}},
          }};
}

const std::array<HumanoidSkin, 3>& All() {
  // Order matters: the first entry is the fallback look. Keep the size equal to the list, since a
  // larger one would still compile and add nameless skins without parts.
  static const std::array<HumanoidSkin, 3> skins{Runner(), Robot(), Knight()};
  return skins;
}

}  // namespace

std::span<const HumanoidSkin> HumanoidSkins() { return All(); }

// Names must match exactly, case included: "Robot" does not find "robot". The result points into
// the shared table, so the caller must not delete it.
const HumanoidSkin* FindHumanoidSkin(std::string_view name) {
  for (const HumanoidSkin& s : All())
    if (s.name == name) return &s;
  return nullptr;
}

const HumanoidSkin& DefaultHumanoidSkin() { return All()[0]; }

}  // namespace sky
