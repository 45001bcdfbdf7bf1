// The server's verification of uploaded runs, on the real simulator: the bot's best run is
// accepted with its score and refused with another; a recording of another scene, a damaged one
// and one that runs past the CPU-time limit are refused with the reason; a full pool says busy.
#include <gtest/gtest.h>

#include <thread>

#include "engine/replay/Recording.h"
#include "engine/scene/SceneLoader.h"
#include "server/ReplayVerifier.h"
#include "tests/sdk/BotBestRun.h"
#include "tests/sdk/ChildProcess.h"
#include "tests/sdk/TempFolder.h"

namespace skytest {
namespace {

using skyserver::Verdict;
using sky::sdk::test::Binary;
using sky::sdk::test::Child;
using sky::sdk::test::ReadFile;
using sky::sdk::test::TempFolder;

const std::string kScene = "assets/scenes/course.json";

// The bot's run is recorded once for the suite and shared read-only, while scratch_ belongs to the
// fixture object, so each test gives its verifier a folder of its own.
class Verification : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    std::string out;
    bestRun_ = new std::string(sky::sdk::test::RecordBotBestRun(*folder_, out));
    // An empty recording means the set-up failed; the text collected in out is then the only
    // account of why.
    ASSERT_FALSE(bestRun_->empty()) << out;
  }
  static void TearDownTestSuite() {
    delete bestRun_;
    delete folder_;
  }
  skyserver::VerifierSettings Settings() const {
    skyserver::VerifierSettings s;
    s.simulator = Binary("/apps/skyhop-sim/skyhop-sim");
    s.scratchFolder = scratch_ / "";
    s.niceness = 0;  // beside the other tests, a lower priority would only measure their load
    return s;
  }
  /// A recording of the course that stands still for `frames` frames.
  static std::string Idle(long long frames) {
    std::string text, error;
    // The cap is 64 MiB (64 << 20 = 67,108,864 bytes). The hash is taken from the file's text, so
    // the header names the very scene the tests ask to verify.
    sky::ReadFileCapped(kScene, 64u << 20, text, error);
    sky::Recording r;
    r.header.build = std::string(sky::SimulationBuildId());
    r.header.sceneHash = sky::SceneFileHash(text);
    r.header.prefs = {{"version", 1}, {"entries", nlohmann::json::object()}};
    // No input events are added: build and scene match, which leaves the run itself as the ground
    // for refusal.
    r.frames = frames;
    return sky::WriteRecording(r);
  }

  static TempFolder* folder_;
  static std::string* bestRun_;
  TempFolder scratch_;
};
TempFolder* Verification::folder_ = nullptr;
std::string* Verification::bestRun_ = nullptr;

TEST_F(Verification, AcceptsExactlyTheScoreTheRunFinishesWith) {
  skyserver::ReplayVerifier verifier(Settings());
  EXPECT_EQ(verifier.Verify(kScene, *bestRun_, 107).outcome, Verdict::Outcome::Accepted);
  // The recording is genuine and only the claim changes: 100 would be a better time than the 107
  // the re-run reaches, so the claim has to be compared with the re-run.
  const Verdict forged = verifier.Verify(kScene, *bestRun_, 100);
  EXPECT_EQ(forged.outcome, Verdict::Outcome::Refused);
  EXPECT_EQ(forged.refusal, skyserver::Refusal::DifferentTime);
  EXPECT_EQ(forged.reason, "different time: the re-run finishes with 107 s, the upload says 100 s");
}

TEST_F(Verification, RefusesWithTheReason) {
  skyserver::VerifierSettings settings = Settings();
  // The last case's expected reason quotes this limit ("more than 1 s"), so the two change
  // together.
  settings.cpuSecondsPerRun = 1;
  skyserver::ReplayVerifier verifier(settings);
  // Each row spoils one thing. Cutting the last 10 bytes leaves JSON that no longer parses; 600
  // idle frames end without a finish; the longest allowed idle recording uses up its CPU second
  // first.
  const struct {
    const char* name;
    std::string scene, recording;
    const char* reason;
  } cases[] = {
      {"another_scene", "assets/scenes/sample.json", *bestRun_, "unknown scene: the recording is of another scene"},
      {"truncated", kScene, bestRun_->substr(0, bestRun_->size() - 10), "damaged recording: at /: not JSON"},
      {"none", kScene, "", "no recording: "},
      {"never_finishes", kScene, Idle(600), "does not finish"},
      {"runs_past_the_cpu_limit", kScene, Idle(sky::kMaxRecordingFrames), "more than 1 s of CPU time"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Verdict v = verifier.Verify(c.scene, c.recording, 107);
    EXPECT_EQ(v.outcome, Verdict::Outcome::Refused);
    // The expected text may stand anywhere in the reason, so a row can give just the part that
    // matters.
    EXPECT_NE(v.reason.find(c.reason), std::string::npos) << v.reason;
  }
}

TEST_F(Verification, AFullPoolSaysBusy) {
  skyserver::VerifierSettings settings = Settings();
  settings.workers = 1;
  // With one worker and no waiting places, a second run has nowhere to go while the first is in
  // progress.
  settings.maxWaiting = 0;
  // This also bounds the test, since the join below waits until the long run is stopped.
  settings.cpuSecondsPerRun = 2;
  skyserver::ReplayVerifier verifier(settings);
  std::thread long_run([&] { verifier.Verify(kScene, Idle(sky::kMaxRecordingFrames), 107); });
  while (verifier.running() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Sent only once running() is above zero; any earlier, this upload could get the worker itself
  // and be judged instead of turned away.
  const Verdict busy = verifier.Verify(kScene, *bestRun_, 107);
  long_run.join();
  // Unavailable, not Refused: the same recording and score are accepted when a worker is free.
  EXPECT_EQ(busy.outcome, Verdict::Outcome::Unavailable);
  EXPECT_NE(busy.reason.find("busy"), std::string::npos);
}

TEST(VerificationPolicy, ListsTheBoardsThatVerify) {
  skyserver::VerificationPolicy policy;
  std::string error;
  ASSERT_TRUE(policy.Add("abc=assets/scenes/course.json", error)) << error;
  EXPECT_FALSE(policy.Add("no-scene=", error));
  // A null scene means the board does not verify, and the next line dereferences the pointer, so
  // this check has to end the test.
  ASSERT_NE(policy.SceneOf("abc"), nullptr);
  EXPECT_EQ(*policy.SceneOf("abc"), "assets/scenes/course.json");
  EXPECT_EQ(policy.SceneOf("other"), nullptr);
}

}  // namespace
}  // namespace skytest
