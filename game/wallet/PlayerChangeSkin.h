#pragma once
// On the player's character: gives the character the mesh geometry of a chosen skin. Only the
// geometry changes; materials, skeleton and animation stay the character's own.
#include <vector>

#include "engine/anim/SkinnedMesh.h"
#include "engine/core/Component.h"

namespace game {

class PlayerChangeSkin : public sky::Component {
 public:
  sky::Ref<sky::SkinnedMesh> skinnedMeshRendererPlayer;         ///< the character's mesh
  std::vector<sky::Ref<sky::SkinnedMesh>> skinnedMeshRenderer;  ///< the skins, in skin order

  /// An index outside the skins logs "Invalid index. Please provide a valid skin index." and
  /// changes nothing.
  void ChangeSkin(int index);

  static void Register();
};

}  // namespace game
