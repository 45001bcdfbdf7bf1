/*
 * Drives the analytics client through events logged by hand: an event joins a queue, is offered in
 * batches to the attached sinks, and leaves once all of them have taken it. A queue given a path
 * also lives in a file, which lets a second client resume what the first left behind. The tests
 * cover refusing sinks, a damaged file, the size cap, the output of two built-in sinks, the
 * process-wide installed client, and the dependency check whose continuation waits for a
 * main-thread drain. The fixture supplies a fresh folder and an in-memory log in which warnings
 * are counted.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/scene/Trace.h"
#include "sdk/analytics/Analytics.h"
#include "sdk/analytics/JsonLinesAnalyticsSink.h"
#include "sdk/analytics/TraceAnalyticsSink.h"
#include "tests/sdk/TempFolder.h"

namespace sky::sdk {
namespace {

using test::ReadFile;
using test::TempFolder;

/// Takes batches while `accepting`, remembering each event it took.
class RecordingSink : public AnalyticsSink {
 public:
  // The client owns the sink, so the test reads results and flips acceptance through these
  // references. Both variables must be declared before the client, to be destroyed after it.
  explicit RecordingSink(std::vector<AnalyticsEvent>& taken, bool& accepting) : taken_(taken), accepting_(accepting) {}
  std::string name() const override { return "recording"; }
  bool Deliver(const std::vector<AnalyticsEvent>& batch) override {
    // Refuses before recording anything, so a batch offered again does not show up twice in
    // `taken_`.
    if (!accepting_) return false;
    taken_.insert(taken_.end(), batch.begin(), batch.end());
    return true;
  }

 private:
  std::vector<AnalyticsEvent>& taken_;
  bool& accepting_;
};

AnalyticsEvent Level(std::int64_t level) { return {Analytics::kEventLevelUp, {{Analytics::kParameterLevel, level}}}; }

class AnalyticsTest : public ::testing::Test {
 protected:
  // Stderr output is a process-wide switch, so the destructor has to turn it back on for other
  // tests.
  AnalyticsTest() { Log::SetStderr(false); }
  ~AnalyticsTest() override { Log::SetStderr(true); }
  TempFolder folder_;
  MemoryLog log_;
};

TEST_F(AnalyticsTest, EventsNoSinkHasTakenSurviveARestartAndAreDeliveredThen) {
  const std::string queue = folder_ / "analytics-queue.jsonl";
  {
    AnalyticsClient first(queue);
    first.LogEvent(Level(3));
    first.LogEvent({"skipped_level_data", {{"new_level", -1}}});
  }  // the app stops before any sink took them
  std::vector<AnalyticsEvent> taken;
  bool accepting = true;
  AnalyticsClient second(queue);
  EXPECT_EQ(second.pendingCount(), 2u);
  // Nothing is logged or pumped after this line, so adding a sink must by itself deliver what was
  // reloaded from the file.
  second.AddSink(std::make_unique<RecordingSink>(taken, accepting));
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0], Level(3));
  EXPECT_EQ(taken[1], (AnalyticsEvent{"skipped_level_data", {{"new_level", -1}}}));
  EXPECT_EQ(second.pendingCount(), 0u);
  EXPECT_EQ(ReadFile(queue), "") << "delivered events leave the file";
}

TEST_F(AnalyticsTest, ASinkThatCannotTakeABatchGetsItAgainAndTheOthersGetEachEventOnce) {
  std::vector<AnalyticsEvent> flakyTaken, steadyTaken;
  bool flakyUp = false, steadyUp = true;
  AnalyticsClient client(folder_ / "q.jsonl");
  client.AddSink(std::make_unique<RecordingSink>(flakyTaken, flakyUp));
  client.AddSink(std::make_unique<RecordingSink>(steadyTaken, steadyUp));
  client.LogEvent(Level(1));
  client.LogEvent(Level(2));
  EXPECT_TRUE(flakyTaken.empty());
  EXPECT_EQ(steadyTaken.size(), 2u);
  EXPECT_EQ(client.pendingCount(), 2u) << "kept until every sink has them";

  // Raising the flag delivers nothing by itself; the next LogEvent brings the retry. The flaky
  // sink then gets 1, 2 and 3, while the steady one, already holding 1 and 2, must get just 3.
  flakyUp = true;
  client.LogEvent(Level(3));
  EXPECT_EQ(flakyTaken, (std::vector<AnalyticsEvent>{Level(1), Level(2), Level(3)}));
  EXPECT_EQ(steadyTaken, (std::vector<AnalyticsEvent>{Level(1), Level(2), Level(3)}));
  EXPECT_EQ(client.pendingCount(), 0u);
}

TEST_F(AnalyticsTest, ALineCutShortByACrashIsSkippedAndTheRestKept) {
  const std::string queue = folder_ / "q.jsonl";
  test::WriteFile(queue, R"({"event":"level_up","params":{"level":4}})"
                         "\n"
                         R"({"event":"level_up","para)");
  AnalyticsClient client(queue);
  ASSERT_EQ(client.pendingCount(), 1u);
  EXPECT_EQ(client.queue().entries().front().event, Level(4));
  EXPECT_EQ(log_.Count(LogLevel::Warning), 1);
}

TEST_F(AnalyticsTest, AQueueNoSinkEverTakesDropsItsOldestEventsPastItsCap) {
  AnalyticsClient client;
  // Levels run from 0 to kMaxEvents + 1, two more than fit, so 0 and 1 are dropped and Level(2)
  // becomes the front.
  for (size_t i = 0; i < EventQueue::kMaxEvents + 2; ++i) client.LogEvent(Level(static_cast<std::int64_t>(i)));
  EXPECT_EQ(client.pendingCount(), EventQueue::kMaxEvents);
  EXPECT_EQ(client.queue().entries().front().event, Level(2));
  EXPECT_EQ(log_.Count(LogLevel::Warning), 1) << "warned once";
}

TEST_F(AnalyticsTest, TheTraceAndFileSinksWriteEventAndParams) {
  std::vector<nlohmann::json> traced;
  Trace::SetSink([&](const std::string& kind, const nlohmann::json& f) {
    if (kind == "analytics") traced.push_back(f);
  });
  const std::string file = folder_ / "events.jsonl";
  AnalyticsClient client;
  client.AddSink(std::make_unique<TraceAnalyticsSink>());
  client.AddSink(std::make_unique<JsonLinesAnalyticsSink>(file));
  Analytics::Install(&client);
  Analytics::LogEvent("skipped_level_data", "new_level", 5);
  // The trace sink is global and captures `traced` by reference, so it must be removed before this
  // test returns.
  Trace::SetSink(nullptr);

  const nlohmann::json expected = {{"event", "skipped_level_data"}, {"params", {{"new_level", 5}}}};
  ASSERT_EQ(traced.size(), 1u);
  EXPECT_EQ(traced[0], expected);
  EXPECT_EQ(ReadFile(file), expected.dump() + "\n");
}

TEST_F(AnalyticsTest, AnUninstalledOrDestroyedClientIsNeverReached) {
  const AnalyticsClient* gone = nullptr;
  {
    AnalyticsClient client;
    Analytics::Install(&client);
    EXPECT_EQ(&Analytics::client(), &client);
    gone = &client;
  }
  // No Install(nullptr) came before the scope ended, so the client's destruction must have
  // withdrawn it. `gone` is compared as an address and not dereferenced.
  EXPECT_NE(&Analytics::client(), gone) << "the built-in client takes over";
  AnalyticsClient other;
  Analytics::Install(&other);
  Analytics::Install(nullptr);
  EXPECT_NE(&Analytics::client(), &other);
}

TEST_F(AnalyticsTest, TheCheckContinuesOnTheThreadThatDrainsTheQueueAndOnlyThere) {
  struct Case {
    DependencyStatus outcome;
    const char* name;
  };
  for (const Case c : {Case{DependencyStatus::Available, "Available"},
                       Case{DependencyStatus::UnavailableMissing, "UnavailableMissing"}}) {
    SCOPED_TRACE(c.name);
    AnalyticsClient client;
    client.SetDependencyOutcome(c.outcome);
    MainThreadQueue mainThread;
    int runs = 0;
    std::thread::id ranOn;
    DependencyStatus seen{};
    client.CheckAndFixDependenciesAsync().ContinueWithOnMainThread(mainThread, [&](const DependencyCheck& check) {
      ++runs;
      ranOn = std::this_thread::get_id();
      seen = check.result();
    });
    // Gives a continuation wrongly run on the worker thread time to show up in `runs`.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the worker is long done
    EXPECT_EQ(runs, 0) << "not before the main thread drains its queue";
    mainThread.Drain();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(seen, c.outcome);
    EXPECT_STREQ(ToString(seen), c.name);
    mainThread.Drain();
    EXPECT_EQ(runs, 1) << "once";
  }
}

TEST_F(AnalyticsTest, TheCheckFindsAQueueFolderThatDoesNotExist) {
  AnalyticsClient client(folder_ / "missing-folder/q.jsonl");
  EXPECT_EQ(client.CheckAndFixDependenciesAsync().result(), DependencyStatus::UnavailableMissing);
}

}  // namespace
}  // namespace sky::sdk
