#pragma once
// A run's poses by run time: where the runner stood, how it was turned and what its figure was
// told (the animator's inputs), sampled once a frame while its clock ran. A ghost replays the
// track against the player's own run clock, so it is exactly where the recorded runner was at
// the same run time, stops while the clock is stopped, and needs no world of its own.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/anim/HumanoidPose.h"
#include "engine/core/Math.h"

namespace sky {

struct GhostSample {
  float runTime = 0.0f;
  vec3 position{0.0f};
  quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  HumanoidInputs inputs;
};

class GhostTrack {
 public:
  /// Adds a sample; a run time below the last one starts the track again (the run was reset).
  void Add(const GhostSample& sample);
  void Clear() { samples_.clear(); }
  /// The last sample at or before `runTime`, or null before the first.
  const GhostSample* At(float runTime) const;
  bool empty() const { return samples_.empty(); }
  /// The last sample; the track must not be empty.
  const GhostSample& back() const { return samples_.back(); }
  std::size_t size() const { return samples_.size(); }

  /// One JSON array of numbers per sample; floats exact.
  std::string Write() const;
  /// False with the reason for anything but a well-formed track.
  static bool Read(std::string_view text, GhostTrack& out, std::string& error);
  /// The same from the file's JSON, already parsed (a track fetched from the leaderboard).
  static bool FromJson(const nlohmann::json& root, GhostTrack& out, std::string& error);

 private:
  std::vector<GhostSample> samples_;
};

}  // namespace sky
