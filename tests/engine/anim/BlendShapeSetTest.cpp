/*
 * Checks a list of named weights held between 0 and 100. Add returns the index of the new shape,
 * and weights are then read or set by index or by name. Setters report failure by returning false
 * and leave the weights as they were, while reading a missing shape gives 0.
 */
#include "engine/anim/BlendShapeSet.h"

#include <gtest/gtest.h>

#include <limits>

namespace sky {
namespace {

TEST(BlendShapeSetTest, WeightsBySetByIndexAndNameClampedToPercent) {
  BlendShapeSet set;
  EXPECT_EQ(set.Add("Spikes", 40.0f), 0);
  EXPECT_EQ(set.Add("Squash"), 1);
  EXPECT_EQ(set.Add("Over", 250.0f), 2);
  EXPECT_EQ(set.GetWeight(0), 40.0f);
  EXPECT_EQ(set.GetWeight("Squash"), 0.0f);
  EXPECT_EQ(set.GetWeight("Over"), 100.0f);

  EXPECT_TRUE(set.SetWeight(1, 62.5f));
  EXPECT_EQ(set.GetWeight("Squash"), 62.5f);
  EXPECT_TRUE(set.SetWeight("Spikes", -3.0f));
  EXPECT_EQ(set.GetWeight(0), 0.0f);
  EXPECT_TRUE(set.SetWeight(0, 100.5f));
  EXPECT_EQ(set.GetWeight(0), 100.0f);
}

TEST(BlendShapeSetTest, MissingShapesAndNonNumbersChangeNothing) {
  BlendShapeSet set;
  set.Add("Spikes", 10.0f);
  EXPECT_FALSE(set.SetWeight(1, 5.0f));
  EXPECT_FALSE(set.SetWeight(-1, 5.0f));
  EXPECT_FALSE(set.SetWeight("spikes", 5.0f));  // names are case-sensitive
  // NaN has to be refused explicitly, since comparisons with it are false and a plain clamp could
  // let it through.
  EXPECT_FALSE(set.SetWeight(0, std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(set.GetWeight(0), 10.0f);
  EXPECT_EQ(set.GetWeight(7), 0.0f);
  EXPECT_EQ(set.IndexOf("Nope"), -1);
  EXPECT_EQ(set.count(), 1);
}

TEST(BlendShapeSetTest, RepeatedNamesKeepTheirIndicesAndNameLookupFindsTheFirst) {
  BlendShapeSet set;
  set.Add("Wave", 10.0f);
  // An infinite starting weight becomes 0, not 100: only finite values are clamped, as 250 was to
  // 100 above.
  EXPECT_EQ(set.Add("Wave", std::numeric_limits<float>::infinity()), 1);
  EXPECT_EQ(set.GetWeight(1), 0.0f);
  EXPECT_TRUE(set.SetWeight("Wave", 30.0f));
  EXPECT_EQ(set.GetWeight(0), 30.0f);
  EXPECT_EQ(set.GetWeight(1), 0.0f);
}

}  // namespace
}  // namespace sky
