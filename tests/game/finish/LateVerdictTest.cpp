// The finish flow against a real server whose board re-runs uploads, with re-runs slower than
// the server waits: the finish's upload is answered "verifying", stays pending, and the client
// asks again after the pause the server gives. Taken, the board on the end canvas is fetched
// again and shows the run; refused, the upload is dropped and the name and best time stay.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/replay/Recording.h"
#include "engine/ui/Widgets.h"
#include "game/run/Timer.h"
#include "sdk/leaderboard/HttpLeaderboardBackend.h"
#include "tests/game/run/CourseFixture.h"
#include "tests/sdk/BotBestRun.h"
#include "tests/sdk/ChildProcess.h"
#include "tests/sdk/TempFolder.h"
#include "tests/server/TestServer.h"

namespace skytest {
namespace {

using Lines = std::vector<std::string>;
const std::string kCourse = std::string(SKYHOP_SOURCE_DIR) + "/assets/scenes/course.json";
constexpr const char* kBot = "skyhop-bot";  ///< the name the bot's run types

class LateVerdictTest : public CourseTest {
 protected:
  static void SetUpTestSuite() {
    folder_ = new sky::sdk::test::TempFolder;
    std::string out;
    ASSERT_FALSE(sky::sdk::test::RecordBotBestRun(*folder_, out).empty()) << out;
    // Re-runs that start a second late: every upload outlasts the server's short wait.
    std::ofstream(*folder_ / "slow-sim.sh") << "#!/bin/sh\nsleep 1\nexec '" << sky::sdk::test::Binary("/apps/skyhop-sim/skyhop-sim")
                                            << "' \"$@\"\n";
    std::filesystem::permissions(*folder_ / "slow-sim.sh", std::filesystem::perms::owner_all);
  }
  static void TearDownTestSuite() { delete folder_; }

  /// Finishes the course as `player` with the bot's run time, its recording beside the saves.
  void FinishAs(const std::string& player) {
    skyserver::ServerSettings settings = skyserver::test::TestServer::DefaultSettings();
    std::string error;
    settings.router.verification.Add(std::string(kTestPublicKey) + "=" + kCourse, error);
    settings.verifier.simulator = *folder_ / "slow-sim.sh";
    settings.router.verifyWaitMs = 100;
    server_ = std::make_unique<skyserver::test::TestServer>(settings);
    sky::Recording run;
    ASSERT_TRUE(sky::ReadRecording(sky::sdk::test::ReadFile(*folder_ / "prefs.best-run.json"), run, error)) << error;
    Preload({{"FirstGame", 1}, {"PlayerName", player}});
    CourseOptions options;
    options.makeBackend = [url = server_->Url("")] { return std::make_unique<sky::sdk::HttpLeaderboardBackend>(url, ""); };
    Load(options);
    leaderboard_->SetDeviceSecret("late-verdict-device-0123456789");
    leaderboard_->KeepPendingUploads(*prefs_, [this] { return scene().time().unscaledTime; });
    leaderboard_->SetBestRunFile(*folder_ / "prefs.best-run.json");
    Step(2);
    leaderboard_->WaitIdle();
    Step(2);
    Get<game::Timer>("clock").SetCurrentTime(*run.header.time);
    Mark();
    TouchMarker(5);
  }
  /// Frames at about real time until the client holds no pending upload (at most 30 s).
  void PlayUntilNothingIsPending() {
    for (int frame = 0; frame < 30 * 60 && !leaderboard_->pendingUploads()->empty(); ++frame) {
      Step(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    ASSERT_TRUE(leaderboard_->pendingUploads()->empty()) << "still pending after 30 s";
    leaderboard_->WaitIdle();
    Step(2);
  }

  /// Game trace lines of this event since the mark.
  int GameEvents(const std::string& event) const {
    int n = 0;
    for (const std::string& line : StorySinceMark({"game"})) n += line.find("\"event\":\"" + event + "\"") != std::string::npos;
    return n;
  }

  static sky::sdk::test::TempFolder* folder_;
  std::unique_ptr<skyserver::test::TestServer> server_;
};
sky::sdk::test::TempFolder* LateVerdictTest::folder_ = nullptr;

TEST_F(LateVerdictTest, ATimeTakenAfterVerifyingIsShownOnTheOpenBoard) {
  FinishAs(kBot);
  PlayUntilNothingIsPending();
  const Lines story = StorySinceMark({"leaderboard"});
  const auto at = [&](const std::string& line) { return std::find(story.begin(), story.end(), line) - story.begin(); };
  ASSERT_LT(at("leaderboard upload verifying skyhop-bot 107"), at("leaderboard upload ok skyhop-bot 107"))
      << testing::PrintToString(story);
  ASSERT_GE(story.size(), 3u);
  EXPECT_EQ(Lines(story.end() - 3, story.end()),
            (Lines{"leaderboard upload ok skyhop-bot 107", "leaderboard fetch sent", "leaderboard fetch ok 1"}))
      << "the board is fetched once more when the time is taken";
  EXPECT_EQ(GameEvents("upload accepted"), 1) << "the finish hears the verdict";
  EXPECT_TRUE(Object("endCanvas").activeSelf());
  EXPECT_EQ(Get<sky::Text>("name0").text, kBot) << "the player's row is on the board";
}

TEST_F(LateVerdictTest, ATimeRefusedAfterVerifyingIsDroppedAndTheNameKept) {
  FinishAs("mallory");  // the run typed another name: not this player's
  PlayUntilNothingIsPending();
  EXPECT_GE(Count("leaderboard upload verifying mallory 107"), 1);
  EXPECT_EQ(Count("leaderboard upload failed mallory 107"), 1) << "asked again once it was due, then dropped";
  EXPECT_EQ(GameEvents("upload refused"), 1);
  EXPECT_EQ(DiskString("PlayerName"), "mallory");
  EXPECT_EQ(server_->client.Get(server_->EntriesUrl(kTestPublicKey)).body, "[]");
  EXPECT_EQ(Count("leaderboard fetch sent"), Count("leaderboard fetch ok 0")) << "no fetch for a refused time";
}

}  // namespace
}  // namespace skytest
