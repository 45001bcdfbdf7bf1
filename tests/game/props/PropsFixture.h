#pragma once
// A tiny scene for the course props: loads scene text with the props, anim and physics types
// registered, and steps it frame by frame.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/SceneLoader.h"
#include "engine/anim/RegisterAnim.h"
#include "engine/physics/RegisterPhysics.h"
#include "game/props/RegisterProps.h"

namespace props_test {

class PropsScene : public ::testing::Test {
 protected:
  void SetUp() override {
    sky::RegisterAnimTypes();
    sky::RegisterPhysicsTypes();
    game::RegisterPropsTypes();
  }

  /// Loads scene text; fails the test with the loader's reason.
  void Load(const std::string& text) {
    const sky::LoadResult r = sky::SceneLoader::LoadText(scene, text, "test");
    ASSERT_TRUE(r.ok) << r.error;
  }
  sky::SceneObject& Object(const std::string& id) {
    sky::SceneObject* o = scene.FindById(id);
    EXPECT_NE(o, nullptr) << "#" << id;
    return *o;
  }
  template <class T>
  T& Get(const std::string& id) {
    T* c = Object(id).GetComponent<T>();
    EXPECT_NE(c, nullptr) << "#" << id;
    return *c;
  }
  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) scene.Step(dt);
  }

  sky::Scene scene;
};

}  // namespace props_test
