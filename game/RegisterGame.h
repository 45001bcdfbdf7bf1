#pragma once

namespace game {

/// Registers every engine and game component type, enumeration and record for scene files.
/// Safe to call more than once.
void RegisterGameTypes();

}  // namespace game
