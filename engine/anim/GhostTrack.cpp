/*
 * Records samples in run-time order, looks them up by time, and converts the track to and from
 * JSON. Add and FromJson both keep the run times from decreasing, which the binary search in At
 * relies on. Write and FromJson share one positional layout of numbers per sample, so a change to
 * either must be made in both, along with the count and the format number.
 */
#include "engine/anim/GhostTrack.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace sky {

namespace {
constexpr int kFormat = 1;
constexpr std::size_t kNumbers = 19;  // run time, position, rotation, then the inputs
constexpr std::size_t kMaxSamples = 60u * 60u * 60u * 4u;  // four hours of frames

enum Flag : int { kCrouching = 1, kJumping = 2, kGrounded = 4, kStrafing = 8 };
constexpr int kAllFlags = kCrouching | kJumping | kGrounded | kStrafing;
constexpr int kMaxGait = 3;  // sprint
}  // namespace

void GhostTrack::Add(const GhostSample& sample) {
  // Equal run times are kept; only a smaller one drops the old samples.
  if (!samples_.empty() && sample.runTime < samples_.back().runTime) samples_.clear();
  samples_.push_back(sample);
}

const GhostSample* GhostTrack::At(float runTime) const {
  // Finds the first sample later than the time asked for, then steps back one. With run times 0,
  // 0.5, 0.5 and 1, asking for 0.5 lands on 1 and returns the second 0.5.
  const auto after = std::upper_bound(samples_.begin(), samples_.end(), runTime,
                                      [](float t, const GhostSample& s) { return t < s.runTime; });
  return after == samples_.begin() ? nullptr : &*(after - 1);
}

std::string GhostTrack::Write() const {
  nlohmann::json samples = nlohmann::json::array();
  for (const GhostSample& s : samples_) {
    const HumanoidInputs& in = s.inputs;
    // The four booleans share one number: crouching on the ground is 1 + 4 = 5.
    const int flags = (in.crouching ? kCrouching : 0) | (in.jumping ? kJumping : 0) | (in.grounded ? kGrounded : 0) |
                      (in.strafing ? kStrafing : 0);
    // The rotation goes out w first, matching the argument order of the quat built when reading.
    samples.push_back({s.runTime, s.position.x, s.position.y, s.position.z, s.rotation.w, s.rotation.x, s.rotation.y,
                       s.rotation.z, in.moveSpeed, in.gait, flags, in.fallingDuration, in.strafeDirection.x,
                       in.strafeDirection.y, in.lean, in.headLook.x, in.headLook.y, in.bodyLook.x, in.bodyLook.y});
  }
  return nlohmann::json({{"ghost", kFormat}, {"samples", std::move(samples)}}).dump() + "\n";
}

bool GhostTrack::Read(std::string_view text, GhostTrack& out, std::string& error) {
  // With exceptions turned off, bad text parses to a discarded value, which FromJson refuses with
  // its format error.
  return FromJson(nlohmann::json::parse(text.begin(), text.end(), nullptr, false), out, error);
}

bool GhostTrack::FromJson(const nlohmann::json& root, GhostTrack& out, std::string& error) {
  const auto format = root.is_object() ? root.find("ghost") : root.end();
  if (root.is_discarded() || !root.is_object() || format == root.end() || !format->is_number_integer() ||
      format->get<long long>() != kFormat || !root.contains("samples") || !root["samples"].is_array()) {
    error = "not a ghost track (damaged, or of another format)";
    return false;
  }
  const nlohmann::json& samples = root["samples"];
  if (samples.size() > kMaxSamples) {
    error = "a ghost track holds at most " + std::to_string(kMaxSamples) + " samples";
    return false;
  }
  // Filled apart from the caller's track, so a failure at a late sample leaves that one as it was.
  GhostTrack track;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const nlohmann::json& a = samples[i];
    if (!a.is_array() || a.size() != kNumbers ||
        !std::all_of(a.begin(), a.end(), [](const nlohmann::json& v) { return v.is_number() && std::isfinite(v.get<double>()); })) {
      error = "sample " + std::to_string(i) + ": expected " + std::to_string(kNumbers) + " finite numbers";
      return false;
    }
    // The gait and the flags are small whole numbers; anything else did not come from a track.
    const auto whole = [](const nlohmann::json& v, int most) {
      // Compared as a 64-bit value, before the narrowing to int below. A number written as 2.0 is
      // refused, being stored as floating point.
      return v.is_number_integer() ? v.get<long long>() >= 0 && v.get<long long>() <= most : false;
    };
    if (!whole(a[9], kMaxGait) || !whole(a[10], kAllFlags)) {
      error = "sample " + std::to_string(i) + ": the gait and the flags must be whole numbers from 0 to " +
              std::to_string(kMaxGait) + " and " + std::to_string(kAllFlags);
      return false;
    }
    auto f = [&a](std::size_t k) { return a[k].get<float>(); };
    GhostSample s;
    s.runTime = f(0);
    if (!track.samples_.empty() && s.runTime < track.samples_.back().runTime) {
      error = "sample " + std::to_string(i) + ": run times go back";
      return false;
    }
    s.position = {f(1), f(2), f(3)};
    s.rotation = quat(f(4), f(5), f(6), f(7));
    const int flags = a[10].get<int>();
    s.inputs.moveSpeed = f(8);
    s.inputs.gait = a[9].get<int>();
    s.inputs.crouching = flags & kCrouching;
    s.inputs.jumping = flags & kJumping;
    s.inputs.grounded = flags & kGrounded;
    s.inputs.strafing = flags & kStrafing;
    s.inputs.fallingDuration = f(11);
    s.inputs.strafeDirection = {f(12), f(13)};
    s.inputs.lean = f(14);
    s.inputs.headLook = {f(15), f(16)};
    s.inputs.bodyLook = {f(17), f(18)};
    track.samples_.push_back(s);
  }
  out = std::move(track);
  return true;
}

}  // namespace sky
