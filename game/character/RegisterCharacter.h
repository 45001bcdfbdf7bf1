#pragma once

namespace game {

/// Adds the player character's components to the registry.
void RegisterCharacterTypes();

}  // namespace game
