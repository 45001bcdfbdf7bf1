#pragma once
// Paces a frame loop to a frame rate: frames start one interval apart on a fixed schedule, so
// short sleeps that overshoot do not add up; a frame that takes longer than the interval is
// followed by the next at once, and a loop that falls more than one interval behind starts the
// schedule again from now instead of rushing to catch up.
namespace sky {

class FramePacer {
 public:
  static constexpr int kDefaultFrameRate = 60;  ///< frames/s without vsync when the game asks for none

  /// Seconds per frame for a target frame rate (Time::targetFrameRate; -1 or 0 = the platform's
  /// default): the target when one is set, otherwise none with vsync (the swap paces) and 1/60
  /// without it. With vsync on a display of `refreshRate` Hz (0 = unknown) no faster than the
  /// target, the swap alone paces too: a sleep of its own could only make it miss a refresh.
  static double Interval(int targetFrameRate, bool vsync, int refreshRate = 0);

  /// Called at the end of a frame at time `now` (seconds): how long to wait before the next
  /// frame starts.
  double WaitAfterFrame(double now, double interval);

 private:
  bool scheduled_ = false;
  double start_ = 0.0;  ///< s: when the coming frame starts (after the wait returned)
};

}  // namespace sky
