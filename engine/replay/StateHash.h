#pragma once
// A hash of everything a run's state holds: the clock, every object's active flag and local
// pose (position, rotation, scale) and every registered field of its components (velocities,
// states, the run clock, …), objects depth first in their scene order. Floats enter as their
// bits, so two runs hash alike only when they agree bit for bit; a replay that drifts shows at
// the first frame whose hash differs.
#include <cstdint>
#include <string>

namespace sky {

class Scene;

std::uint64_t HashSceneState(const Scene& scene);
/// 16 hexadecimal digits.
std::string StateHashText(std::uint64_t hash);

}  // namespace sky
