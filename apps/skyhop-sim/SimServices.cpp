#include "apps/skyhop-sim/Simulator.h"
#include "engine/core/Scene.h"

namespace sim {

bool InstallSimServices(sky::Scene& /*scene*/, const SimOptions& /*options*/, std::string& /*error*/) { return true; }

}  // namespace sim
