#pragma once
// The benchmark course: a 30 x 30 floor with 300 boxes on it (tiles on three tiers, each a step
// up from the floor and from each other; blocks and walls at random turns), trigger volumes, and
// walkers that head for random waypoints under gravity. Seeded, so every run walks the same paths.
#include <chrono>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace sky::bench {

inline constexpr float kHalfCourse = 15.0f;      ///< units: the course spans [-15, 15] in x and z
inline constexpr float kWalkSpeed = 3.5f;        ///< units/s
inline constexpr float kFrameDt = 1.0f / 60.0f;  ///< s: one Move per walker per frame
inline constexpr float kGravity = -9.81f;        ///< units/s²
inline constexpr float kCapsuleRadius = 0.3f;
inline constexpr float kCapsuleHeight = 1.8f;
inline constexpr float kWaypointReach = 0.6f;    ///< units: a waypoint this close counts as reached
inline constexpr int kTriggerCount = 30;

struct BenchBox {
  glm::vec3 center;
  glm::vec3 size;
  glm::quat rotation;
};

/// Small deterministic generator (the benchmark must not depend on the library's random source).
class BenchRandom {
 public:
  explicit BenchRandom(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  float Unit() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ & 0xFFFFFFu) / static_cast<float>(0x1000000u);
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }

 private:
  std::uint32_t state_;
};

/// Wall time since it was made, for counters in plain microseconds (Google Benchmark's own rate
/// counters print seconds).
class LoopClock {
 public:
  double Microseconds() const {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

inline glm::quat Yaw(float radians) { return glm::angleAxis(radians, glm::vec3(0, 1, 0)); }

/// Floor first (top at y = 0), then 150 tiles, 100 blocks and 50 walls: 301 boxes.
inline std::vector<BenchBox> CourseBoxes() {
  std::vector<BenchBox> boxes;
  boxes.push_back({{0, -0.5f, 0}, {2 * kHalfCourse, 1, 2 * kHalfCourse}, Yaw(0)});
  BenchRandom rnd(7);
  const float tiers[] = {0.1f, 0.2f, 0.25f};  // each within a step (0.3) of the floor and of the others
  for (int i = 0; i < 150; ++i) {
    const float top = tiers[i % 3];
    boxes.push_back({{rnd.Range(-14, 14), 0.5f * top, rnd.Range(-14, 14)}, {2, top, 2}, Yaw(0)});
  }
  for (int i = 0; i < 100; ++i)
    boxes.push_back({{rnd.Range(-14, 14), 0.75f, rnd.Range(-14, 14)}, {1, 1.5f, 1}, Yaw(rnd.Range(0, 3.14159f))});
  for (int i = 0; i < 50; ++i)
    boxes.push_back({{rnd.Range(-13, 13), 1.0f, rnd.Range(-13, 13)}, {3, 2, 0.3f}, Yaw(rnd.Range(0, 3.14159f))});
  return boxes;
}

/// Trigger volumes (checkpoints, hazards) scattered over the course.
inline std::vector<BenchBox> CourseTriggers() {
  std::vector<BenchBox> t;
  BenchRandom rnd(11);
  for (int i = 0; i < kTriggerCount; ++i)
    t.push_back({{rnd.Range(-13, 13), 1.0f, rnd.Range(-13, 13)}, {2, 2, 2}, Yaw(0)});
  return t;
}

/// A walker's plan: where it starts and the waypoints it visits in turn.
inline constexpr int kStuckFrames = 30;        ///< frames over which a walker must make headway
inline constexpr float kStuckDistance = 0.3f;  ///< units: less headway than this, and it gives up the waypoint

struct Walker {
  glm::vec3 start;
  std::vector<glm::vec3> waypoints;
  size_t next = 0;
  float fallSpeed = 0.0f;
  int framesSinceCheck = 0;
  glm::vec3 lastCheck{0.0f};
  BenchRandom detour{1};

  /// This frame's displacement from `position`: toward the next waypoint, plus gravity. A walker
  /// wedged in a corner gives up on its waypoint and heads for another one at random.
  glm::vec3 Step(glm::vec3 position, bool grounded) {
    if (++framesSinceCheck == kStuckFrames) {
      if (glm::length(position - lastCheck) < kStuckDistance)
        next = (next + 1 + static_cast<size_t>(detour.Unit() * static_cast<float>(waypoints.size() - 1))) %
               waypoints.size();
      framesSinceCheck = 0;
      lastCheck = position;
    }
    glm::vec3 to = waypoints[next] - position;
    to.y = 0.0f;
    if (glm::dot(to, to) < kWaypointReach * kWaypointReach) {
      next = (next + 1) % waypoints.size();
      to = waypoints[next] - position;
      to.y = 0.0f;
    }
    const float len = glm::length(to);
    const glm::vec3 walk = len > 1e-4f ? to / len * (kWalkSpeed * kFrameDt) : glm::vec3(0.0f);
    fallSpeed = grounded ? kGravity * kFrameDt : fallSpeed + kGravity * kFrameDt;
    return walk + glm::vec3(0.0f, fallSpeed * kFrameDt, 0.0f);
  }
};

/// Walkers spread over the course, or crowding: starting close together and all heading for
/// the same few waypoints.
inline std::vector<Walker> Walkers(int count, bool crowd) {
  std::vector<Walker> out;
  BenchRandom rnd(crowd ? 23 : 19);
  std::vector<glm::vec3> shared;
  for (int k = 0; k < 4; ++k) shared.push_back({rnd.Range(-10, 10), 0, rnd.Range(-10, 10)});
  const float spread = crowd ? 0.25f * static_cast<float>(1 + count / 40) : 14.0f;
  for (int i = 0; i < count; ++i) {
    Walker w;
    w.detour = BenchRandom(static_cast<std::uint32_t>(101 + i));
    w.start = {rnd.Range(-spread, spread), 3.0f + rnd.Range(0, 1), rnd.Range(-spread, spread)};
    if (crowd) {
      w.waypoints = shared;
    } else {
      for (int k = 0; k < 6; ++k) w.waypoints.push_back({rnd.Range(-14, 14), 0, rnd.Range(-14, 14)});
    }
    out.push_back(std::move(w));
  }
  return out;
}

}  // namespace sky::bench
