/*
 * Steps an index through the selector's child objects, activates the matching child and hands the
 * index to the player. Start counts the children first, because wrapping depends on that number,
 * then applies a step of zero so that the preview and the player begin on the same skin.
 */
#include "game/wallet/ChangeSkin.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/scene/Registry.h"
#include "game/common/SceneErrors.h"

namespace game {

namespace {
constexpr const char* kType = "ChangeSkin";
}  // namespace

void ChangeSkin::Start() {
  skinAmount = static_cast<int>(transform().children().size());
  ChangeSkinPlayer(0);
}

void ChangeSkin::ChangeSkinPlayer(int _change) {
  // A huge step from a scene control stops at the end of the range instead of wrapping round.
  const std::int64_t moved = static_cast<std::int64_t>(currentSkinIndex) + _change;
  currentSkinIndex = static_cast<int>(
      std::clamp<std::int64_t>(moved, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  // With four skins, a step of +1 from 3 gives 4 and becomes 0, and a step of -1 from 0 gives -1
  // and becomes 3.
  if (currentSkinIndex == skinAmount)
    currentSkinIndex = 0;
  else if (currentSkinIndex < 0)
    currentSkinIndex = skinAmount - 1;
  SelectSkin(currentSkinIndex);
  if (PlayerChangeSkin* player = Require(*this, kType, playerChangeSkin, "playerChangeSkin"))
    player->ChangeSkin(currentSkinIndex);
}

void ChangeSkin::SelectSkin(int _index) {
  const auto& children = transform().children();
  // The child list may have changed since Start counted it. The smaller number keeps the loop
  // inside the list, and children added later are left as they are.
  const int count = std::min(skinAmount, static_cast<int>(children.size()));
  for (int i = 0; i < count; ++i) children[static_cast<size_t>(i)]->object().SetActive(i == _index);
}

void ChangeSkin::Register() {
  sky::Registry::Instance()
      .Type<ChangeSkin>(kType)
      .Field("previousButton", &ChangeSkin::previousButton, "the previous control (its clicks are scene data)")
      .Field("nextButton", &ChangeSkin::nextButton, "the next control (its clicks are scene data)")
      .Needs("playerChangeSkin", &ChangeSkin::playerChangeSkin, "receives the choice")
      .State("currentSkinIndex", &ChangeSkin::currentSkinIndex, "the chosen skin")
      .State("skinAmount", &ChangeSkin::skinAmount, "skins: the selector's children, counted at start")
      .Op("ChangeSkinPlayer", &ChangeSkin::ChangeSkinPlayer);
}

}  // namespace game
