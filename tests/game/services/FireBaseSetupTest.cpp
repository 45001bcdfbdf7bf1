/*
 * Checks that a component loaded from a one-object scene stores the default app only when a frame
 * runs, and that level events reach the analytics queue even when the dependency check fails. The
 * fixture installs its own client before any scene is loaded, so the component and the static
 * LogCurrentLevel both work against it. Tests load, step the scene, then read the component's
 * fields, the captured log and the queue.
 */
#include "game/services/FireBaseSetup.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "game/services/RegisterServices.h"

namespace game {
namespace {

class FireBaseSetupTest : public ::testing::Test {
 protected:
  FireBaseSetupTest() {
    sky::Log::SetStderr(false);
    RegisterServicesTypes();
    sky::sdk::Analytics::Install(&client_);  // no sinks: everything logged stays in its queue
  }
  ~FireBaseSetupTest() override { sky::Log::SetStderr(true); }

  FireBaseSetup& Load() {
    const sky::LoadResult r = sky::SceneLoader::LoadText(
        scene_, R"({"objects": [{"id": "fb", "components": [{"type": "FireBaseSetup"}]}]})", "fb.json");
    EXPECT_TRUE(r.ok) << r.error;
    return *scene_.FindById("fb")->GetComponent<FireBaseSetup>();
  }
  std::vector<sky::sdk::AnalyticsEvent> Logged() const {
    std::vector<sky::sdk::AnalyticsEvent> out;
    for (const auto& e : client_.queue().entries()) out.push_back(e.event);
    return out;
  }

  // Declared before the scene, so it is destroyed after it and outlives the components that use
  // it.
  sky::sdk::AnalyticsClient client_;
  sky::Scene scene_;
  sky::MemoryLog log_;
};

TEST_F(FireBaseSetupTest, ASuccessfulCheckStoresTheDefaultAppOnTheMainThreadAtTheNextFrame) {
  FireBaseSetup& fb = Load();
  EXPECT_FALSE(fb.checkDone) << "nothing waits for the check";
  scene_.Step(1.0f / 60);
  EXPECT_TRUE(fb.checkDone);
  EXPECT_EQ(fb.app, client_.DefaultApp());
  EXPECT_EQ(log_.Count(sky::LogLevel::Error), 0);
}

TEST_F(FireBaseSetupTest, AFailedCheckLogsOneErrorWithTheStatusNameAndLevelEventsStillGo) {
  client_.SetDependencyOutcome(sky::sdk::DependencyStatus::UnavailableUpdateRequired);
  FireBaseSetup& fb = Load();
  FireBaseSetup::LogCurrentLevel(3);  // before the check is done
  // Three frames rather than one, so an error repeated every frame would show up in the count.
  for (int i = 0; i < 3; ++i) scene_.Step(1.0f / 60);
  EXPECT_EQ(fb.app, nullptr);
  ASSERT_EQ(log_.Count(sky::LogLevel::Error), 1);
  EXPECT_TRUE(log_.Contains("Could not resolve all Firebase dependencies: UnavailableUpdateRequired"));
  FireBaseSetup::LogCurrentLevel(4);
  // One event from before the check and one from after its failure.
  EXPECT_EQ(Logged().size(), 2u);
}

TEST_F(FireBaseSetupTest, TheLevelEventIsTheSdksLevelUpWithTheLevelWidenedWithItsSign) {
  FireBaseSetup::LogCurrentLevel(0);
  FireBaseSetup::LogCurrentLevel(-1);
  FireBaseSetup::LogCurrentLevel(2147483647);
  const auto logged = Logged();
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0], (sky::sdk::AnalyticsEvent{"level_up", {{"level", 0}}}));
  // Widening without the sign would give 4294967295 here.
  EXPECT_EQ(logged[1].params[0].value, -1);
  EXPECT_EQ(logged[2].params[0].value, 2147483647);
}

}  // namespace
}  // namespace game
