// A top entry's ghost through the HTTP back end and the client, against the real service in this
// process: the ghost the server made when it re-ran the bot's uploaded run comes whole and reads
// as the run's pose track, a ghost above the size limit fails, a rank without a ghost is an
// ordinary 404 that leaves no warning, requests the server would refuse are not sent, and only a
// pose track object is taken as a ghost.
#include <gtest/gtest.h>

#include "engine/anim/GhostTrack.h"
#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/scene/Trace.h"
#include "sdk/leaderboard/HttpLeaderboardBackend.h"
#include "sdk/leaderboard/LeaderboardAnswer.h"
#include "sdk/leaderboard/LeaderboardClient.h"
#include "engine/replay/Recording.h"
#include "tests/sdk/BotBestRun.h"
#include "tests/sdk/ChildProcess.h"
#include "tests/sdk/TempFolder.h"
#include "tests/server/TestServer.h"

namespace sky::sdk {
namespace {

const std::string kKey = skyserver::test::Key('c');

TEST(GhostAnswerTest, OnlyAPoseTrackObjectIsTakenAsAGhostAndOnlyWellFormedSamplesAreRaced) {
  const struct {
    const char* name;
    const char* body;
    const char* error;       ///< the answer's refusal; "" = taken
    const char* trackError;  ///< then the ghost runner's refusal of its samples; "" = raced
  } cases[] = {
      {"pose_track", R"({"ghost":1,"samples":[[0,1,2,3,1,0,0,0,0,2,4,0,0,1,0,0,0,0,0]]})", "", ""},
      {"empty_track", R"({"ghost":1,"samples":[]})", "", ""},
      {"not_json", R"({"ghost":1,"samples":[)", "not JSON", ""},
      {"array", R"([1,2,3])", "not a pose track", ""},
      {"no_samples", R"({"ghost":1})", "not a pose track", ""},
      {"format_as_text", R"({"ghost":"1","samples":[]})", "not a pose track", ""},
      {"samples_not_a_list", R"({"ghost":1,"samples":{}})", "not a pose track", ""},
      {"other_format", R"({"ghost":2,"samples":[]})", "", "another format"},
      {"short_sample", R"({"ghost":1,"samples":[[0,1,2]]})", "", "finite numbers"},
      {"gait_out_of_range", R"({"ghost":1,"samples":[[0,1,2,3,1,0,0,0,0,1e300,4,0,0,1,0,0,0,0,0]]})", "", "whole numbers"},
      {"flags_not_whole", R"({"ghost":1,"samples":[[0,1,2,3,1,0,0,0,0,2,4.5,0,0,1,0,0,0,0,0]]})", "", "whole numbers"},
      {"time_goes_back", R"({"ghost":1,"samples":[[1,0,0,0,1,0,0,0,0,0,0,0,0,1,0,0,0,0,0],[0,0,0,0,1,0,0,0,0,0,0,0,0,1,0,0,0,0,0]]})",
       "", "go back"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nlohmann::json answer;
    std::string error;
    EXPECT_EQ(LeaderboardAnswer::ParseGhost(c.body, answer, error), std::string(c.error).empty());
    if (*c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_TRUE(answer.is_null()) << "nothing half-taken";
      // A file of the same bytes beside the saves is refused the same way, never thrown at.
      sky::GhostTrack track;
      EXPECT_FALSE(sky::GhostTrack::Read(c.body, track, error));
      continue;
    }
    sky::GhostTrack track;
    EXPECT_EQ(sky::GhostTrack::FromJson(answer, track, error), std::string(c.trackError).empty()) << error;
    if (*c.trackError) {
      EXPECT_NE(error.find(c.trackError), std::string::npos) << error;
      EXPECT_TRUE(track.empty());
    }
  }
}

TEST(GhostFetchTest, TheServersGhostOfAVerifiedRunComesWholeAndALargerOneThanTheLimitFails) {
  // The bot's best run, as the game keeps it beside its saves.
  test::TempFolder folder;
  std::string out;
  const std::string bestRun = test::RecordBotBestRun(folder, out);
  ASSERT_FALSE(bestRun.empty()) << out;

  skyserver::ServerSettings settings = skyserver::test::TestServer::DefaultSettings();
  std::string error;
  ASSERT_TRUE(settings.router.verification.Add(kKey + "=assets/scenes/course.json", error)) << error;
  settings.verifier.simulator = test::Binary("/apps/skyhop-sim/skyhop-sim");
  skyserver::test::TestServer server(settings);
  HttpLeaderboardBackend backend(server.Url(""), "");
  LeaderboardUpload upload{kKey, "skyhop-bot", 107, {}, std::string(64, 'e')};  // the name the run finished under
  upload.recording = bestRun;
  const LeaderboardUploadResult uploaded = backend.Upload(upload);
  ASSERT_TRUE(uploaded.ok) << uploaded.error;

  const LeaderboardGhostResult ghost = backend.FetchGhost(kKey, 1);
  ASSERT_TRUE(ghost.ok) << ghost.error;
  EXPECT_GT(ghost.bytes, 1u << 20) << "over the transport's 1 MB default: the ghost has its own limit";
  sky::GhostTrack track;
  ASSERT_TRUE(sky::GhostTrack::FromJson(ghost.track, track, error)) << error;
  sky::Recording run;
  ASSERT_TRUE(sky::ReadRecording(bestRun, run, error)) << error;
  ASSERT_FALSE(track.empty());
  EXPECT_EQ(track.back().runTime, *run.header.time) << "the re-run's poses up to the run's finish";
  // The same as the game's own ghost of that run.
  sky::GhostTrack own;
  ASSERT_TRUE(sky::GhostTrack::Read(test::ReadFile(folder / "prefs.best-ghost.json"), own, error)) << error;
  EXPECT_EQ(own.Write(), track.Write());

  backend.maxGhostBytes = ghost.bytes - 1;
  const LeaderboardGhostResult large = backend.FetchGhost(kKey, 1);
  EXPECT_FALSE(large.ok);
  EXPECT_NE(large.error.find("larger than"), std::string::npos) << large.error;
  EXPECT_FALSE(large.warning.empty());
  backend.maxGhostBytes = ghost.bytes;
  EXPECT_TRUE(backend.FetchGhost(kKey, 1).ok) << "exactly the limit is taken";

  const LeaderboardGhostResult second = backend.FetchGhost(kKey, 2);
  EXPECT_FALSE(second.ok);
  EXPECT_NE(second.error.find("HTTP 404"), std::string::npos) << second.error;
  EXPECT_TRUE(second.warning.empty());
}

TEST(GhostFetchTest, AgainstTheServerARankWithoutAGhostIsANotFoundThatLeavesNoWarning) {
  skyserver::test::TestServer server;
  HttpLeaderboardBackend backend(server.Url(""), "");
  ASSERT_TRUE(backend.servesGhosts());
  ASSERT_TRUE(backend.Upload({kKey, "ann", 90, {}, std::string(64, 'e')}).ok);

  const LeaderboardGhostResult none = backend.FetchGhost(kKey, 1);
  EXPECT_FALSE(none.ok);
  EXPECT_NE(none.error.find("HTTP 404"), std::string::npos) << none.error;
  EXPECT_TRUE(none.warning.empty()) << "an entry without a ghost is no fault: " << none.warning;

  // Requests the server would refuse are not sent; they fail with a warning.
  for (const auto& [key, rank] : {std::pair<std::string, int>{kKey, 0}, {"../etc", 1}}) {
    const LeaderboardGhostResult refused = backend.FetchGhost(key, rank);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.warning.empty()) << refused.error;
  }
}

TEST(GhostFetchTest, ThroughTheClientAMissingGhostCallsOnlyTheErrorHandlerAtAFrame) {
  skyserver::test::TestServer server;
  MainThreadQueue queue;
  auto backend = std::make_unique<HttpLeaderboardBackend>(server.Url(""), "");
  backend->completeAtNextFrame = true;
  LeaderboardClient client(std::move(backend), queue);
  std::vector<std::string> trace;
  Trace::SetSink([&](const std::string& kind, const nlohmann::json& f) {
    if (kind == "leaderboard") trace.push_back(f.dump());
  });
  std::vector<std::string> warnings;
  const Log::SinkId sink = Log::AddSink([&](LogLevel level, std::string_view text) {
    if (level == LogLevel::Warning) warnings.emplace_back(text);
  });
  bool got = false;
  std::string error;
  client.GetGhost(kKey, 1, [&](nlohmann::json) { got = true; }, [&](const std::string& why) { error = why; });
  queue.Drain();  // the next frame: the answer is in
  EXPECT_FALSE(got);
  EXPECT_NE(error.find("HTTP 404"), std::string::npos) << error;
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(trace[0]), (nlohmann::json{{"op", "ghost"}, {"status", "sent"}, {"rank", 1}}));
  EXPECT_EQ(nlohmann::json::parse(trace[1])["status"], "failed");
  Trace::SetSink(nullptr);
  Log::RemoveSink(sink);
}

}  // namespace
}  // namespace sky::sdk
