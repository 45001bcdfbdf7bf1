// The finish flow against the real service in this process: an upload refused for its name
// clears the stored name (the best time stays) and brings the name panel back with the reason,
// at once over an open end canvas or at the next finish; any other refusal keeps the name.
#include <gtest/gtest.h>

#include <memory>

#include "engine/ui/Widgets.h"
#include "game/finish/EndGameUI.h"
#include "game/run/Timer.h"
#include "sdk/leaderboard/HttpLeaderboardBackend.h"
#include "tests/game/run/CourseFixture.h"
#include "tests/server/TestServer.h"

namespace skytest {
namespace {

using Lines = std::vector<std::string>;
constexpr const char* kOtherDevice = "other-device-0123456789";
constexpr const char* kThisDevice = "this-device-0123456789";
constexpr float kRun = 100.5f;

class RefusedNameTest : public CourseTest {
 protected:
  void Start(skyserver::ServerSettings settings = skyserver::test::TestServer::DefaultSettings()) {
    server_ = std::make_unique<skyserver::test::TestServer>(settings);
    const std::string url = server_->Url("");
    // The other device took "ann" after this one had stored it.
    ASSERT_EQ(server_->Upload("ann", 50, kOtherDevice, kTestPublicKey).status, 200);
    Preload({{"FirstGame", 1}, {"PlayerName", "ann"}});
    CourseOptions options;
    options.makeBackend = [url] { return std::make_unique<sky::sdk::HttpLeaderboardBackend>(url, ""); };
    Load(options);
    leaderboard_->SetDeviceSecret(kThisDevice);
    Settle();
    Get<game::Timer>("clock").SetCurrentTime(kRun);
  }
  /// Lets every request made so far answer, and the frame that delivers it run.
  void Settle() {
    Step(1);
    leaderboard_->WaitIdle();
    Step(1);
  }
  void TypeName(const std::string& name) {
    Get<sky::InputField>("nameInput").SetText(name);
    Click("nameConfirm");
    Settle();
  }
  std::string BoardRow(const std::string& name) {
    for (const auto& e : nlohmann::json::parse(server_->client.Get(server_->EntriesUrl(kTestPublicKey)).body))
      if (e["name"] == name) return name + " " + e["score"].dump();
    return "";
  }

  std::unique_ptr<skyserver::test::TestServer> server_;
};

TEST_F(RefusedNameTest, ANameOfAnotherDeviceIsClearedAndAskedForAtOnceOverTheEndCanvas) {
  Start();
  Mark();
  TouchMarker(5);
  Settle();
  EXPECT_EQ(StorySinceMark({"prefs", "leaderboard"}),
            (Lines{"prefs set CurrentTime=" + json(kRun).dump(), "prefs flush", "leaderboard upload sent ann 100",
                   "prefs set LevelPreviousGame=0", "prefs set TimePreviousGame=0.0", "prefs flush",
                   "leaderboard upload failed ann 100", "prefs set PlayerName=\"\"", "prefs flush"}));
  EXPECT_EQ(DiskString("PlayerName"), "");
  EXPECT_EQ(DiskFloat("CurrentTime"), kRun) << "the best time stays";
  EXPECT_TRUE(Object("endCanvas").activeSelf());
  EXPECT_TRUE(Object("namePanel").activeSelf());
  EXPECT_TRUE(Object("nameTaken").activeSelf());
  EXPECT_EQ(Get<sky::Text>("nameTaken").text, "This name is taken");

  TypeName("ann");  // the refused name is now known to be taken
  EXPECT_TRUE(Object("namePanel").activeSelf());
  Mark();
  TypeName("cy");
  EXPECT_EQ(StorySinceMark({"prefs", "leaderboard"}),
            (Lines{"prefs set PlayerName=\"cy\"", "prefs flush", "leaderboard upload sent cy 100",
                   "leaderboard upload ok cy 100"}))
      << "only the upload is made again; the finish is not";
  EXPECT_FALSE(Object("namePanel").activeSelf());
  EXPECT_TRUE(Object("endCanvas").activeSelf());
  EXPECT_TRUE(Object("topBanner").activeSelf());
  EXPECT_EQ(BoardRow("cy"), "cy 100");
  EXPECT_EQ(BoardRow("ann"), "ann 50");
}

TEST_F(RefusedNameTest, AfterAResetTheNextFinishAsksForANameWithTheReason) {
  Start();
  TouchMarker(5);
  Settle();
  ASSERT_TRUE(Object("namePanel").activeSelf());
  Click("resetButton");
  Settle();
  EXPECT_FALSE(Object("namePanel").activeSelf()) << "the panel goes with the end canvas";
  EXPECT_FALSE(Get<game::Timer>("clock").isGameEnd);

  RunSeconds(1.0);
  TouchMarker(5);
  EXPECT_TRUE(Object("namePanel").activeSelf());
  EXPECT_TRUE(Get<game::Timer>("clock").isGameEnd);
  EXPECT_EQ(Get<sky::Text>("nameTaken").text, "This name is taken");
  EXPECT_TRUE(Object("nameTaken").activeSelf());
  TypeName("cy");
  EXPECT_FALSE(Object("namePanel").activeSelf());
  EXPECT_TRUE(Object("endCanvas").activeSelf());
  EXPECT_EQ(DiskString("PlayerName"), "cy");
  EXPECT_EQ(BoardRow("cy"), "cy 1") << "the faster run of the new finish is uploaded";
}

TEST_F(RefusedNameTest, ARefusalForAnyOtherReasonKeepsTheName) {
  skyserver::ServerSettings settings = skyserver::test::TestServer::DefaultSettings();
  settings.router.perDevice = {0.001, 1};  // one upload, then 429 for a long while
  Start(settings);
  ASSERT_EQ(server_->Upload("zed", 70, kThisDevice, kTestPublicKey).status, 200);
  Mark();
  Get<game::EndGameUI>("finish").SpawnEndGameCanvas();
  Settle();
  EXPECT_EQ(Count("leaderboard upload failed ann 100"), 1);
  EXPECT_EQ(StorySinceMark({"log"}).back(), "log warning: Leaderboard: upload failed: HTTP 429 (too many requests; try later)");
  EXPECT_EQ(DiskString("PlayerName"), "ann");
  EXPECT_FALSE(Object("namePanel").activeSelf());
}

}  // namespace
}  // namespace skytest
