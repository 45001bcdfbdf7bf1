/*
 * Checks how a touch's pixel offset becomes a stick push, over a table of offsets and then for a
 * zero radius.
 */
#include "engine/ui/VirtualStick.h"

#include <gtest/gtest.h>

namespace sky {
namespace {

TEST(VirtualStickTest, TheValueIsFullAtTheTouchRadiusZeroInTheDeadZoneAndRisesWithoutAJump) {
  // Touch radius 165 px (1.5 x a 110 px base), dead zone 0.18 (29.7 px).
  const struct {
    const char* name;
    vec2 offset;
    // The part past the dead zone is stretched over the remaining 0.82: 97.35 / 165 = 0.59, then
    // (0.59 - 0.18) / 0.82 = 0.5.
    vec2 expected;
  } cases[] = {
      {"centre", {0, 0}, {0, 0}},
      {"inside the dead zone", {29, 0}, {0, 0}},
      {"just past the dead zone", {31, 0}, {(31.0f / 165 - 0.18f) / 0.82f, 0}},
      {"half way out, up", {0, 97.35f}, {0, 0.5f}},
      {"at the touch radius, left", {-165, 0}, {-1, 0}},
      {"beyond it, diagonally: cut to length 1", {300, 300}, {0.70710678f, 0.70710678f}},
  };
  for (const auto& c : cases) {
    const vec2 v = VirtualStick::ValueFor(c.offset, 165.0f, 0.18f);
    EXPECT_NEAR(v.x, c.expected.x, 1e-5f) << c.name;
    EXPECT_NEAR(v.y, c.expected.y, 1e-5f) << c.name;
  }
  // Compared exactly: a NaN from dividing by the zero radius would fail here.
  EXPECT_EQ(VirtualStick::ValueFor({50, 0}, 0.0f, 0.18f), vec2(0.0f)) << "no radius, no push";
}

}  // namespace
}  // namespace sky
