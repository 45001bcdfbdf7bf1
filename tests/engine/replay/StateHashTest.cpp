// The state hash sees a difference of one bit in a pose, a flag or the clock.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Scene.h"
#include "engine/replay/StateHash.h"

namespace skytest {
namespace {

struct TwoObjects {
  sky::Scene scene;
  sky::SceneObject* parent = scene.CreateObject("parent");
  sky::SceneObject* child = scene.CreateObject("child", &parent->transform());
  TwoObjects() { child->transform().SetLocalPosition({1.0f, 2.0f, 3.0f}); }
};

TEST(StateHash, EqualStatesHashAlikeAndOneBitChangesIt) {
  TwoObjects a, b;
  const std::uint64_t base = sky::HashSceneState(a.scene);
  EXPECT_EQ(base, sky::HashSceneState(b.scene));
  EXPECT_EQ(sky::StateHashText(base).size(), 16u);

  b.child->transform().SetLocalPosition({1.0f, std::nextafter(2.0f, 3.0f), 3.0f});
  EXPECT_NE(sky::HashSceneState(b.scene), base);

  TwoObjects c;
  c.child->SetActive(false);
  EXPECT_NE(sky::HashSceneState(c.scene), base);

  TwoObjects d;
  d.scene.Step(1.0f / 60.0f);
  EXPECT_NE(sky::HashSceneState(d.scene), base);
}

}  // namespace
}  // namespace skytest
