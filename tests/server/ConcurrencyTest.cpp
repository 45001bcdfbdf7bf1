// Many clients at once against one board: every upload is applied exactly once, and a name
// claimed by several devices at the same moment ends up with exactly one owner.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/server/TestServer.h"

namespace skyserver {
namespace {

using test::TestServer;

// One upload to make. Its index in the job list is also the index of its status in
// RunConcurrently's result, which is how a test traces an answer back to its device and score.
struct Job {
  std::string name;
  std::string device;
  int score = 0;
};

/// Runs every job from `threads` client threads; returns the status of each job.
std::vector<int> RunConcurrently(const TestServer& server, const std::vector<Job>& jobs,
                                 int threads) {
  // Sized before any thread starts, so the vector never reallocates and each worker writes its own
  // element without a lock. A job that was never run would keep 0, which no HTTP answer uses.
  std::vector<int> statuses(jobs.size(), 0);
  std::atomic<std::size_t> next{0};
  std::atomic<int> ready{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      // Start together so the requests really overlap.
      ready.fetch_add(1);
      while (ready.load() < threads) std::this_thread::yield();
      // The shared counter hands out each index once, whichever thread asks. A worker stops when
      // it draws an index past the end, so a slow request holds up only its own thread.
      for (std::size_t i = next++; i < jobs.size(); i = next++) {
        statuses[i] = server.Upload(jobs[i].name, jobs[i].score, jobs[i].device).status;
      }
    });
  }
  // The workers hold references to this function's locals, so they must all end before it returns.
  for (auto& worker : workers) worker.join();
  return statuses;
}

TEST(ConcurrencyTest, ThousandUploadsFromHundredDevicesLoseAndDuplicateNothing) {
  // The default limits must let this through: it is the load the service is sized for.
  TestServer server;
  constexpr int kDevices = 100;
  constexpr int kNamesPerDevice = 5;
  constexpr int kUploadsPerName = 2;
  // The fixed seed gives the same scores and job order on each run with the same standard library.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> scores(0, 100000);
  std::vector<Job> jobs;
  std::map<std::string, int> lowest;
  for (int d = 0; d < kDevices; ++d) {
    const std::string device = "device-" + std::to_string(d) + "-0123456789abcdef";
    for (int n = 0; n < kNamesPerDevice; ++n) {
      const std::string name = "p" + std::to_string(d) + "_" + std::to_string(n);
      for (int u = 0; u < kUploadsPerName; ++u) {
        const int score = scores(random);
        jobs.push_back({name, device, score});
        // emplace leaves an existing entry alone and returns it, so the map ends with the lowest
        // score per name: 900 then 400 leaves 400.
        auto [slot, inserted] = lowest.emplace(name, score);
        if (!inserted) slot->second = std::min(slot->second, score);
      }
    }
  }
  ASSERT_EQ(jobs.size(), 1000u);
  // Mixes the two uploads of a name among the others, so the worse score may well arrive last and
  // must not replace the better one.
  std::shuffle(jobs.begin(), jobs.end(), random);

  const std::vector<int> statuses = RunConcurrently(server, jobs, 50);
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    ASSERT_EQ(statuses[i], 200) << jobs[i].name << " " << jobs[i].score;
  }

  const auto fetched = server.client.Get(server.EntriesUrl());
  ASSERT_TRUE(fetched.IsSuccess());
  const auto board = nlohmann::json::parse(fetched.body);
  // Equal size, no repeated name and no unknown name together prove that the board holds exactly
  // the expected 500 names.
  ASSERT_EQ(board.size(), lowest.size());
  std::set<std::string> seen;
  std::vector<std::pair<int, int>> rankAndScore;
  for (const auto& entry : board) {
    const std::string name = entry["name"];
    EXPECT_TRUE(seen.insert(name).second) << "duplicate " << name;
    // Must come before the lookup below, because operator[] would quietly add an unknown name with
    // score 0.
    ASSERT_EQ(lowest.count(name), 1u) << name;
    EXPECT_EQ(entry["score"].get<int>(), lowest[name]) << name;
    rankAndScore.emplace_back(entry["rank"].get<int>(), entry["score"].get<int>());
  }
  // Sorted by rank, the entries must count 1, 2, 3 and so on without gaps or shared ranks, and
  // scores may only stay equal or rise.
  std::sort(rankAndScore.begin(), rankAndScore.end());
  for (std::size_t i = 0; i < rankAndScore.size(); ++i) {
    EXPECT_EQ(rankAndScore[i].first, static_cast<int>(i) + 1);
    if (i > 0) {
      EXPECT_LE(rankAndScore[i - 1].second, rankAndScore[i].second);
    }
  }
}

TEST(ConcurrencyTest, ANameClaimedByManyDevicesAtOnceGetsOneOwner) {
  TestServer server;
  constexpr int kDevices = 20;
  for (int round = 0; round < 5; ++round) {
    const std::string name = "contested" + std::to_string(round);
    std::vector<Job> jobs;
    for (int d = 0; d < kDevices; ++d) {
      // Each claimant sends a different score, so the score on the board tells whose upload was
      // stored.
      jobs.push_back({name, "claimant-" + std::to_string(d) + "-0123456789", 1000 + d});
    }
    const std::vector<int> statuses = RunConcurrently(server, jobs, kDevices);
    const auto winners = std::count(statuses.begin(), statuses.end(), 200);
    const auto refused = std::count(statuses.begin(), statuses.end(), 409);
    ASSERT_EQ(winners, 1) << name;
    ASSERT_EQ(refused, kDevices - 1) << name;
    const int winner = static_cast<int>(std::find(statuses.begin(), statuses.end(), 200) -
                                        statuses.begin());
    const auto board = nlohmann::json::parse(server.client.Get(server.EntriesUrl()).body);
    bool found = false;
    // The board still holds the names of earlier rounds, so the entry is searched for by name.
    for (const auto& entry : board) {
      if (entry["name"] == name) {
        found = true;
        EXPECT_EQ(entry["score"].get<int>(), jobs[winner].score);
      }
    }
    EXPECT_TRUE(found) << name;
  }
}

}  // namespace
}  // namespace skyserver
