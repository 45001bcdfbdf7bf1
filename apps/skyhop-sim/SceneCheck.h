#pragma once
// skyhop-sim --check --scene FILE [--input FILE]: the course check. It loads the scene (and the
// script) exactly as a run does, runs no frame, and lists what a run would only show when the
// runner reaches it: references a component needs but the scene left unset, level markers and
// spawn points that do not agree, tags that differ from the game's only by case, clips that do
// not exist, a character capsule that starts inside solid geometry, and script events that come
// after the last frame or whose targets do not resolve. Each problem names the object, the
// field and the fix.
#include <cstdio>
#include <string>
#include <vector>

#include "apps/skyhop-sim/InputScript.h"
#include "apps/skyhop-sim/SimOptions.h"

namespace sky {
class Scene;
}

namespace sim {

struct SceneProblem {
  std::string where;    ///< "#player/PlayerLevelBehaviour.endGameUI", "#floor.tag", "--input frame 900"
  std::string problem;  ///< what is wrong
  std::string fix;      ///< what to change
};

/// Every problem of a loaded scene (and its script, when given; `lastFrame` is the run's last).
std::vector<SceneProblem> FindSceneProblems(sky::Scene& scene, const InputScript* script, long long lastFrame);

/// The tool: 0 when clean, 1 when problems were found (listed on out), 2 when the scene or the
/// script does not load (the reason on err).
int CheckScene(const SimOptions& options, std::FILE* out, std::FILE* err);

}  // namespace sim
