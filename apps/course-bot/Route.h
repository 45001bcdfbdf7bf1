#pragma once
// The bot's route through a course (tools/course/route.json, written with the course): for each
// level the steps from its spawn point to the next level's pad, then the finish steps.
//
// Step forms, one key naming the kind:
//   {"go": [x, z], "arrive": true, "on": "#id", "jumpAtZ": z, "jumpOn": "#id"}
//       steer toward the point (relative to #id's position with "on"); "arrive" slows down to stop
//       on it; "jumpAtZ" jumps once the runner's z passes that value (relative to "jumpOn"'s z)
//   {"wait": [{"path": "#id.position", "axis": 1, "below": v, "above": v, "rising": true, "falling": true}]}
//       stand still until every condition holds
//   {"fallTo": [x, z]}              run there off the road and wait for the respawn
//   {"key": "leftCtrl", "down": true} / {"button": "rightStickPress"}   a key, or a gamepad press
//   {"click": "#id"} / {"type": "#id", "text": "..."} / {"waitActive": "#id"} / {"idle": frames}
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bot {

struct Condition {
  std::string path;  ///< a vector path: "#id.position"
  int axis = 0;
  std::optional<double> below, above;
  bool rising = false, falling = false;
};

struct Step {
  enum class Kind { Go, Wait, FallTo, Key, Button, Click, Type, WaitActive, Idle };
  Kind kind = Kind::Go;
  double x = 0.0, z = 0.0;
  bool arrive = false;
  std::string on;                ///< Go: the point is relative to this object
  std::optional<double> jumpAtZ;
  std::string jumpOn;            ///< Go: jumpAtZ is relative to this object's z
  std::vector<Condition> conditions;
  std::string target;            ///< Key / Button: the control; Click / Type / WaitActive: "#id"
  bool down = false;             ///< Key
  std::string text;              ///< Type
  int frames = 0;                ///< Idle
};

struct Route {
  std::string player = "#player";
  std::string camera = "#cameraRig";
  std::vector<std::vector<Step>> levels;
  std::vector<Step> finish;
};

/// Reads a route; false with "FILE: at /levels/2/3: reason".
bool LoadRoute(const std::string& path, Route& out, std::string& error);
bool ParseRoute(const nlohmann::json& root, const std::string& name, Route& out, std::string& error);

}  // namespace bot
