/*
 * Turns a route's JSON into the Route that the pilot walks, checking the shape of the steps before
 * a run starts. LoadRoute reads the file and hands the parsed JSON to ParseRoute, which takes the
 * levels and the finish list through ReadSteps, and that gives each step to a StepReader of its
 * own. The first bad step stops the reading, its place in the JSON leads the message, and the
 * caller's Route stays as it was.
 */
#include "apps/course-bot/Route.h"

#include "engine/scene/SceneLoader.h"

namespace bot {

namespace {
constexpr size_t kMaxRouteBytes = 4u << 20;

// Reads one step object. It keeps references to the JSON and the error text, so both must outlive
// it; ReadSteps makes one per step and drops it within the same expression.
class StepReader {
 public:
  StepReader(const nlohmann::json& j, std::string where, std::string& error)
      : j_(j), where_(std::move(where)), error_(error) {}

  bool Fail(const std::string& why) {
    error_ = where_ + ": " + why;
    return false;
  }
  bool Number(const nlohmann::json& v, double& out) {
    if (!v.is_number()) return Fail("expected a number, found " + v.dump());
    out = v.get<double>();
    return true;
  }
  // The key must be present, because indexing a const JSON object by a missing key is undefined;
  // Read tests contains first.
  bool Point(const char* key, Step& s) {
    const auto& v = j_[key];
    if (!v.is_array() || v.size() != 2) return Fail(std::string("\"") + key + "\" is [x, z]");
    return Number(v[0], s.x) && Number(v[1], s.z);
  }
  // An optional key that is missing leaves out untouched, so without "on" the name stays empty and
  // the pilot takes the point as world coordinates.
  bool String(const char* key, std::string& out, bool required) {
    if (!j_.contains(key)) return required ? Fail(std::string("missing \"") + key + "\"") : true;
    if (!j_[key].is_string()) return Fail(std::string("\"") + key + "\" is a string");
    out = j_[key].get<std::string>();
    return true;
  }
  bool Conditions(Step& s) {
    // An empty list is refused because the pilot would find nothing that fails to hold and walk on
    // at once.
    if (!j_["wait"].is_array() || j_["wait"].empty()) return Fail("\"wait\" is a list of conditions");
    for (const auto& c : j_["wait"]) {
      Condition cond;
      // The pilot uses the axis as an index into a three-part vector, so its range is checked
      // here.
      if (!c.is_object() || !c.contains("path") || !c["path"].is_string() || !c.contains("axis") ||
          !c["axis"].is_number_integer() || c["axis"].get<int>() < 0 || c["axis"].get<int>() > 2)
        return Fail("a condition is {\"path\": \"#id.position\", \"axis\": 0|1|2, ...}");
      cond.path = c["path"].get<std::string>();
      cond.axis = c["axis"].get<int>();
      double v = 0.0;
      // A bound left out stays unset and is not tested. Both bounds are strict: with "above" 1 and
      // "below" 2, a value of 1.5 holds and 2 does not.
      if (c.contains("below")) {
        if (!Number(c["below"], v)) return false;
        cond.below = v;
      }
      if (c.contains("above")) {
        if (!Number(c["above"], v)) return false;
        cond.above = v;
      }
      cond.rising = c.value("rising", false);
      cond.falling = c.value("falling", false);
      s.conditions.push_back(std::move(cond));
    }
    return true;
  }

  // The first key found in this order names the kind, so a step with both "go" and "wait" is read
  // as a go and its conditions are not looked at.
  bool Read(Step& s) {
    if (!j_.is_object()) return Fail("expected a step object");
    using K = Step::Kind;
    if (j_.contains("go")) {
      s.kind = K::Go;
      if (!Point("go", s) || !String("on", s.on, false) || !String("jumpOn", s.jumpOn, false)) return false;
      s.arrive = j_.value("arrive", false);
      if (j_.contains("jumpAtZ")) {
        double z = 0.0;
        if (!Number(j_["jumpAtZ"], z)) return false;
        s.jumpAtZ = z;
      }
      return true;
    }
    if (j_.contains("wait")) {
      s.kind = K::Wait;
      return Conditions(s);
    }
    if (j_.contains("fallTo")) {
      s.kind = K::FallTo;
      return Point("fallTo", s);
    }
    if (j_.contains("key")) {
      s.kind = K::Key;
      if (!j_.contains("down") || !j_["down"].is_boolean()) return Fail("a key step needs \"down\"");
      s.down = j_["down"].get<bool>();
      return String("key", s.target, true);
    }
    if (j_.contains("button")) {
      s.kind = K::Button;
      return String("button", s.target, true);
    }
    if (j_.contains("click")) {
      s.kind = K::Click;
      return String("click", s.target, true);
    }
    if (j_.contains("type")) {
      s.kind = K::Type;
      return String("type", s.target, true) && String("text", s.text, true);
    }
    if (j_.contains("waitActive")) {
      s.kind = K::WaitActive;
      return String("waitActive", s.target, true);
    }
    if (j_.contains("idle")) {
      s.kind = K::Idle;
      // The pilot's countdown starts afresh whenever it is below zero, so a negative count would
      // never end. With 0 the step passes in the same frame; with 2 it holds the runner for two
      // frames.
      if (!j_["idle"].is_number_integer() || j_["idle"].get<int>() < 0) return Fail("\"idle\" is a number of frames");
      s.frames = j_["idle"].get<int>();
      return true;
    }
    return Fail("unknown step " + j_.dump());
  }

 private:
  const nlohmann::json& j_;
  std::string where_;
  std::string& error_;
};

bool ReadSteps(const nlohmann::json& list, const std::string& where, std::vector<Step>& out, std::string& error) {
  if (!list.is_array()) {
    error = where + ": expected a list of steps";
    return false;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    Step s;
    // Steps count from zero: the fourth step of the third level is reported at /levels/2/3.
    if (!StepReader(list[i], where + "/" + std::to_string(i), error).Read(s)) return false;
    out.push_back(std::move(s));
  }
  return true;
}
}  // namespace

bool ParseRoute(const nlohmann::json& root, const std::string& name, Route& out, std::string& error) {
  if (!root.is_object() || !root.contains("levels") || !root["levels"].is_array()) {
    error = name + ": at /: expected {\"levels\": [[steps], ...], \"finish\": [steps]}";
    return false;
  }
  Route route;
  route.player = root.value("player", route.player);
  route.camera = root.value("camera", route.camera);
  const auto& levels = root["levels"];
  for (size_t i = 0; i < levels.size(); ++i) {
    // The pilot picks a level's steps by the player's level number, so a list's position matters
    // and a level without steps still needs its empty list.
    route.levels.emplace_back();
    if (!ReadSteps(levels[i], name + ": at /levels/" + std::to_string(i), route.levels.back(), error)) return false;
  }
  // Without "finish" the list stays empty, and the pilot is done once the last level's steps run
  // out.
  if (root.contains("finish") && !ReadSteps(root["finish"], name + ": at /finish", route.finish, error)) return false;
  out = std::move(route);
  return true;
}

bool LoadRoute(const std::string& path, Route& out, std::string& error) {
  std::string text;
  nlohmann::json root;
  if (!sky::ReadFileCapped(path, kMaxRouteBytes, text, error) || !sky::ParseJsonText(text, root, error)) {
    error = path + ": " + error;
    return false;
  }
  // ParseRoute puts the path before its own messages, so only read and parse errors get it above.
  return ParseRoute(root, path, out, error);
}

}  // namespace bot
