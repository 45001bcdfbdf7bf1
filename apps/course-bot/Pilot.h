#pragma once
// The bot's player: before each frame it looks at the scene (where the runner is, which level it
// is on, where the camera faces, where the moving parts are) and decides that frame's input
// events along its route, as a player at the controls would. It moves with the gamepad's left
// stick (turned into the camera's frame), jumps with the south button, crouches with the Ctrl key
// and uses the screen's buttons and fields.
//
// The events are the simulator's input-script records, so that the run it drives can be written
// down and replayed exactly.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/course-bot/Route.h"
#include "engine/core/Math.h"

namespace sky {
class Scene;
}

namespace bot {

class Pilot {
 public:
  explicit Pilot(Route route) : route_(std::move(route)) {}

  /// This frame's events (script records for `frame`), decided from the scene before the frame
  /// runs; false with a reason when the route names something the scene lacks.
  bool Decide(sky::Scene& scene, long long frame, std::vector<nlohmann::json>& events, std::string& error);

  bool done() const { return done_; }
  int deaths() const { return deaths_; }  ///< respawns the route did not plan
  int falls() const { return falls_; }    ///< planned falls off the road
  /// Where the bot is on its route, for a report when it gets stuck.
  std::string Where() const;

 private:
  const std::vector<Step>& Steps() const;
  const Step* Current() const;
  void Advance();
  void StartLevel(int level);
  /// Whether every condition of a wait step holds (rising / falling compare with the last frame).
  bool ConditionsHold(sky::Scene& scene, const Step& step, std::string& error);
  bool ReadVector(sky::Scene& scene, const std::string& path, sky::vec3& out, std::string& error);
  bool ObjectPosition(sky::Scene& scene, const std::string& ref, sky::vec3& out, std::string& error);
  /// The stick value (camera-relative, rounded to what the script writes) for a world direction.
  static nlohmann::json Stick(sky::Scene& scene, const std::string& camera, sky::vec3 direction, float magnitude,
                              std::string& error);

  Route route_;
  int level_ = -1;          ///< the level whose steps run
  bool finishing_ = false;  ///< running the finish steps
  size_t step_ = 0;
  bool jumped_ = false;     ///< the current step's jump was pressed
  int idleLeft_ = -1;
  std::vector<std::optional<double>> lastValues_;  ///< per condition of the current wait step
  std::optional<sky::vec3> lastPosition_;
  nlohmann::json lastStick_ = nlohmann::json::array({0, 0});
  std::vector<std::string> releaseNextFrame_;  ///< gamepad buttons pressed last frame
  bool done_ = false;
  int deaths_ = 0;
  int falls_ = 0;
};

}  // namespace bot
