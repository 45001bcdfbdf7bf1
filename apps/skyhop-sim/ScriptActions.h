#pragma once
// The script's clicks, calls and sets act inside their frame, in the frame's input step right
// after the devices and the user-interface pointers, as a tap on the screen does: the frame's
// time is already advanced, so what they cause carries the frame's own time, and a routine they
// start takes its first step in that frame's routine pass exactly as one a real tap starts.
#include <string>
#include <vector>

#include "apps/skyhop-sim/InputScript.h"
#include "engine/core/Scene.h"

namespace sim {

class ScriptActions : public sky::SceneSystem {
 public:
  explicit ScriptActions(sky::Scene& scene) : scene_(scene) {}

  /// Whether the event's target resolves now (checked before its frame starts).
  bool Check(const ScriptEvent& event, std::string& error) const;
  /// Queues a click, call or set for the next frame's input step.
  void Queue(const ScriptEvent& event) { due_.push_back(event); }  // a copy: callers may pass a temporary
  /// The first event of the last frame that failed, with its reason; empty when all ran.
  const std::string& error() const { return error_; }

  void BeginFrame() override;

  /// Installs it after the scene's input and pointer steps (call after those are installed).
  static ScriptActions& Install(sky::Scene& scene);

 private:
  bool Apply(const ScriptEvent& event, std::string& error);

  sky::Scene& scene_;
  std::vector<ScriptEvent> due_;
  std::string error_;
};

}  // namespace sim
