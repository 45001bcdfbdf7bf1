#include "engine/platform/FramePacer.h"

namespace sky {

double FramePacer::Interval(int targetFrameRate, bool vsync, int refreshRate) {
  if (targetFrameRate <= 0) return vsync ? 0.0 : 1.0 / kDefaultFrameRate;
  if (vsync && refreshRate > 0 && refreshRate <= targetFrameRate) return 0.0;
  return 1.0 / targetFrameRate;
}

double FramePacer::WaitAfterFrame(double now, double interval) {
  if (interval <= 0.0) {
    scheduled_ = false;
    return 0.0;
  }
  if (!scheduled_ || now - next_ > interval) next_ = now;
  scheduled_ = true;
  next_ += interval;
  return next_ > now ? next_ - now : 0.0;
}

}  // namespace sky
