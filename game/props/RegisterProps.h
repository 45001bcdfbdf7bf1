#pragma once

namespace game {

/// Registers the course props (moving platforms, rotators, blend-shape animator) for scene files.
void RegisterPropsTypes();

}  // namespace game
