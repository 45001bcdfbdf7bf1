// The frame's list of touches and its phases, and the mouse's per-frame values.
#include <gtest/gtest.h>

#include "tests/engine/input/InputTestSupport.h"

namespace sky::test {
namespace {

// One queued touch event; a frame may hold several for the same touchId.
struct Finger {
  int touchId;
  TouchPhase phase;
  glm::vec2 position;
};

/// "id:phase@x,y+dx,dy" for each touch in list order.
std::vector<std::string> List(const Touchscreen& screen) {
  // Positions and deltas go into one text per touch, so a failed comparison shows the whole list,
  // its order included.
  std::vector<std::string> list;
  for (const Touch& t : screen.Touches()) {
    list.push_back(std::to_string(t.touchId) + ":" + ToString(t.phase) + "@" + FormatNumber(t.position.x) + "," +
                   FormatNumber(t.position.y) + "+" + FormatNumber(t.delta.x) + "," + FormatNumber(t.delta.y));
  }
  return list;
}

// The events queued before one update and the full list expected after it, including touches that
// had no event.
struct TouchFrame {
  std::vector<Finger> fingers;
  std::vector<std::string> expected;
};

TEST(Touchscreen, TheFramesListOfTouches) {
  // Deltas add up within a frame: touch 7 goes from (100, 200) through (110, 195) to (120, 190),
  // one entry with 20,-10. A touch without an event turns stationary with a zero delta. Lifting
  // still counts the last movement, 121 - 120 = 1. The end of the unknown touch 11 adds no entry.
  const std::vector<TouchFrame> frames = {
      {{{7, TouchPhase::Began, {100, 200}}}, {"7:began@100,200+0,0"}},
      {{}, {"7:stationary@100,200+0,0"}},
      {{{7, TouchPhase::Moved, {110, 195}}, {7, TouchPhase::Moved, {120, 190}}, {3, TouchPhase::Began, {50, 60}}},
       {"7:moved@120,190+20,-10", "3:began@50,60+0,0"}},
      {{{3, TouchPhase::Moved, {55, 60}}}, {"7:stationary@120,190+0,0", "3:moved@55,60+5,0"}},
      // The first finger lifts: still listed for this frame, gone from the next; the second moves up the list.
      {{{7, TouchPhase::Ended, {121, 190}}}, {"7:ended@121,190+1,0", "3:stationary@55,60+0,0"}},
      {{}, {"3:stationary@55,60+0,0"}},
      // Down and up within one frame shows only as ended; a move of an unknown finger starts it.
      {{{4, TouchPhase::Began, {1, 1}}, {4, TouchPhase::Ended, {2, 2}}, {9, TouchPhase::Moved, {5, 5}}},
       {"3:stationary@55,60+0,0", "4:ended@2,2+1,1", "9:began@5,5+0,0"}},
      {{{3, TouchPhase::Canceled, {55, 60}}, {11, TouchPhase::Ended, {0, 0}}}, {"3:canceled@55,60+0,0", "9:stationary@5,5+0,0"}},
      {{}, {"9:stationary@5,5+0,0"}},
  };
  // One input system serves all frames, so each row starts from the list the row before it left
  // behind.
  InputSystem input;
  int frame = 1;
  for (const auto& f : frames) {
    for (const auto& finger : f.fingers) ASSERT_TRUE(input.QueueTouch(finger.touchId, finger.phase, finger.position).Ok());
    input.Update();
    EXPECT_EQ(List(input.GetTouchscreen()), f.expected) << "frame " << frame;
    ++frame;
  }
}

TEST(Touchscreen, AnIdThatEndedThisFrameCanBeginAgainAsANewTouch) {
  InputSystem input;
  ASSERT_TRUE(input.QueueTouch(1, TouchPhase::Began, {10, 10}).Ok());
  input.Update();
  ASSERT_TRUE(input.QueueTouch(1, TouchPhase::Ended, {10, 10}).Ok());
  // The new touch takes the place of the ended one under the same id, so the list has a single
  // entry. Its delta is 0,0, not the 20,30 between the two positions, and its start position is
  // the new one.
  ASSERT_TRUE(input.QueueTouch(1, TouchPhase::Began, {30, 40}).Ok());
  input.Update();
  EXPECT_EQ(List(input.GetTouchscreen()), (std::vector<std::string>{"1:began@30,40+0,0"}));
  EXPECT_EQ(input.GetTouchscreen().FindTouch(1)->startPosition, glm::vec2(30, 40));
}

TEST(Touchscreen, PrimaryTouchControlsFollowTheFirstTouch) {
  InputSystem input;
  const Touchscreen& screen = input.GetTouchscreen();
  // The references are taken once and read after each update, so they must keep showing the
  // controls' current values.
  const InputControl& position = *screen.FindControl("position");
  const InputControl& delta = *screen.FindControl("delta");
  const InputControl& press = *screen.FindControl("press");
  ASSERT_TRUE(input.QueueTouch(0, TouchPhase::Began, {10, 20}).Ok());
  input.Update();
  EXPECT_EQ(position.Value(), glm::vec2(10, 20));
  EXPECT_EQ(press.ReadFloat(), 1.0f);
  ASSERT_TRUE(input.QueueTouch(0, TouchPhase::Moved, {14, 23}).Ok());
  input.Update();
  EXPECT_EQ(delta.Value(), glm::vec2(4, 3));
  // Kept to compare after a second move by the same amount, (18 - 14, 26 - 23) = (4, 3). Clearing
  // the delta and setting it again would raise the version even though the value reads the same.
  const auto deltaVersion = delta.Version();
  ASSERT_TRUE(input.QueueTouch(0, TouchPhase::Moved, {18, 26}).Ok());
  input.Update();
  EXPECT_EQ(delta.Value(), glm::vec2(4, 3));
  EXPECT_EQ(delta.Version(), deltaVersion) << "a delta set again does not pass through zero";
  // No event arrives, so the finger is at rest and the delta returns to zero.
  input.Update();
  EXPECT_EQ(delta.Value(), glm::vec2(0, 0));
  ASSERT_TRUE(input.QueueTouch(0, TouchPhase::Ended, {18, 26}).Ok());
  input.Update();
  // Press drops in the very update that ends the touch; the touch itself leaves the list one
  // update later, when the count is 0.
  EXPECT_EQ(press.ReadFloat(), 0.0f);
  input.Update();
  EXPECT_EQ(screen.TouchCount(), 0);
  EXPECT_EQ(position.Value(), glm::vec2(18, 26)) << "the last position stays readable";
}

TEST(Mouse, DeltaAndScrollLastOneFramePositionStays) {
  InputSystem input;
  Frame(input, {{"mouse/position", {300, 400}}, {"mouse/delta", {5, -2}}, {"mouse/scroll", {0, 120}}});
  EXPECT_EQ(input.GetMouse().Delta(), glm::vec2(5, -2));
  EXPECT_EQ(input.GetMouse().FindControl("scroll")->Value(), glm::vec2(0, 120));
  // An empty frame clears the two per-frame values, while the position is a lasting state and
  // keeps 300,400.
  Frame(input);
  EXPECT_EQ(input.GetMouse().Delta(), glm::vec2(0, 0));
  EXPECT_EQ(input.GetMouse().FindControl("scroll")->Value(), glm::vec2(0, 0));
  EXPECT_EQ(input.GetMouse().Position(), glm::vec2(300, 400));
}

}  // namespace
}  // namespace sky::test
