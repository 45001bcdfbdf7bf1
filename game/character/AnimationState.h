#pragma once
// The locomotion controller's state and gait. Their numeric values are part of the animator
// contract ("CurrentGait" is written as the gait's value).
#include <cstdint>

namespace game {

enum class AnimationState : std::int32_t { Base = 0, Locomotion = 1, Jump = 2, Fall = 3, Crouch = 4 };
enum class GaitState : std::int32_t { Idle = 0, Walk = 1, Run = 2, Sprint = 3 };

const char* ToString(AnimationState state);
const char* ToString(GaitState gait);

/// Lets scene files, watches and traces name both enumerations.
void RegisterLocomotionEnums();

}  // namespace game
