/*
 * Builds the shared locomotion controller under its own type name, with the start-up slope-limit
 * lift switched off, and registers the inherited members for that type.
 */
#include "game/rivals/FakePlayerBehaviour.h"

#include "game/character/LocomotionRegistration.h"

namespace game {

namespace {
constexpr const char* kType = "FakePlayerBehaviour";
}

FakePlayerBehaviour::FakePlayerBehaviour()
    : LocomotionController(LocomotionVariant{kType, /*liftSlopeLimitAtStart=*/false}) {}

void FakePlayerBehaviour::Register() {
  auto type = sky::Registry::Instance().Type<FakePlayerBehaviour>(kType);
  RegisterMembers(type);
}

}  // namespace game
