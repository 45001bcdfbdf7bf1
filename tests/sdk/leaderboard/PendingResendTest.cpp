// The client's pending uploads against a scripted server: an upload that failed for the network
// is sent again after growing pauses with the same run until the service has it, one the
// service refuses for good is forgotten, nothing is tried without a network, and what a launch
// left is sent at the next one.
#include <gtest/gtest.h>

#include <atomic>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/prefs/PrefsStore.h"
#include "sdk/leaderboard/HttpLeaderboardBackend.h"
#include "sdk/leaderboard/LeaderboardClient.h"
#include "tests/sdk/ScriptedHttpServer.h"
#include "tests/sdk/TempFolder.h"

namespace sky::sdk {
namespace {

const std::string kKey(64, 'e');
constexpr double kFrame = 0.1;  ///< s of the frame clock per drained frame

/// Answers uploads with the statuses in turn (the last one from then on); a 200 confirms it.
test::ScriptedHttpServer::Handler Statuses(std::vector<int> statuses, std::atomic<size_t>& next) {
  return [statuses, &next](const httplib::Request& request, httplib::Response& response) {
    const size_t i = std::min(next++, statuses.size() - 1);
    response.status = statuses[i];
    const auto body = nlohmann::json::parse(request.body);
    response.set_content(response.status == 200 ? nlohmann::json{{"name", body["name"]}, {"score", body["score"]},
                                                                  {"outcome", "created"}}.dump()
                                                : R"({"error":"no"})",
                         "application/json");
  };
}

/// One launch of the game's leaderboard client on a device's saves, with a frame clock.
struct Launch {
  Launch(const std::string& url, PrefsStore& prefs, std::function<bool()> reachable = {}) {
    auto backend = std::make_unique<HttpLeaderboardBackend>(url, "");
    backend->completeAtNextFrame = true;
    client = std::make_unique<LeaderboardClient>(std::move(backend), queue, std::move(reachable));
    client->SetDeviceSecret(std::string(64, 'd'));
    client->KeepPendingUploads(prefs, [this] { return now; });
  }
  /// Frames of kFrame seconds until `seconds` have passed.
  void Run(double seconds) {
    for (const double end = now + seconds; now < end; now += kFrame) queue.Drain();
  }
  double now = 0.0;
  MainThreadQueue queue;
  std::unique_ptr<LeaderboardClient> client;
};

class PendingResendTest : public ::testing::Test {
 protected:
  PendingResendTest() { Log::SetStderr(false); }
  ~PendingResendTest() override { Log::SetStderr(true); }

  /// The "run" of every upload the server saw.
  static std::vector<std::string> Runs(const test::ScriptedHttpServer& server) {
    std::vector<std::string> runs;
    for (const auto& seen : server.requests()) runs.push_back(nlohmann::json::parse(seen.body).value("run", ""));
    return runs;
  }

  test::TempFolder folder_;
  PrefsStore prefs_{folder_ / "prefs.json"};
};

TEST_F(PendingResendTest, ANetworkFailureIsSentAgainAfterGrowingPausesWithTheSameRunUntilTaken) {
  std::atomic<size_t> answered{0};
  test::ScriptedHttpServer server(Statuses({503, 503, 200}, answered));
  Launch game(server.Url(), prefs_);
  const std::string run = game.client->AddPendingUpload(kKey, "ann", 125);
  prefs_.Flush();
  std::vector<bool> answers;
  game.client->UploadNewEntry(kKey, "ann", 125, nullptr, [&](const std::string&) { answers.push_back(false); }, nullptr, run);

  game.Run(1.0);
  EXPECT_EQ(answered, 1u) << "the game's own try, then a pause of 2 s";
  EXPECT_EQ(answers, std::vector<bool>{false}) << "the game hears of its own try only";
  game.Run(1.5);
  EXPECT_EQ(answered, 2u) << "2 s after the failure";
  game.Run(3.5);
  EXPECT_EQ(answered, 2u) << "the pause has doubled";
  game.Run(1.0);
  EXPECT_EQ(answered, 3u);
  EXPECT_EQ(Runs(server), (std::vector<std::string>{run, run, run}));
  EXPECT_TRUE(game.client->pendingUploads()->empty());
  game.Run(20.0);
  EXPECT_EQ(answered, 3u) << "taken: never sent again";
  EXPECT_TRUE(PendingUploads(prefs_).empty());
  EXPECT_FALSE(prefs_.dirty()) << "forgotten durably";
}

TEST_F(PendingResendTest, AnUploadTheServiceRefusesForWhatItIsIsForgottenAtOnce) {
  for (const int status : {400, 409}) {
    std::atomic<size_t> answered{0};
    test::ScriptedHttpServer server(Statuses({status}, answered));
    Launch game(server.Url(), prefs_);
    game.client->UploadNewEntry(kKey, "ann", 125, nullptr, nullptr, nullptr, game.client->AddPendingUpload(kKey, "ann", 125));
    game.Run(30.0);
    EXPECT_EQ(answered, 1u) << status;
    EXPECT_TRUE(game.client->pendingUploads()->empty()) << status;
  }
}

TEST_F(PendingResendTest, AResendRefusedForItsNameIsForgottenAndTellsTheGameWhy) {
  struct Case {
    const char* what;
    int status;
    const char* body;
    bool nameRefused;
  };
  const Case cases[] = {{"taken", 409, R"({"error":"name is taken"})", true},
                        {"refused name", 400, R"({"error":"name must not end with a space","field":"name"})", true},
                        {"refused score", 400, R"({"error":"score must be an integer","field":"score"})", false}};
  for (const Case& c : cases) {
    test::ScriptedHttpServer server([&c](const httplib::Request&, httplib::Response& response) {
      response.status = c.status;
      response.set_content(c.body, "application/json");
    });
    {
      // Left by a launch without a network.
      bool reachable = false;
      Launch offline(server.Url(), prefs_, [&reachable] { return reachable; });
      offline.client->AddPendingUpload(kKey, "ann", 125);
      prefs_.Flush();
    }
    Launch next(server.Url(), prefs_);
    std::vector<std::string> refusals;
    next.client->OnPendingNameRefused([&](const PendingUpload& upload, const NameRefusal& refusal) {
      refusals.push_back(upload.username + " " + std::to_string(upload.score) + " " +
                         (refusal.takenByAnotherDevice ? "taken" : refusal.reason));
    });
    next.Run(30.0);
    EXPECT_EQ(server.requests().size(), 1u) << c.what << ": not sent again";
    EXPECT_TRUE(next.client->pendingUploads()->empty()) << c.what;
    const std::vector<std::string> expected =
        !c.nameRefused ? std::vector<std::string>{}
        : c.status == 409 ? std::vector<std::string>{"ann 125 taken"}
                          : std::vector<std::string>{"ann 125 name must not end with a space"};
    EXPECT_EQ(refusals, expected) << c.what;
  }
}

TEST_F(PendingResendTest, WithoutANetworkNothingIsTriedAndWhatALaunchLeftGoesOutAtTheNext) {
  std::atomic<size_t> answered{0};
  test::ScriptedHttpServer server(Statuses({200}, answered));
  {
    bool reachable = false;
    Launch offline(server.Url(), prefs_, [&reachable] { return reachable; });
    offline.client->UploadNewEntry(kKey, "ann", 125, nullptr, nullptr, nullptr, offline.client->AddPendingUpload(kKey, "ann", 125));
    prefs_.Flush();
    offline.Run(60.0);
    EXPECT_EQ(answered, 0u);
    ASSERT_EQ(offline.client->pendingUploads()->uploads().size(), 1u);

    // The network comes back while the game runs: the pause is long over, so it goes at once.
    reachable = true;
    offline.Run(0.3);
    EXPECT_EQ(answered, 1u);
    EXPECT_TRUE(offline.client->pendingUploads()->empty());
  }

  // A launch that ends before the service has the upload leaves it for the next launch.
  std::string run;
  {
    bool reachable = false;
    Launch first(server.Url(), prefs_, [&reachable] { return reachable; });
    run = first.client->AddPendingUpload(kKey, "bob", 99);
    prefs_.Flush();
    first.client->UploadNewEntry(kKey, "bob", 99, nullptr, nullptr, nullptr, run);
    first.Run(1.0);
  }
  Launch next(server.Url(), prefs_);
  next.Run(0.3);
  EXPECT_EQ(answered, 2u);
  EXPECT_EQ(Runs(server).back(), run);
  EXPECT_TRUE(next.client->pendingUploads()->empty());
}

}  // namespace
}  // namespace sky::sdk
