#pragma once
// The character's looks: each skin is its own geometry, a set of procedural shapes fixed to the
// skeleton's bones. A SkinnedMesh names its skin by its `mesh` ("runner", "robot", "knight"), so
// swapping that name (as the skin selector does) changes the whole look.
#include <span>
#include <string_view>
#include <vector>

#include "engine/anim/HumanoidPose.h"
#include "engine/core/Color.h"

namespace sky {

struct SkinPart {
  Bone bone;
  const char* mesh;   ///< a procedural mesh name
  vec3 center;        ///< units, in the bone's frame (limbs hang along -y)
  vec3 size;          ///< scale of the unit mesh
  vec3 rotation{0.0f};  ///< Euler degrees in the bone's frame
  /// Parts drawn in their own colour rather than the character's material (eyes, visor, crest).
  bool accent = false;
  Color accentColor{};
  float emissive = 0.0f;  ///< 0..1, accents only
};

struct HumanoidSkin {
  std::string_view name;
  std::vector<SkinPart> parts;
};

/// The skin of that name, or null.
const HumanoidSkin* FindHumanoidSkin(std::string_view name);
/// The skin a character wears when its mesh names none of the skins.
const HumanoidSkin& DefaultHumanoidSkin();
/// Every skin, in a fixed order.
std::span<const HumanoidSkin> HumanoidSkins();

}  // namespace sky
