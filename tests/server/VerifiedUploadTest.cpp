// Verified boards through the real server, with real skyhop-sim children re-running what is
// uploaded: the bot's best run is taken and its recording and ghost are handed out by rank;
// forged and damaged recordings are refused with their reason and never stored; a board that
// does not verify takes plain scores as before; a full verifier answers 503. An upload that
// names its run is answered 202 when its verdict is late, and its repeats get the verdict.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/anim/GhostTrack.h"
#include "engine/replay/Recording.h"
#include "engine/scene/SceneLoader.h"
#include "tests/sdk/BotBestRun.h"
#include "tests/sdk/ChildProcess.h"
#include "tests/sdk/TempFolder.h"
#include "tests/server/PostgresCluster.h"
#include "tests/server/TestServer.h"

namespace skyserver::test {
namespace {

using nlohmann::json;
using sky::sdk::test::Binary;
using sky::sdk::test::Child;
using sky::sdk::test::ReadFile;

const std::string kCourse = "assets/scenes/course.json";
const std::string kVerified = Key('c');
const std::string kPlain = Key('d');
constexpr int kBotScore = 107;  // the bot's run: 107.x s
const std::string kBot = "skyhop-bot";  // the name its run uploads under

std::string SceneHashOf(const std::string& scene) {
  std::string text, error;
  sky::ReadFileCapped(scene, 64u << 20, text, error);
  return sky::SceneFileHash(text);
}

/// A run of `scene` that stands still for `frames` frames.
std::string Idle(const std::string& scene, long long frames) {
  sky::Recording r;
  r.header.build = std::string(sky::SimulationBuildId());
  r.header.sceneHash = SceneHashOf(scene);
  r.header.prefs = {{"version", 1}, {"entries", json::object()}};
  r.frames = frames;
  return sky::WriteRecording(r);
}

class VerifiedBoard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new sky::sdk::test::TempFolder;
    std::string out;
    bestRun_ = new std::string(sky::sdk::test::RecordBotBestRun(*folder_, out));
    ASSERT_FALSE(bestRun_->empty()) << out;
  }
  static void TearDownTestSuite() {
    delete bestRun_;
    delete folder_;
  }

  static ServerSettings Settings(int workers = 2, int maxWaiting = 256) {
    ServerSettings settings = TestServer::DefaultSettings();
    std::string error;
    settings.router.verification.Add(kVerified + "=" + kCourse, error);
    settings.verifier.simulator = Binary("/apps/skyhop-sim/skyhop-sim");
    settings.verifier.workers = workers;
    settings.verifier.maxWaiting = maxWaiting;
    settings.verifier.cpuSecondsPerRun = 2;
    return settings;
  }

  /// `device` names the uploading device (and is the name when none is given).
  static sky::sdk::HttpResult Upload(const TestServer& server, const std::string& key, const std::string& device, long long score,
                                     const std::string* recording, const std::string& name = "") {
    json body = {{"name", name.empty() ? device : name}, {"score", score}, {"device", "device-of-" + device + "-0123456789"}};
    if (recording) body["recording"] = *recording;
    return server.client.PostJson(server.EntriesUrl(key), body.dump());
  }

  static std::string Part(const TestServer& server, const std::string& key, int rank, const std::string& part) {
    return server.Url("/v1/leaderboards/" + key + "/entries/" + std::to_string(rank) + "/" + part);
  }

  static sky::sdk::test::TempFolder* folder_;
  static std::string* bestRun_;
};
sky::sdk::test::TempFolder* VerifiedBoard::folder_ = nullptr;
std::string* VerifiedBoard::bestRun_ = nullptr;

TEST_F(VerifiedBoard, AnHonestRunIsTakenWithItsRecordingAndGhost) {
  TestServer server(Settings());
  const auto answer = Upload(server, kVerified, "honest", kBotScore, bestRun_, kBot);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(json::parse(answer.body)["outcome"], "created");

  const auto board = server.client.Get(server.EntriesUrl(kVerified));
  ASSERT_EQ(board.status, 200);
  EXPECT_EQ(json::parse(board.body)[0]["name"], kBot);
  const std::string* boardTag = board.FindHeader("ETag");
  ASSERT_NE(boardTag, nullptr);

  const auto recording = server.client.Get(Part(server, kVerified, 1, "recording"));
  ASSERT_EQ(recording.status, 200) << recording.body;
  EXPECT_EQ(recording.body, *bestRun_) << "the recording comes back byte for byte";
  ASSERT_NE(recording.FindHeader("ETag"), nullptr);
  EXPECT_EQ(*recording.FindHeader("ETag"), *boardTag) << "a run changes only with its board";
  EXPECT_EQ(server.client.Get(Part(server, kVerified, 1, "recording"), {{"If-None-Match", *boardTag}}).status, 304);

  // The ghost is the re-run's pose track in the game's own file form, ending at the run's time
  // (about 1.5 MB for the bot's run).
  sky::sdk::HttpTransport large = server.client;
  large.maxResponseBytes = 8u << 20;
  const auto ghost = large.Get(Part(server, kVerified, 1, "ghost"));
  ASSERT_EQ(ghost.status, 200) << ghost.body;
  sky::GhostTrack track;
  std::string error;
  ASSERT_TRUE(sky::GhostTrack::Read(ghost.body, track, error)) << error;
  sky::Recording run;
  ASSERT_TRUE(sky::ReadRecording(*bestRun_, run, error)) << error;
  ASSERT_FALSE(track.empty());
  EXPECT_EQ(track.back().runTime, *run.header.time);
  EXPECT_GT(track.size(), 5000u) << "a sample a frame while the clock ran";
  // Sent gzipped to a client that takes it: the same track, in about a fifth of the bytes.
  const auto zipped = large.Get(Part(server, kVerified, 1, "ghost"), {{"Accept-Encoding", "gzip"}});
  ASSERT_EQ(zipped.status, 200);
  ASSERT_NE(zipped.FindHeader("Content-Encoding"), nullptr);
  EXPECT_EQ(*zipped.FindHeader("Content-Encoding"), "gzip");
  EXPECT_EQ(zipped.body, ghost.body) << "the client unpacks it";

  const auto missing = server.client.Get(Part(server, kVerified, 2, "ghost"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(json::parse(missing.body)["error"], "the board has no entry at rank 2");
  EXPECT_EQ(server.client.Get(Part(server, kVerified, 0, "recording")).status, 400);
}

TEST_F(VerifiedBoard, ForgedOrDamagedRecordingsAreRefusedWithTheirReason) {
  TestServer server(Settings());
  std::string movedText;
  {
    // The first input event (sprint held from frame 1) one frame later, with a fresh check.
    sky::Recording r;
    std::string error;
    ASSERT_TRUE(sky::ReadRecording(*bestRun_, r, error)) << error;
    ASSERT_EQ(r.events[0]["frame"], 1);
    r.events[0]["frame"] = 2;
    std::stable_sort(r.events.begin(), r.events.end(),
                     [](const json& a, const json& b) { return a["frame"].get<long long>() < b["frame"].get<long long>(); });
    movedText = sky::WriteRecording(r);
  }
  std::string flipped = *bestRun_;
  flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == '1' ? '2' : '1';
  const std::string otherScene = Idle("assets/scenes/sample.json", 60);
  std::string otherBuild = Idle(kCourse, 60);
  {
    sky::Recording r;
    std::string error;
    ASSERT_TRUE(sky::ReadRecording(otherBuild, r, error)) << error;
    r.header.build = "skyhop-sim-0";
    otherBuild = sky::WriteRecording(r);
  }
  const std::string truncated = bestRun_->substr(0, bestRun_->size() / 3);
  const std::string idle = Idle(kCourse, 600);
  const struct {
    const char* name;
    int score;
    const std::string* recording;
    const char* code;
    const char* message;
    const char* player = nullptr;  ///< the name uploaded; the bot's when null
  } cases[] = {
      {"no_recording", kBotScore, nullptr, "no_recording", "no recording: "},
      {"score_one_lower", kBotScore - 1, bestRun_, "different_time",
       "different time: the re-run finishes with 107 s, the upload says 106 s"},
      {"score_one_higher", kBotScore + 1, bestRun_, "different_time",
       "different time: the re-run finishes with 107 s, the upload says 108 s"},
      // The bot's run is tight: a sprint one frame late misses a jump and never reaches the end.
      {"event_moved_one_frame", kBotScore, &movedText, "does_not_finish",
       "does not finish: the re-run ends without a time for the board"},
      {"another_scene", kBotScore, &otherScene, "unknown_scene", "unknown scene: the recording is of another scene"},
      {"another_build", kBotScore, &otherBuild, "unknown_build", "unknown build: the recording is of build \"skyhop-sim-0\""},
      {"truncated", kBotScore, &truncated, "damaged_recording", "damaged recording: at /: not JSON"},
      {"one_byte_changed", kBotScore, &flipped, "damaged_recording", "damaged recording: "},
      {"never_finishes", kBotScore, &idle, "does_not_finish", "does not finish: "},
      // Someone else's run, downloaded from the board: it uploads as its own player.
      {"another_players_run", kBotScore, bestRun_, "different_player",
       "different player: the re-run uploads as \"skyhop-bot\", the upload is from \"mallory\"", "mallory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = Upload(server, kVerified, c.name, c.score, c.recording, c.player ? c.player : kBot.c_str());
    ASSERT_EQ(answer.status, 422) << answer.body;
    const json body = json::parse(answer.body);
    EXPECT_EQ(body["reason"], c.code);
    EXPECT_EQ(body["error"].get<std::string>().rfind(c.message, 0), 0u) << body["error"];
  }
  const auto board = server.client.Get(server.EntriesUrl(kVerified));
  EXPECT_EQ(board.status, 200) << "the server is still serving";
  EXPECT_EQ(server.client.Get(server.EntriesUrl(kVerified)).body, "[]") << "nothing forged was stored";
}

TEST_F(VerifiedBoard, ABoardThatDoesNotVerifyTakesPlainScoresAndKeepsARecordingGiven) {
  TestServer server(Settings());
  ASSERT_EQ(Upload(server, kPlain, "plain", 50, nullptr).status, 200);
  ASSERT_EQ(Upload(server, kPlain, "recorded", 60, bestRun_).status, 200);
  const auto none = server.client.Get(Part(server, kPlain, 1, "recording"));
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(json::parse(none.body)["error"], "the entry at rank 1 was uploaded without a recording");
  const auto kept = server.client.Get(Part(server, kPlain, 2, "recording"));
  EXPECT_EQ(kept.status, 200);
  EXPECT_EQ(kept.body, *bestRun_);
  const auto ghost = server.client.Get(Part(server, kPlain, 2, "ghost"));
  EXPECT_EQ(ghost.status, 404);
  EXPECT_EQ(json::parse(ghost.body)["error"], "this board does not re-run its uploads, so its entries have no ghost");

  // A better plain score replaces the entry and drops the run that no longer made it.
  ASSERT_EQ(Upload(server, kPlain, "recorded", 40, nullptr).status, 200);
  EXPECT_EQ(server.client.Get(Part(server, kPlain, 1, "recording")).status, 404);
}

TEST_F(VerifiedBoard, NameAndSlowerTimeAreRefusedBeforeAnyReRun) {
  TestServer server(Settings());
  ASSERT_EQ(Upload(server, kVerified, "first", kBotScore, bestRun_, kBot).status, 200);
  // Another device under the same name: 409, without re-running (an idle recording would say
  // "does not finish" if it were re-run).
  const std::string idle = Idle(kCourse, 600);
  json taken = {{"name", kBot}, {"score", 100}, {"device", "another-device-0123456789"}, {"recording", idle}};
  EXPECT_EQ(server.client.PostJson(server.EntriesUrl(kVerified), taken.dump()).status, 409);
  // The same device with a slower time keeps its entry, as on any board.
  const auto slower = Upload(server, kVerified, "first", kBotScore + 5, &idle, kBot);
  ASSERT_EQ(slower.status, 200) << slower.body;
  EXPECT_EQ(json::parse(slower.body)["outcome"], "kept");
}

TEST_F(VerifiedBoard, AFullVerifierAnswers503WithRetryAfter) {
  TestServer server(Settings(/*workers=*/1, /*maxWaiting=*/0));
  // One re-run that holds the only worker until its CPU limit. On a loaded machine 2 s of CPU
  // may take longer than the client's usual 10 s wait, so the client waits past the wall limit.
  server.client.readTimeoutMs = 30000;
  const std::string forever = Idle(kCourse, sky::kMaxRecordingFrames);
  auto longRun = std::async(std::launch::async, [&] { return Upload(server, kVerified, "slowpoke", kBotScore, &forever); });
  bool sawBusy = false;
  for (int attempt = 0; attempt < 400 && !sawBusy; ++attempt) {
    if (longRun.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) break;
    const auto answer = Upload(server, kVerified, "eager", kBotScore, bestRun_);
    if (answer.status == 503) {
      sawBusy = true;
      ASSERT_NE(answer.FindHeader("Retry-After"), nullptr);
      EXPECT_NE(json::parse(answer.body)["error"].get<std::string>().find("busy"), std::string::npos);
    }
  }
  const auto slow = longRun.get();
  EXPECT_TRUE(sawBusy) << "no upload found the verifier busy";
  EXPECT_EQ(slow.status, 422);
  // Either limit may stop it first, whichever the machine's load reaches first.
  EXPECT_NE(slow.body.find("does not finish: the re-run took"), std::string::npos) << slow.body;
}


/// A board whose re-runs are late: its simulator is a script that notes each start in a file,
/// sleeps, then runs the real one. Uploads naming their run are answered 202 long before.
class LateVerdicts : public VerifiedBoard {
 protected:
  static constexpr int kSleepSeconds = 2;

  void SetUp() override {
    starts_ = scratch_ / "starts";
    script_ = scratch_ / "slow-sim.sh";
    std::ofstream(script_) << "#!/bin/sh\necho start >> '" << starts_ << "'\nsleep " << kSleepSeconds << "\nexec '"
                           << Binary("/apps/skyhop-sim/skyhop-sim") << "' \"$@\"\n";
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
  }

  ServerSettings SlowSettings(const std::string& database = "") const {
    ServerSettings settings = Settings();
    settings.verifier.simulator = script_;
    settings.router.verifyWaitMs = 100;
    if (!database.empty()) settings.database.path = database;
    return settings;
  }

  /// Re-runs started so far, on every server of the test.
  int Starts() const {
    std::ifstream in(starts_);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }

  static sky::sdk::HttpResult UploadRun(const TestServer& server, long long score, const std::string& run) {
    json body = {{"name", kBot}, {"score", score}, {"device", "device-of-late-0123456789"}, {"run", run}, {"recording", *bestRun_}};
    return server.client.PostJson(server.EntriesUrl(kVerified), body.dump());
  }

  /// Sends the upload again until it is no longer 202; every 202 on the way is checked.
  static sky::sdk::HttpResult AskUntilDecided(const TestServer& server, long long score, const std::string& run) {
    for (int attempt = 0; attempt < 120; ++attempt) {
      const auto answer = UploadRun(server, score, run);
      if (answer.status != 202) return answer;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));  // within the device's rate limit
    }
    ADD_FAILURE() << "still verifying after 30 s";
    return {};
  }

  sky::sdk::test::TempFolder scratch_;
  std::string starts_, script_;
};

TEST_F(LateVerdicts, ARepeatGetsTheVerdictOfTheOneReRun) {
  const struct {
    const char* name;
    int score;
    int status;
    const char* reason;  ///< of a refusal
  } cases[] = {
      {"honest", kBotScore, 200, nullptr},
      {"score_one_lower", kBotScore - 1, 422, "different_time"},
  };
  TestServer server(SlowSettings());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string run = std::string("0123abcd-") + (c.status == 200 ? "1" : "2");
    const int startsBefore = Starts();
    const auto first = UploadRun(server, c.score, run);
    ASSERT_EQ(first.status, 202) << first.body;
    const json verifying = json::parse(first.body);
    EXPECT_EQ(verifying["status"], "verifying");
    EXPECT_EQ(verifying["run"], run);
    EXPECT_EQ(verifying["score"], c.score);
    ASSERT_NE(first.FindHeader("Retry-After"), nullptr);
    EXPECT_GE(std::stoi(*first.FindHeader("Retry-After")), 1);

    const auto final = AskUntilDecided(server, c.score, run);
    ASSERT_EQ(final.status, c.status) << final.body;
    if (c.reason) {
      EXPECT_EQ(json::parse(final.body)["reason"], c.reason);
    } else {
      EXPECT_EQ(json::parse(final.body)["outcome"], "created");
    }
    EXPECT_EQ(UploadRun(server, c.score, run).body, final.body) << "a later repeat gets the same answer";
    EXPECT_EQ(Starts() - startsBefore, 1) << "the repeats while it was in flight started no re-run";
  }
  const json board = json::parse(server.client.Get(server.EntriesUrl(kVerified)).body);
  ASSERT_EQ(board.size(), 1u) << board;
  EXPECT_EQ(board[0]["score"], kBotScore);
}

TEST_F(LateVerdicts, AnUploadWithoutARunWaitsForItsVerdict) {
  TestServer server(SlowSettings());
  const auto answer = Upload(server, kVerified, "late", kBotScore, bestRun_, kBot);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(json::parse(answer.body)["outcome"], "created");
}

TEST_F(LateVerdicts, ARepeatOnAnotherServerIsStoredOnce) {
  // Two servers on one database, as behind a load balancer: the repeat lands on the one that
  // knows nothing of the run and re-runs it there. The same with SQLite and with PostgreSQL.
  PostgresCluster cluster;
  const struct {
    const char* name;
    std::string database;
    std::string skipped;
    const char* run;
  } cases[] = {{"sqlite", scratch_ / "shared.db", "", "0123abcd-3"},
               {"postgres", cluster.url(), cluster.skipReason(), "0123abcd-4"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.skipped.empty()) {
      std::cout << c.name << " skipped: " << c.skipped << std::endl;
      continue;
    }
    TestServer first(SlowSettings(c.database));
    TestServer second(SlowSettings(c.database));
    const std::string run = c.run;
    ASSERT_EQ(UploadRun(first, kBotScore, run).status, 202);
    const auto there = AskUntilDecided(second, kBotScore, run);
    ASSERT_EQ(there.status, 200) << there.body;
    EXPECT_EQ(json::parse(there.body)["outcome"], "created");
    const auto here = AskUntilDecided(first, kBotScore, run);
    EXPECT_EQ(here.body, there.body);
    EXPECT_EQ(json::parse(second.client.Get(second.EntriesUrl(kVerified)).body).size(), 1u);
  }
}

}  // namespace
}  // namespace skyserver::test
