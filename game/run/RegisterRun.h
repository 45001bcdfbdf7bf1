#pragma once

namespace game {

/// Registers the course-run components for scene files.
void RegisterRunTypes();

}  // namespace game
