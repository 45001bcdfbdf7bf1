#include "engine/platform/FramePacer.h"

namespace sky {

double FramePacer::Interval(int targetFrameRate, bool vsync, int refreshRate) {
  if (targetFrameRate <= 0) return vsync ? 0.0 : 1.0 / kDefaultFrameRate;
  if (vsync && refreshRate > 0 && refreshRate <= targetFrameRate) return 0.0;
  return 1.0 / targetFrameRate;
}

double FramePacer::WaitAfterFrame(double now, double interval) {
  if (interval <= 0.0 || !scheduled_) {
    // Uncapped, or the first frame: the schedule starts with the next frame, now.
    scheduled_ = interval > 0.0;
    start_ = now;
    return 0.0;
  }
  const double due = start_ + interval;
  // Late by more than a frame: start again from now rather than rush frames to catch up.
  start_ = now - due > interval ? now : due;
  return start_ > now ? start_ - now : 0.0;
}

}  // namespace sky
