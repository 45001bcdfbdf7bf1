#pragma once
// The peer's benchmark course, number for number (../shared/bench-peers/godot/bench.gd): 300 box
// platforms 1 unit thick and 4-16 units on a side at random turns, their tops on tiers 1-4, over
// 400 x 400 units, on a ground slab whose top is at 0; capsules of radius 0.3 and 1.8 tall
// dropped above the top tier, walking at 6 units/s toward a neighbouring platform under a
// gravity of 20, jumping at 8 units/s when blocked on the ground. The peer's own random source
// (PCG32 with its float and integer draws) is reproduced, so both sides build the same platforms
// and spawn points and pick their waypoints the same way.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace sky::bench::peer {

inline constexpr float kGravity = 20.0f;       ///< units/s²
inline constexpr float kSpeed = 6.0f;          ///< units/s
inline constexpr float kJumpSpeed = 8.0f;      ///< units/s: a 1.6 apex clears one tier
inline constexpr float kRadius = 0.3f;
inline constexpr float kHeight = 1.8f;         ///< caps included
inline constexpr float kHalfHeight = 0.9f;     ///< capsule centre above the feet
inline constexpr float kCourseHalf = 200.0f;
inline constexpr float kNeighbourReach = 40.0f;
inline constexpr float kWaypointReach = 1.0f;
inline constexpr float kWaypointTimeout = 6.0f;  ///< s
inline constexpr float kFrameDt = 1.0f / 60.0f;
inline constexpr int kFrames = 600;
inline constexpr int kPlatforms = 300;
inline constexpr float kSpreadHalf = 200.0f;   ///< spawn area: the whole course
inline constexpr float kCrowdHalf = 15.0f;     ///< spawn area of the crowd: 30 x 30
inline constexpr float kPi = 3.14159265358979f;

/// The peer's random source: PCG32 (default stream, seed 1) with its float draw (an exponent
/// from the zeros of one draw, a mantissa from the next) and its modulo integer draw.
class PeerRandom {
 public:
  explicit PeerRandom(std::uint64_t seed) {
    inc_ = (kDefaultStream << 1u) | 1u;
    Next();
    state_ += seed;
    Next();
  }
  std::uint32_t Next() {
    const std::uint64_t old = state_;
    state_ = old * 6364136223846793005ull + inc_;
    const auto shifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<std::uint32_t>(old >> 59u);
    return (shifted >> rot) | (shifted << ((32u - rot) & 31u));
  }
  float Unit() {
    const std::uint32_t exponent = Next();
    if (exponent == 0) return 0.0f;
    return std::ldexp(static_cast<float>(Next() | 0x80000001u), -32 - std::countl_zero(exponent));
  }
  float Range(float lo, float hi) { return Unit() * (hi - lo) + lo; }
  int RangeInt(int lo, int hi) { return static_cast<int>(Next() % static_cast<std::uint32_t>(hi - lo + 1)) + lo; }

 private:
  static constexpr std::uint64_t kDefaultStream = 1442695040888963407ull;
  std::uint64_t state_ = 0;
  std::uint64_t inc_ = 0;
};

struct Box {
  glm::vec3 center;
  glm::vec3 halfExtents;
  float yaw;  ///< radians about the vertical
  glm::quat rotation() const { return glm::angleAxis(yaw, glm::vec3(0, 1, 0)); }
};

/// One character's state between frames, as the peer keeps it.
struct Runner {
  glm::vec3 spawn{0.0f};
  glm::vec3 velocity{0.0f};
  glm::vec3 waypoint{0.0f};
  int waypointPlatform = -1;  ///< -1: the ground
  float waypointAge = 0.0f;
  bool wasOnFloor = false;
  bool onWall = false;
};

/// What a capsule move reports back to the steering.
struct MoveOutcome {
  glm::vec3 center;
  bool onFloor = false;
  bool onWall = false;
  bool onCeiling = false;
  int contacts = 0;
};

struct Tally {
  long contacts = 0, jumps = 0, landings = 0, waypoints = 0, respawns = 0;
};

class Course {
 public:
  Course(int characters, float spawnHalf, std::uint64_t seed = 1) : rng_(seed) {
    boxes_.push_back({{0, -0.5f, 0}, {kCourseHalf + 20, 0.5f, kCourseHalf + 20}, 0.0f});
    for (int i = 0; i < kPlatforms; ++i) {
      const float top = static_cast<float>(rng_.RangeInt(1, 4));
      const float ex = rng_.Range(2.0f, 8.0f);
      const float ez = rng_.Range(2.0f, 8.0f);
      const float x = rng_.Range(-kCourseHalf + 8.0f, kCourseHalf - 8.0f);
      const float z = rng_.Range(-kCourseHalf + 8.0f, kCourseHalf - 8.0f);
      const float yaw = rng_.Range(0.0f, kPi);
      boxes_.push_back({{x, top - 0.5f, z}, {ex, 0.5f, ez}, yaw});
      tops_.push_back({x, top, z});
    }
    neighbours_.resize(tops_.size());
    for (size_t i = 0; i < tops_.size(); ++i)
      for (size_t j = 0; j < tops_.size(); ++j) {
        const glm::vec3 d = tops_[i] - tops_[j];
        if (i != j && d.x * d.x + d.z * d.z < kNeighbourReach * kNeighbourReach && std::abs(d.y) <= 1.0f)
          neighbours_[i].push_back(static_cast<int>(j));
      }
    const float half = std::min(spawnHalf, kCourseHalf - 1.0f);
    for (int i = 0; i < characters; ++i) {
      Runner r;
      const float x = rng_.Range(-half, half);
      const float y = 5.5f + kHalfHeight + rng_.Range(0.0f, 3.0f);
      const float z = rng_.Range(-half, half);
      r.spawn = {x, y, z};
      const int k = Nearest(r.spawn, 1.0f, -1);
      r.waypointPlatform = k;
      r.waypoint = k >= 0 ? tops_[static_cast<size_t>(k)] : glm::vec3(x, 0, z);
      runners_.push_back(r);
    }
  }

  const std::vector<Box>& boxes() const { return boxes_; }
  std::vector<Runner>& runners() { return runners_; }
  const Tally& tally() const { return tally_; }

  /// This frame's velocity for runner `i` at capsule centre `pos` (steering, gravity, jump);
  /// `pos` is moved back to the spawn point by a fall off the world.
  glm::vec3 Steer(size_t i, glm::vec3& pos) {
    Runner& r = runners_[i];
    if (pos.y < -10.0f) {
      pos = r.spawn;
      r.velocity = glm::vec3(0.0f);
      ++tally_.respawns;
    }
    const float feet = pos.y - kHalfHeight;
    glm::vec3 to = Flat(r.waypoint - pos);
    r.waypointAge += kFrameDt;
    if (glm::dot(to, to) < kWaypointReach * kWaypointReach && std::abs(r.waypoint.y - feet) < 0.5f) {
      ++tally_.waypoints;
      NextWaypoint(r, pos, true);
      to = Flat(r.waypoint - pos);
    } else if (r.waypointAge > kWaypointTimeout) {
      NextWaypoint(r, pos, false);
      to = Flat(r.waypoint - pos);
    }
    const glm::vec3 h = glm::dot(to, to) > 1e-6f ? glm::normalize(to) * kSpeed : glm::vec3(0.0f);
    float vy = r.velocity.y - kGravity * kFrameDt;
    if (r.wasOnFloor && r.onWall && vy <= 0.0f) {
      vy = kJumpSpeed;
      ++tally_.jumps;
    }
    r.velocity = {h.x, vy, h.z};
    return r.velocity;
  }

  /// After the move: the velocity left once the slide has taken out what the floor or the
  /// ceiling stopped, and the floor and wall flags.
  void Moved(size_t i, const MoveOutcome& m) {
    Runner& r = runners_[i];
    if ((m.onFloor && r.velocity.y < 0.0f) || (m.onCeiling && r.velocity.y > 0.0f)) r.velocity.y = 0.0f;
    tally_.contacts += m.contacts;
    if (m.onFloor && !r.wasOnFloor) ++tally_.landings;
    r.wasOnFloor = m.onFloor;
    r.onWall = m.onWall;
  }

 private:
  static glm::vec3 Flat(glm::vec3 v) { return {v.x, 0.0f, v.z}; }

  /// Nearest platform whose top is at most `maxTop` (reachable by one jump).
  int Nearest(glm::vec3 p, float maxTop, int exclude) const {
    int best = -1;
    float bestDistance = 1e30f;
    for (size_t k = 0; k < tops_.size(); ++k) {
      if (tops_[k].y > maxTop || static_cast<int>(k) == exclude) continue;
      const glm::vec3 d = tops_[k] - p;
      const float dd = d.x * d.x + d.z * d.z;
      if (dd < bestDistance) {
        bestDistance = dd;
        best = static_cast<int>(k);
      }
    }
    return best;
  }

  /// Reached: a neighbour at most one tier up or down. Otherwise the nearest other platform at
  /// most one tier above the feet, looking a little away from the old waypoint.
  void NextWaypoint(Runner& r, glm::vec3 pos, bool reached) {
    int k = r.waypointPlatform;
    if (reached && k >= 0 && !neighbours_[static_cast<size_t>(k)].empty()) {
      const auto& nb = neighbours_[static_cast<size_t>(k)];
      k = nb[rng_.Next() % nb.size()];
    } else {
      const glm::vec3 away = pos - r.waypoint;
      const float len = glm::length(away);
      k = Nearest(pos + (len > 0.0f ? away / len : glm::vec3(0.0f)) * 5.0f, pos.y - kHalfHeight + 1.0f, k);
    }
    r.waypointPlatform = k;
    r.waypoint = k >= 0 ? tops_[static_cast<size_t>(k)] : glm::vec3(pos.x, 0, pos.z);
    r.waypointAge = 0.0f;
  }

  PeerRandom rng_;
  std::vector<Box> boxes_;
  std::vector<glm::vec3> tops_;
  std::vector<std::vector<int>> neighbours_;
  std::vector<Runner> runners_;
  Tally tally_;
};

}  // namespace sky::bench::peer
