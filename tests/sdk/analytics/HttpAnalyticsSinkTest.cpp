// The analytics queue delivered over HTTP: batches within the server's limits, in order, taken
// from the durable queue only once accepted, retried with back-off, kept across a restart.
#include "sdk/analytics/HttpAnalyticsSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "engine/core/Log.h"
#include "sdk/analytics/AnalyticsClient.h"
#include "tests/sdk/ScriptedHttpServer.h"
#include "tests/sdk/TestCertificates.h"
#include "tests/sdk/TempFolder.h"
#include "tests/server/TestServer.h"

namespace sky::sdk {
namespace {

using Clock = std::chrono::steady_clock;
using test::ReadFile;
using test::ScriptedHttpServer;
using test::TempFolder;

constexpr auto kPatience = std::chrono::seconds(20);

AnalyticsEvent Level(int level) { return {"level_up", {{"level", level}}}; }

// Wall-clock time, because event timestamps are compared with it; deadlines and gaps use the
// steady `Clock` instead.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

/// Accepts every batch, answering as the server does.
void Accept(const httplib::Request& request, httplib::Response& response) {
  // The count sent back matters: a 200 reply without it, such as the "{}" in the retry test, is
  // treated as a failed delivery.
  const auto body = nlohmann::json::parse(request.body);
  response.set_content(nlohmann::json{{"accepted", body["events"].size()}}.dump(), "application/json");
}

/// The events of every request the server saw, in order.
std::vector<nlohmann::json> EventsSeen(const ScriptedHttpServer& server, size_t firstRequest = 0) {
  std::vector<nlohmann::json> events;
  const auto seen = server.requests();
  // `firstRequest` skips earlier tries. A refused request is recorded too, so its events would
  // otherwise be listed again with the retry.
  for (size_t i = firstRequest; i < seen.size(); ++i) {
    const nlohmann::json body = nlohmann::json::parse(seen[i].body);
    for (const auto& e : body["events"]) events.push_back(e);
  }
  return events;
}

/// A client with the sink, the way an app wires them: the sink's notices come back through the
/// main-thread queue, which the test drains as a frame would.
class HttpAnalyticsSinkTest : public ::testing::Test {
 protected:
  HttpAnalyticsSinkTest() { Log::SetStderr(false); }
  ~HttpAnalyticsSinkTest() override { Log::SetStderr(true); }

  HttpAnalyticsSink* Connect(AnalyticsClient& client, const std::string& endpoint, int firstRetryMs = 1000) {
    // The sink keeps using the fixture's queue, which outlives the clients because they are locals
    // of the test bodies.
    auto sink = std::make_unique<HttpAnalyticsSink>(endpoint, mainThread_);
    sink->firstRetryMs = firstRetryMs;
    // Pump lets the client go on with its queue once a delivery is reported. The tests log nothing
    // while draining, so without this notice the queue would not empty. The client is captured by
    // reference and must be alive whenever the queue is drained.
    sink->SetOnDelivered([&client] { client.Pump(); });
    // Taken before the move; the pointer stays usable as long as the client, which now owns the
    // sink.
    HttpAnalyticsSink* raw = sink.get();
    client.AddSink(std::move(sink));
    return raw;
  }
  /// Frames until the client's queue is empty (or the patience runs out).
  bool DrainUntilEmpty(AnalyticsClient& client) {
    const auto deadline = Clock::now() + kPatience;
    while (client.pendingCount() > 0 && Clock::now() < deadline) {
      mainThread_.Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last drain runs notices that arrived after the loop's final pass. The count is then read
    // afresh, so running out of patience returns false unless the queue did empty.
    mainThread_.Drain();
    return client.pendingCount() == 0;
  }

  TempFolder folder_;
  MainThreadQueue mainThread_;
  MemoryLog log_;
};

TEST_F(HttpAnalyticsSinkTest, EventsReachTheServerInOrderInBatchesWithinItsLimitsAndThenLeaveTheQueue) {
  ScriptedHttpServer server(Accept);
  AnalyticsClient client(folder_ / "queue.jsonl");
  Connect(client, server.Url());
  // Together with `after`, brackets the logging, so each event's time must be when it was logged
  // within this window.
  const std::int64_t before = NowMs();
  for (int i = 0; i < 250; ++i) client.LogEvent(Level(i));
  // 25 parameters with long names: about 1.3 KB an event, so bytes, not the count, end a batch.
  AnalyticsEvent wide{"wide_event", {}};
  for (int p = 0; p < 25; ++p) wide.params.push_back({"parameter_with_a_long_name_number_" + std::to_string(p), p});
  // Thirty events are far below the limit of 100, but together they outgrow one 15000-byte body,
  // so here the size limit has to split them.
  for (int i = 0; i < 30; ++i) client.LogEvent(wide);
  ASSERT_TRUE(DrainUntilEmpty(client));
  const std::int64_t after = NowMs();

  const auto seen = server.requests();
  const auto events = EventsSeen(server);
  // 250 small events plus 30 wide ones; index 279 is therefore the last wide one.
  ASSERT_EQ(events.size(), 280u);
  for (int i = 0; i < 250; ++i) {
    EXPECT_EQ(events[i]["name"], "level_up");
    EXPECT_EQ(events[i]["params"], (nlohmann::json{{"level", i}}));
    EXPECT_GE(events[i]["time"].get<std::int64_t>(), before);
    EXPECT_LE(events[i]["time"].get<std::int64_t>(), after);
  }
  EXPECT_EQ(events[279]["params"].size(), 25u);
  for (const auto& request : seen) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/events");
    EXPECT_LE(request.body.size(), 15000u);
    const size_t count = nlohmann::json::parse(request.body)["events"].size();
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, 100u);
  }
  EXPECT_EQ(ReadFile(folder_ / "queue.jsonl"), "") << "delivered events leave the queue file";
}

TEST_F(HttpAnalyticsSinkTest, TheRealServerStoresEveryEventOnce) {
  skyserver::test::TestServer server;
  AnalyticsClient client;
  Connect(client, server.Url(""));
  for (int i = 0; i < 150; ++i) client.LogEvent(Level(i));
  client.LogEvent({"skipped_level_data", {{"new_level", -1}}});
  ASSERT_TRUE(DrainUntilEmpty(client));
  // 150 levels and one other event. As a request holds at most 100 events, this takes at least
  // two, and an exact count reveals both a lost and a repeated event.
  EXPECT_EQ(server.app().events().Count(), 151);
}

TEST_F(HttpAnalyticsSinkTest, OverHttpsEventsArriveOnlyThroughACertificateTheCaSigned) {
  skyserver::test::TestServer server;
  test::TestCertificates certificates;
  test::TestHttpsServer proxy(certificates, test::ForwardTo(server.Url("")));

  AnalyticsClient refused;
  HttpAnalyticsSink* untrusting = Connect(refused, proxy.Url());
  // Set before the first event is logged, so that no request goes out without this CA file.
  untrusting->caFile = certificates.otherCaFile();
  refused.LogEvent(Level(3));
  // Waits for a first failed try; otherwise the checks below could pass merely because nothing had
  // been sent yet.
  const auto deadline = Clock::now() + kPatience;
  while (untrusting->failuresInARow() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  mainThread_.Drain();
  EXPECT_EQ(refused.pendingCount(), 1u) << "the event stays queued for a server the game can trust";
  EXPECT_EQ(server.app().events().Count(), 0);

  AnalyticsClient client;
  Connect(client, proxy.Url())->caFile = certificates.caFile();
  for (int i = 0; i < 5; ++i) client.LogEvent(Level(i));
  ASSERT_TRUE(DrainUntilEmpty(client));
  // Five and not six: the refused client's event is still queued on its side and has not reached
  // the server.
  EXPECT_EQ(server.app().events().Count(), 5);
}

TEST_F(HttpAnalyticsSinkTest, FailedTriesKeepEveryEventAndRetryAfterGrowingPausesOrTheServersRetryAfter) {
  // The handler runs on the server's threads, hence the atomic counter and the mutex around
  // `times`.
  std::atomic<int> calls{0};
  std::vector<Clock::time_point> times;
  std::mutex timesMutex;
  ScriptedHttpServer server([&](const httplib::Request& request, httplib::Response& response) {
    {
      std::lock_guard lock(timesMutex);
      times.push_back(Clock::now());
    }
    // Numbers the tries from 0: tries 0 to 3 fail, each in a different way, and try 4 is accepted,
    // which makes the five calls checked below.
    switch (calls++) {
      case 0: response.status = 503; return;
      case 1: response.set_content("{}", "application/json"); return;  // not the server's answer
      case 2: response.status = 500; return;
      case 3:
        response.status = 429;
        response.set_header("Retry-After", "1");
        return;
      default: Accept(request, response);
    }
  });
  AnalyticsClient client;
  // Starts at 40 ms instead of the default 1000 so that the doubled pauses stay short enough for a
  // test.
  HttpAnalyticsSink* sink = Connect(client, server.Url(), /*firstRetryMs=*/40);
  for (int i = 0; i < 5; ++i) client.LogEvent(Level(i));
  mainThread_.Drain();
  EXPECT_EQ(client.pendingCount(), 5u) << "nothing leaves the queue before the server took it";
  ASSERT_TRUE(DrainUntilEmpty(client));
  EXPECT_EQ(sink->failuresInARow(), 0);

  ASSERT_EQ(calls.load(), 5);
  // Skips the four failed requests, which carried events as well.
  const auto events = EventsSeen(server, 4);
  ASSERT_EQ(events.size(), 5u) << "the accepted request holds every event once, in order";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(events[i]["params"]["level"], i);
  // Time between the arrival of try i and the next. The checks are lower bounds alone, since a
  // busy machine can stretch a pause but not shorten it.
  const auto gap = [&](int i) { return std::chrono::duration_cast<std::chrono::milliseconds>(times[i + 1] - times[i]).count(); };
  // Pauses of 40, 80 and 160 ms, each shortened by at most a quarter; then the server's 1 s.
  EXPECT_GE(gap(0), 30);
  EXPECT_GE(gap(1), 60);
  EXPECT_GE(gap(2), 120);
  // Doubling 160 ms once more would give just 320 ms, so a gap of a full second shows that the
  // Retry-After header was followed.
  EXPECT_GE(gap(3), 1000);
  EXPECT_EQ(log_.Count(LogLevel::Warning), 1) << "one warning for the whole run of failures";
  EXPECT_TRUE(log_.Contains("Analytics: delivery resumed"));
}

TEST_F(HttpAnalyticsSinkTest, EventsNotDeliveredBeforeTheGameStopsGoOutAfterTheNextStart) {
  const std::string queue = folder_ / "queue.jsonl";
  std::string downUrl;
  {
    // Started just to obtain a URL with a real port, which stops answering when the scope ends.
    ScriptedHttpServer gone(Accept);
    downUrl = gone.Url();
  }  // nothing listens there any more
  {
    AnalyticsClient client(queue);
    Connect(client, downUrl, /*firstRetryMs=*/10);
    for (int i = 0; i < 3; ++i) client.LogEvent(Level(i));
    // With a first pause of 10 ms this leaves room for several failed tries, after which all three
    // events must still be queued.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    mainThread_.Drain();
    EXPECT_EQ(client.pendingCount(), 3u);
  }
  skyserver::test::TestServer server;
  // Reads the same queue file after the first client is gone, standing in for the next start of
  // the game.
  AnalyticsClient restarted(queue);
  EXPECT_EQ(restarted.pendingCount(), 3u);
  Connect(restarted, server.Url(""));
  ASSERT_TRUE(DrainUntilEmpty(restarted));
  EXPECT_EQ(server.app().events().Count(), 3);
}

TEST_F(HttpAnalyticsSinkTest, LoggingNeverWaitsForTheServer) {
  std::promise<void> release;
  // Shared, because the watchdog and possibly several request handlers wait on the same release.
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> watchdogFired{false};
  ScriptedHttpServer server([&](const httplib::Request& request, httplib::Response& response) {
    released.wait();
    Accept(request, response);
  });
  std::thread watchdog([&] {
    // Should logging wait for the server, this frees it so the test fails instead of hanging.
    if (released.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
      // Set before the release, so the flag is already true when a blocked caller wakes up.
      watchdogFired = true;
      release.set_value();
    }
  });
  AnalyticsClient client;
  Connect(client, server.Url());
  for (int i = 0; i < 3; ++i) client.LogEvent(Level(i));
  mainThread_.Drain();
  // Checked while the server is still holding its answer: getting here without the watchdog means
  // that neither LogEvent nor Drain waited for it.
  EXPECT_FALSE(watchdogFired.load()) << "LogEvent waited for the server's answer";
  // A promise can be fulfilled once; a second set_value would throw, so this is skipped if the
  // watchdog already did it.
  if (!watchdogFired) release.set_value();
  // Joined before leaving the test, since destroying a joinable std::thread ends the process.
  watchdog.join();
  EXPECT_TRUE(DrainUntilEmpty(client));
}

TEST_F(HttpAnalyticsSinkTest, OnlyEventsTheServerCanNeverTakeAreDroppedEachWithAWarning) {
  // The server refuses any batch holding "poison"; the sink finds it by sending one at a time.
  ScriptedHttpServer server([](const httplib::Request& request, httplib::Response& response) {
    // The quotes make this match the whole JSON string, not a longer name containing the word.
    if (request.body.find("\"poison\"") != std::string::npos) {
      response.status = 400;
      response.set_content(R"({"error":"events[1]: refused"})", "application/json");
      return;
    }
    Accept(request, response);
  });
  AnalyticsClient client;
  Connect(client, server.Url());
  client.LogEvent(Level(1));
  client.LogEvent({"bad name!", {}});  // never sent: the server takes no such name
  client.LogEvent(Level(2));
  client.LogEvent({"poison", {}});
  client.LogEvent(Level(3));
  // Dropped events leave the queue as well, so it empties although two of the five are not stored.
  ASSERT_TRUE(DrainUntilEmpty(client));

  std::vector<nlohmann::json> accepted;
  for (const auto& request : server.requests())
    if (request.body.find("\"poison\"") == std::string::npos) {
      // Counts just the requests without "poison". A good event that shared a refused batch is
      // sent again, and including that batch would list it twice.
      const nlohmann::json body = nlohmann::json::parse(request.body);
      for (const auto& e : body["events"]) accepted.push_back(e["params"]["level"]);
    }
  EXPECT_EQ(accepted, (std::vector<nlohmann::json>{1, 2, 3})) << "each good event exactly once, in order";
  // One for each dropped event; a refused batch that is then sent piece by piece adds no warning
  // of its own.
  EXPECT_EQ(log_.Count(LogLevel::Warning), 2);
  EXPECT_TRUE(log_.Contains("Analytics: event \"bad name!\" dropped"));
  EXPECT_TRUE(log_.Contains("Analytics: event \"poison\" dropped: the server refused it (HTTP 400)"));
}

}  // namespace
}  // namespace sky::sdk
