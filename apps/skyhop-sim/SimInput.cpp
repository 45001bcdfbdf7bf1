#include "apps/skyhop-sim/Simulator.h"
#include "engine/core/Scene.h"

namespace sim {

bool ApplyDeviceEvent(sky::Scene& /*scene*/, const ScriptEvent& event, std::string& error) {
  error = "device event \"" + event.target + "\": this build has no input devices";
  return false;
}

}  // namespace sim
