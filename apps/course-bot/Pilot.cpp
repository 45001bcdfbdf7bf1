#include "apps/course-bot/Pilot.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/ObjectPath.h"
#include "game/character/SampleCameraController.h"

namespace bot {

namespace {
constexpr float kArriveWithin = 0.35f;   ///< units: an arrive step is done this close to its point
constexpr float kPassWithin = 0.6f;      ///< units: a step that runs on is done this close
constexpr float kBrakeDistance = 2.0f;   ///< units: an arrive step slows down over this last stretch
constexpr float kTeleport = 2.0f;        ///< units in one frame: only a respawn or a skip moves this far
constexpr float kJumpLate = 0.5f;        ///< units past the jump mark after which a missed jump is not tried
constexpr double kStickSteps = 100.0;    ///< stick values are written to two decimals
constexpr int kStepsPerFrame = 16;       ///< instant steps (keys, clicks) that may run in one frame

std::string Id(const std::string& ref) { return ref.size() > 1 && ref[0] == '#' ? ref.substr(1) : ref; }

// Dividing the whole hundredths gives the double that prints as the short decimal.
double Quantise(double v) { return std::round(v * kStickSteps) / kStickSteps + 0.0; }

float FlatDistance(sky::vec3 a, sky::vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
}  // namespace

const std::vector<Step>& Pilot::Steps() const {
  static const std::vector<Step> none;
  if (finishing_) return route_.finish;
  if (level_ < 0 || level_ >= static_cast<int>(route_.levels.size())) return none;
  return route_.levels[static_cast<size_t>(level_)];
}

const Step* Pilot::Current() const {
  const auto& steps = Steps();
  return step_ < steps.size() ? &steps[step_] : nullptr;
}

void Pilot::Advance() {
  ++step_;
  jumped_ = false;
  idleLeft_ = -1;
  lastValues_.clear();
}

void Pilot::StartLevel(int level) {
  level_ = level;
  step_ = 0;
  jumped_ = false;
  idleLeft_ = -1;
  lastValues_.clear();
}

std::string Pilot::Where() const {
  return (finishing_ ? std::string("finish") : "level " + std::to_string(level_)) + ", step " + std::to_string(step_);
}

bool Pilot::ReadVector(sky::Scene& scene, const std::string& path, sky::vec3& out, std::string& error) {
  nlohmann::json v;
  if (!sky::ReadPath(scene, path, v, error)) return false;
  if (!v.is_array() || v.size() != 3) {
    error = path + " is not a vector";
    return false;
  }
  out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
  return true;
}

bool Pilot::ObjectPosition(sky::Scene& scene, const std::string& ref, sky::vec3& out, std::string& error) {
  sky::SceneObject* o = scene.FindById(Id(ref));
  if (!o) {
    error = "no object " + ref;
    return false;
  }
  out = o->transform().position();
  return true;
}

bool Pilot::ConditionsHold(sky::Scene& scene, const Step& step, std::string& error) {
  lastValues_.resize(step.conditions.size());
  bool all = true;
  for (size_t i = 0; i < step.conditions.size(); ++i) {
    const Condition& c = step.conditions[i];
    sky::vec3 v;
    if (!ReadVector(scene, c.path, v, error)) return false;
    const double value = v[c.axis];
    bool holds = (!c.below || value < *c.below) && (!c.above || value > *c.above);
    if (c.rising) holds = holds && lastValues_[i] && value > *lastValues_[i];
    if (c.falling) holds = holds && lastValues_[i] && value < *lastValues_[i];
    lastValues_[i] = value;
    all = all && holds;
  }
  return all;
}

nlohmann::json Pilot::Stick(sky::Scene& scene, const std::string& camera, sky::vec3 direction, float magnitude,
                            std::string& error) {
  sky::SceneObject* rig = scene.FindById(Id(camera));
  auto* controller = rig ? rig->GetComponent<game::SampleCameraController>() : nullptr;
  if (!controller) {
    error = "no follow camera on " + camera;
    return nullptr;
  }
  // The runner moves along the camera's flat forward and right: the stick is the wanted
  // direction in those axes.
  const sky::vec3 forward = controller->GetCameraForwardZeroedYNormalised();
  const sky::vec3 right = controller->GetCameraRightZeroedYNormalised();
  const float len = std::hypot(direction.x, direction.z);
  if (len < 1e-4f || magnitude <= 0.0f) return nlohmann::json::array({0, 0});
  const sky::vec3 d(direction.x / len, 0.0f, direction.z / len);
  double x = (d.x * right.x + d.z * right.z) * magnitude;
  double y = (d.x * forward.x + d.z * forward.z) * magnitude;
  return nlohmann::json::array({Quantise(x), Quantise(y)});
}

bool Pilot::Decide(sky::Scene& scene, long long frame, std::vector<nlohmann::json>& events, std::string& error) {
  events.clear();
  for (const std::string& button : releaseNextFrame_)
    events.push_back({{"frame", frame}, {"gamepad", button}, {"value", 0}});
  releaseNextFrame_.clear();
  if (done_) return true;

  sky::vec3 p;
  if (!ObjectPosition(scene, route_.player, p, error)) return false;
  nlohmann::json levelValue;
  if (!sky::ReadPath(scene, route_.player + "/PlayerLevelBehaviour.levelPlayer", levelValue, error)) return false;
  const int level = levelValue.get<int>();
  nlohmann::json state;
  if (!sky::ReadPath(scene, route_.player + "/SamplePlayerAnimationController._currentState", state, error)) return false;
  const bool grounded = state == "Locomotion" || state == "Crouch";
  const bool teleported = lastPosition_ && sky::math::Length(p - *lastPosition_) > kTeleport;
  lastPosition_ = p;

  if (!finishing_ && level != level_) {
    StartLevel(level);  // a pad, a skip, or the first frame
  } else if (!finishing_ && teleported) {
    const Step* s = Current();
    if (s && s->kind == Step::Kind::FallTo) {
      ++falls_;
      Advance();
    } else {
      ++deaths_;  // something on the road got the runner: this level again from its spawn point
      StartLevel(level);
    }
  }

  sky::vec3 direction(0.0f);
  float magnitude = 0.0f;
  for (int guard = 0; guard < kStepsPerFrame; ++guard) {
    const Step* s = Current();
    if (!s) {
      if (finishing_) {
        done_ = true;
      } else if (level_ + 1 == static_cast<int>(route_.levels.size())) {
        finishing_ = true;  // on the plaza past the last pad
        step_ = 0;
        continue;
      }
      break;  // waiting for the level change the last step asked for
    }
    using K = Step::Kind;
    bool next = false;
    switch (s->kind) {
      case K::Go:
      case K::FallTo: {
        sky::vec3 target(s->x, p.y, s->z);
        if (!s->on.empty()) {
          sky::vec3 base;
          if (!ObjectPosition(scene, s->on, base, error)) return false;
          target.x += base.x;
          target.z += base.z;
        }
        const float dist = FlatDistance(p, target);
        // An arrive step is a place to stand on: passing over it in a jump does not count.
        if (s->kind == K::Go && dist < (s->arrive ? kArriveWithin : kPassWithin) && (grounded || !s->arrive)) {
          next = true;
          break;
        }
        direction = target - p;
        magnitude = s->arrive ? std::clamp(dist / kBrakeDistance, 0.0f, 1.0f) : 1.0f;
        if (s->jumpAtZ && !jumped_) {
          double mark = *s->jumpAtZ;
          if (!s->jumpOn.empty()) {
            sky::vec3 base;
            if (!ObjectPosition(scene, s->jumpOn, base, error)) return false;
            mark += base.z;
          }
          if (p.z >= mark && p.z < mark + kJumpLate && state == "Locomotion") {
            events.push_back({{"frame", frame}, {"gamepad", "buttonSouth"}, {"value", 1}});
            releaseNextFrame_.push_back("buttonSouth");
            jumped_ = true;
          }
          // Never run off an edge that wanted a jump: brake until the jump can be pressed.
          if (!jumped_ && p.z >= mark + kJumpLate) magnitude = 0.0f;
        }
        break;
      }
      case K::Wait: {
        const bool hold = ConditionsHold(scene, *s, error);
        if (!error.empty()) return false;
        next = hold;
        break;
      }
      case K::Key:
        events.push_back({{"frame", frame}, {"key", s->target}, {"down", s->down}});
        next = true;
        break;
      case K::Button:
        events.push_back({{"frame", frame}, {"gamepad", s->target}, {"value", 1}});
        releaseNextFrame_.push_back(s->target);
        next = true;
        break;
      case K::Click:
        events.push_back({{"frame", frame}, {"click", s->target}});
        next = true;
        break;
      case K::Type:
        events.push_back({{"frame", frame}, {"set", s->target + "/InputField.text"}, {"value", s->text}});
        next = true;
        break;
      case K::WaitActive: {
        sky::SceneObject* o = scene.FindById(Id(s->target));
        if (!o) {
          error = "no object " + s->target;
          return false;
        }
        next = o->activeInHierarchy();
        break;
      }
      case K::Idle:
        if (idleLeft_ < 0) idleLeft_ = s->frames;
        next = idleLeft_-- == 0;
        break;
    }
    if (!next) break;
    Advance();
    direction = sky::vec3(0.0f);
    magnitude = 0.0f;
  }

  nlohmann::json stick = Stick(scene, route_.camera, direction, magnitude, error);
  if (stick.is_null()) return false;
  if (stick != lastStick_) {
    events.push_back({{"frame", frame}, {"gamepad", "leftStick"}, {"value", stick}});
    lastStick_ = stick;
  }
  return true;
}

}  // namespace bot
