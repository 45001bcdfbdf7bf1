#pragma once
// A frame loop's simulation clock: real time in, whole frames of a fixed time out. Each rendered
// frame adds the real time since the last one and steps as many frames as are due, at most a
// few, so a device too slow to keep up falls behind real time instead of stepping differently:
// a run is the same frames whatever machine plays it.
#include <algorithm>

namespace sky {

class FixedFrames {
 public:
  static constexpr int kMostPerRender = 4;  ///< frames caught up per rendered frame at most

  explicit FixedFrames(double frameTime) : frameTime_(frameTime) {}

  /// Frames due after `elapsed` more seconds of real time.
  int Due(double elapsed) {
    due_ = std::min(due_ + std::max(0.0, elapsed), kMostPerRender * frameTime_);
    const int frames = static_cast<int>(due_ / frameTime_);
    due_ -= frames * frameTime_;
    return frames;
  }
  double frameTime() const { return frameTime_; }

 private:
  double frameTime_;
  double due_ = 0.0;  ///< real time not yet simulated, under a frame's time after Due
};

}  // namespace sky
