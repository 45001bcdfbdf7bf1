/*
 * Registers the component by name alone, without fields or operations.
 */
#include "game/run/EnvironmentLevel.h"

#include "engine/scene/Registry.h"

namespace game {

void EnvironmentLevel::Register() { sky::Registry::Instance().Type<EnvironmentLevel>("EnvironmentLevel"); }

}  // namespace game
