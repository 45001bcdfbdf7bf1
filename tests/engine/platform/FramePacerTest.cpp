#include <gtest/gtest.h>

#include "engine/platform/FingerIds.h"
#include "engine/platform/FramePacer.h"

using namespace sky;

namespace {

TEST(FramePacer, IntervalFollowsTheTargetFrameRate) {
  EXPECT_DOUBLE_EQ(FramePacer::Interval(60, true), 1.0 / 60.0);  // the run clock's 60 caps even with vsync
  EXPECT_DOUBLE_EQ(FramePacer::Interval(30, false), 1.0 / 30.0);
  EXPECT_DOUBLE_EQ(FramePacer::Interval(-1, true), 0.0);  // the swap paces
  EXPECT_DOUBLE_EQ(FramePacer::Interval(-1, false), 1.0 / FramePacer::kDefaultFrameRate);
  EXPECT_DOUBLE_EQ(FramePacer::Interval(0, false), 1.0 / FramePacer::kDefaultFrameRate);
  // With vsync on a display no faster than the target, the swap alone paces.
  EXPECT_DOUBLE_EQ(FramePacer::Interval(60, true, 60), 0.0);
  EXPECT_DOUBLE_EQ(FramePacer::Interval(60, true, 50), 0.0);
  EXPECT_DOUBLE_EQ(FramePacer::Interval(60, true, 144), 1.0 / 60.0);
  EXPECT_DOUBLE_EQ(FramePacer::Interval(60, false, 60), 1.0 / 60.0);
}

TEST(FramePacer, FramesStartOnAFixedScheduleAndALateLoopStartsAgain) {
  FramePacer pacer;
  const double i = 0.01;
  struct Step {
    double now;   ///< end of a frame
    double wait;  ///< expected
  };
  // The schedule starts after the first frame: frames due at 0.00, 0.01, 0.02, ... A frame that
  // ends early waits for its slot; one that overruns is followed at once and the schedule
  // holds; one more than a frame late restarts it; slow frames never wait.
  for (const Step& s : {Step{0.000, 0.000}, Step{0.004, 0.006}, Step{0.012, 0.008}, Step{0.031, 0.000},
                        Step{0.0365, 0.0035}, Step{0.080, 0.000}, Step{0.083, 0.007}, Step{0.102, 0.000},
                        Step{0.114, 0.000}, Step{0.126, 0.000}, Step{0.127, 0.003}}) {
    EXPECT_NEAR(pacer.WaitAfterFrame(s.now, i), s.wait, 1e-9) << "at " << s.now;
  }
  EXPECT_DOUBLE_EQ(pacer.WaitAfterFrame(1.0, 0.0), 0.0);  // uncapped
  EXPECT_DOUBLE_EQ(pacer.WaitAfterFrame(1.001, i), 0.0);  // a new schedule
  EXPECT_NEAR(pacer.WaitAfterFrame(1.002, i), 0.009, 1e-9);
}

TEST(FingerIds, EachFingerHoldsTheLowestFreeSmallId) {
  FingerIds ids;
  EXPECT_EQ(ids.Down(900001), 0);
  EXPECT_EQ(ids.Down(-7), 1);
  EXPECT_EQ(ids.Down(900001), 0);  // already down
  EXPECT_EQ(ids.Find(-7), 1);
  EXPECT_EQ(ids.Up(900001), 0);
  EXPECT_EQ(ids.Find(900001), -1);
  EXPECT_EQ(ids.Down(42), 0);  // 0 is free again; 1 is still held
  EXPECT_EQ(ids.Down(43), 2);
  EXPECT_EQ(ids.Up(12345), -1);  // never down
}

}  // namespace
