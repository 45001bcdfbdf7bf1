#pragma once
// A keyframed curve: cubic Hermite between keys, constant outside them. Its scene-file codec is
// in AnimationCurveCodec.h.
#include <vector>

namespace sky {

struct Keyframe {
  float time = 0.0f;        ///< where the key sits on the curve's time axis
  float value = 0.0f;       ///< the curve's value at `time`
  float inTangent = 0.0f;   ///< slope (value per unit of time) arriving at the key from the left
  float outTangent = 0.0f;  ///< slope leaving the key to the right
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  /// Keys in any order; they are sorted by time (keys with equal times keep their order).
  explicit AnimationCurve(std::vector<Keyframe> keys);

  /// From (t0, v0) to (t1, v1) with flat ends: v0 + (v1 - v0) * (3p² - 2p³) for p in [0, 1].
  static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
  /// A straight line from (t0, v0) to (t1, v1).
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  /// The value v from t0 to t1.
  static AnimationCurve Constant(float t0, float t1, float v);

  /// 0 with no keys; the key's value with one key; before the first key the first value, after
  /// the last key the last value. Between keys a and b (d = b.time - a.time, s = (t - a.time) / d):
  ///   h00(s)·a.value + h10(s)·d·a.outTangent + h01(s)·b.value + h11(s)·d·b.inTangent
  /// with the Hermite basis h00 = 2s³-3s²+1, h10 = s³-2s²+s, h01 = -2s³+3s², h11 = s³-s².
  /// A non-finite tangent on either side makes the segment a step holding a.value. NaN time
  /// gives the first value.
  float Evaluate(float time) const;

  /// Inserts the key at its place in time order (after keys with the same time).
  void AddKey(const Keyframe& key);
  const std::vector<Keyframe>& keys() const { return keys_; }

 private:
  std::vector<Keyframe> keys_;
};

}  // namespace sky
