#pragma once

namespace game {

/// Adds the rival runners' components to the registry.
void RegisterRivalsTypes();

}  // namespace game
