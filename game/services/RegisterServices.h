#pragma once

namespace game {

/// Registers AudioManager (with its Sound record), Ads and FireBaseSetup for scene files.
void RegisterServicesTypes();

}  // namespace game
