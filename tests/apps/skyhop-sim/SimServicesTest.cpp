/*
 * Fills a SimOptions by hand, has InstallSimServices put the matching services into a bare scene,
 * and checks them through the scene's service lookup, the trace or a loaded component. Options
 * must be complete before the install, and a scene file is loaded only after it. A refused option
 * makes the install return false with the reason in error_. Leaderboard results come through a
 * callback, so they are read with Fetch, which steps the scene one frame after asking.
 */
#include <gtest/gtest.h>

#include "apps/skyhop-sim/Simulator.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneSettings.h"
#include "engine/scene/Trace.h"
#include "game/RegisterGame.h"
#include "game/services/Ads.h"
#include "sdk/ads/NetworkReachability.h"
#include "sdk/analytics/Analytics.h"
#include "sdk/leaderboard/LeaderboardClient.h"
#include "tests/sdk/TempFolder.h"

namespace sim {
namespace {

using sky::sdk::test::TempFolder;
using sky::sdk::test::WriteFile;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class SimServicesTest : public ::testing::Test {
 protected:
  // The trace sink is static, so it outlives the fixture, while the analytics test's sink refers
  // to a local vector. Clearing it here, which also happens after a failed ASSERT, keeps later
  // events from writing to a vector that is gone.
  ~SimServicesTest() override { sky::Trace::SetSink(nullptr); }
  // The callback fills a local vector by reference, and the one step gives the answer a frame to
  // arrive before the vector is returned. An empty board and no answer both give an empty result,
  // which is what the offline test expects.
  std::vector<std::pair<std::string, int>> Fetch() {
    std::vector<std::pair<std::string, int>> got;
    scene_.GetService<sky::sdk::LeaderboardClient>()->GetEntries(kKey, [&](std::vector<sky::sdk::LeaderboardEntry> es) {
      for (const auto& e : es) got.emplace_back(e.username, e.score);
    });
    scene_.Step(1.0f / 60);
    return got;
  }
  TempFolder folder_;
  sky::Scene scene_;
  SimOptions options_;
  std::string error_;
};

TEST_F(SimServicesTest, TheLeaderboardFileIsServedAndKeepsUploadsBestPerName) {
  options_.leaderboardFile = folder_ / "board.json";
  WriteFile(options_.leaderboardFile, R"([{"name": "ann", "score": 90}])");
  ASSERT_TRUE(InstallSimServices(scene_, options_, error_)) << error_;
  EXPECT_TRUE(scene_.GetService<sky::sdk::NetworkReachability>()->reachable());
  // The file holds 90 for ann and 80 is uploaded under the same name. One entry with 80 must come
  // back: neither both entries nor the 90 of the file.
  scene_.GetService<sky::sdk::LeaderboardClient>()->UploadNewEntry(kKey, "ann", 80);
  EXPECT_EQ(Fetch(), (std::vector<std::pair<std::string, int>>{{"ann", 80}}));
}

TEST_F(SimServicesTest, AMalformedLeaderboardFileIsABadArgumentNamingTheFile) {
  options_.leaderboardFile = folder_ / "board.json";
  WriteFile(options_.leaderboardFile, R"([{"name": "ann"}])");
  EXPECT_FALSE(InstallSimServices(scene_, options_, error_));
  // The reason leads from the option and its file to the place inside it: entry 0 has a name but
  // no score.
  EXPECT_NE(error_.find("--leaderboard " + options_.leaderboardFile + ": [0].score"), std::string::npos) << error_;
}

TEST_F(SimServicesTest, OfflineMeansNoReachabilityAndNoBoard) {
  options_.offline = true;
  ASSERT_TRUE(InstallSimServices(scene_, options_, error_)) << error_;
  EXPECT_FALSE(scene_.GetService<sky::sdk::NetworkReachability>()->reachable());
  EXPECT_TRUE(Fetch().empty());
}

TEST_F(SimServicesTest, AnalyticsEventsReachTheTraceAsTheyAreLogged) {
  std::vector<nlohmann::json> traced;
  // Other kinds of trace line may reach the same sink, so only analytics ones are kept.
  sky::Trace::SetSink([&](const std::string& kind, const nlohmann::json& f) {
    if (kind == "analytics") traced.push_back(f);
  });
  ASSERT_TRUE(InstallSimServices(scene_, options_, error_)) << error_;
  sky::sdk::Analytics::LogEvent("level_up", "level", 2);
  ASSERT_EQ(traced.size(), 1u);
  EXPECT_EQ(traced[0], (nlohmann::json{{"event", "level_up"}, {"params", {{"level", 2}}}}));
}

TEST_F(SimServicesTest, TheDeploymentsSettingsReachTheScenesComponentsFromTheirCreation) {
  // The ad component reads its identifiers when it is created: the deployment's must be there.
  game::RegisterGameTypes();
  // Scene and deployment both give interId, so the deployment's value must win; bannerId is only
  // in the scene and leaderboardPublicKey only in the deployment, and both must survive the merge.
  const std::string scene = folder_ / "scene.json";
  WriteFile(scene, R"({"settings": {"ads": {"interId": "scene-unit", "bannerId": "scene-banner"}},
                       "objects": [{"id": "ads", "components": [{"type": "Ads"}]}]})");
  options_.settings = folder_ / "settings.json";
  WriteFile(options_.settings, R"({"leaderboardPublicKey": ")" + std::string(kKey) +
                                   R"(", "ads": {"interId": "deployment-unit"}})");
  ASSERT_TRUE(InstallSimServices(scene_, options_, error_)) << error_;
  ASSERT_TRUE(LoadSceneWithSettings(scene_, scene, error_)) << error_;
  const auto* ads = scene_.FindById("ads")->GetComponent<game::Ads>();
  EXPECT_EQ(ads->interId, "deployment-unit");
  EXPECT_EQ(ads->bannerId, "scene-banner") << "what the deployment leaves out stays the scene's";
  EXPECT_EQ(scene_.GetService<sky::SceneSettings>()->settings["leaderboardPublicKey"], kKey);

  // A scene file the loader refuses is named in the reason, as without settings.
  WriteFile(scene, R"({"objects": [{"id": "ads", "components": [{"type": "Adz"}]}]})");
  sky::Scene other;
  ASSERT_TRUE(InstallSimServices(other, options_, error_)) << error_;
  EXPECT_FALSE(LoadSceneWithSettings(other, scene, error_));
  // rfind from position 0 can match only at the start, so the message must begin with the scene's
  // path.
  EXPECT_EQ(error_.rfind(scene + ": at /objects/0/components/0", 0), 0u) << error_;
}

}  // namespace
}  // namespace sim
