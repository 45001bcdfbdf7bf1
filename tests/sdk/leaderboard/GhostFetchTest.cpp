// A top entry's ghost through the HTTP back end and the client, against the real service in this
// process: a rank without a ghost is an ordinary 404 that leaves no warning, requests the server
// would refuse are not sent, and only a pose track object is taken as a ghost.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/scene/Trace.h"
#include "sdk/leaderboard/HttpLeaderboardBackend.h"
#include "sdk/leaderboard/LeaderboardAnswer.h"
#include "sdk/leaderboard/LeaderboardClient.h"
#include "tests/server/TestServer.h"

namespace sky::sdk {
namespace {

const std::string kKey = skyserver::test::Key('c');

TEST(GhostAnswerTest, OnlyAPoseTrackObjectIsTakenAsAGhost) {
  const struct {
    const char* name;
    const char* body;
    const char* error;  ///< "" = taken
  } cases[] = {
      {"pose_track", R"({"ghost":1,"samples":[[0,1,2,3,1,0,0,0,0,0,4,0,0,1,0,0,0,0,0]]})", ""},
      {"empty_track", R"({"ghost":1,"samples":[]})", ""},
      {"not_json", R"({"ghost":1,"samples":[)", "not JSON"},
      {"array", R"([1,2,3])", "not a pose track"},
      {"no_samples", R"({"ghost":1})", "not a pose track"},
      {"format_as_text", R"({"ghost":"1","samples":[]})", "not a pose track"},
      {"samples_not_a_list", R"({"ghost":1,"samples":{}})", "not a pose track"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nlohmann::json track;
    std::string error;
    EXPECT_EQ(LeaderboardAnswer::ParseGhost(c.body, track, error), std::string(c.error).empty());
    if (*c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_TRUE(track.is_null()) << "nothing half-taken";
    } else {
      EXPECT_EQ(track["ghost"], 1);
    }
  }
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
