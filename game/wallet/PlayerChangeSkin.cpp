/*
 * Copies the mesh of one entry in a list of skins onto the player's skinned mesh. The index, the
 * chosen entry and the player's reference are checked in that order, and failing one of them
 * leaves the current mesh in place.
 */
#include "game/wallet/PlayerChangeSkin.h"

#include "engine/core/Log.h"
#include "engine/scene/Registry.h"
#include "game/common/SceneErrors.h"

namespace game {

namespace {
constexpr const char* kType = "PlayerChangeSkin";
}  // namespace

void PlayerChangeSkin::ChangeSkin(int index) {
  if (index < 0 || index >= static_cast<int>(skinnedMeshRenderer.size())) {
    sky::Log::Error("Invalid index. Please provide a valid skin index.");
    return;
  }
  // An index in range does not mean a live skin: the reference gives null once its object is gone,
  // so it is tested before its mesh is read.
  const sky::SkinnedMesh* skin = skinnedMeshRenderer[static_cast<size_t>(index)].get();
  if (!skin) {
    ReportSceneError(*this, kType, "skinnedMeshRenderer",
                     "element " + std::to_string(index) + " is not set or its object is gone");
    return;
  }
  if (sky::SkinnedMesh* player = Require(*this, kType, skinnedMeshRendererPlayer, "skinnedMeshRendererPlayer"))
    player->mesh = skin->mesh;
}

void PlayerChangeSkin::Register() {
  sky::Registry::Instance()
      .Type<PlayerChangeSkin>(kType)
      .Needs("skinnedMeshRendererPlayer", &PlayerChangeSkin::skinnedMeshRendererPlayer, "the character's mesh")
      .Needs("skinnedMeshRenderer", &PlayerChangeSkin::skinnedMeshRenderer, "the skins, in skin order")
      .Op("ChangeSkin", &PlayerChangeSkin::ChangeSkin);
}

}  // namespace game
