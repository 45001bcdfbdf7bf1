/*
 * Gives the shared controller its type name and slope-limit setting at construction, and registers
 * the class under that same name, with RegisterMembers adding the members.
 */
#include "game/character/SamplePlayerAnimationController.h"

#include "game/character/LocomotionRegistration.h"

namespace game {

namespace {
constexpr const char* kType = "SamplePlayerAnimationController";
}

SamplePlayerAnimationController::SamplePlayerAnimationController()
    : LocomotionController(LocomotionVariant{kType, /*liftSlopeLimitAtStart=*/true}) {}

void SamplePlayerAnimationController::Register() {
  auto type = sky::Registry::Instance().Type<SamplePlayerAnimationController>(kType);
  RegisterMembers(type);
}

}  // namespace game
