/*
 * Gives the two enumerations their text names and puts those names into the engine's enum tables.
 * Registration builds its pairs through the same ToString switches, so a new enumerator needs both
 * a case in its switch and a place in the registration list.
 */
#include "game/character/AnimationState.h"

#include "engine/scene/Codecs.h"

namespace game {

const char* ToString(AnimationState state) {
  switch (state) {
    case AnimationState::Base: return "Base";
    case AnimationState::Locomotion: return "Locomotion";
    case AnimationState::Jump: return "Jump";
    case AnimationState::Fall: return "Fall";
    case AnimationState::Crouch: return "Crouch";
  }
  // Reached only by a value that matches no case, such as a cast 7; without a default label,
  // compilers can warn about a forgotten enumerator.
  return "?";
}

const char* ToString(GaitState gait) {
  switch (gait) {
    case GaitState::Idle: return "Idle";
    case GaitState::Walk: return "Walk";
    case GaitState::Run: return "Run";
    case GaitState::Sprint: return "Sprint";
  }
  return "?";
}

void RegisterLocomotionEnums() {
  std::vector<std::pair<std::string, AnimationState>> states;
  for (AnimationState s : {AnimationState::Base, AnimationState::Locomotion, AnimationState::Jump, AnimationState::Fall,
                           AnimationState::Crouch})
    states.emplace_back(ToString(s), s);
  sky::EnumTable::Register<AnimationState>(std::move(states));
  std::vector<std::pair<std::string, GaitState>> gaits;
  for (GaitState g : {GaitState::Idle, GaitState::Walk, GaitState::Run, GaitState::Sprint})
    gaits.emplace_back(ToString(g), g);
  sky::EnumTable::Register<GaitState>(std::move(gaits));
}

}  // namespace game
