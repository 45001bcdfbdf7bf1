// An upload answered 200 is on disk: the real skyhop-server is killed with SIGKILL while
// clients upload as fast as it answers, and started again on the same database file.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/net/HttpTransport.h"
#include "tests/server/ChildServer.h"
#include "tests/server/TempFolder.h"

namespace skyserver {
namespace {

using test::ChildServer;

/// One client's uploads, and the lowest score the server answered 200 for, per name.
struct ClientLog {
  std::map<std::string, int> answered;
  std::map<std::string, std::set<int>> sent;
};

TEST(DurabilityTest, EveryAnsweredUploadSurvivesSigkillUnderLoad) {
  ASSERT_EQ(access(test::ServerExecutable().c_str(), X_OK), 0)
      << "build skyhop-server first: " << test::ServerExecutable();
  test::TempFolder temp;
  const std::string database = temp.File("durable.db");
  constexpr int kClients = 8;
  constexpr int kRounds = 4;
  std::map<std::string, int> expected;            // the best answered score of every name
  std::map<std::string, std::set<int>> everSent;  // what a stored score may be
  sky::sdk::HttpTransport client;
  for (int round = 0; round < kRounds; ++round) {
    ChildServer server(test::UnlimitedServerFlags(database));
    ASSERT_GT(server.port(), 0) << "the server did not report its port";
    std::atomic<bool> stop{false};
    std::atomic<int> answeredCount{0};
    std::vector<ClientLog> logs(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        sky::sdk::HttpTransport uploader;
        uploader.readTimeoutMs = 2000;
        const std::string device = "durable-device-" + std::to_string(c) + "-0123456789";
        for (int i = 0; !stop; ++i) {
          // New names, and better times for this client's earlier names.
          const std::string name = "r" + std::to_string(c) + "n" + std::to_string(i % 40);
          const int score = 100000 - round * 1000 - i;
          logs[c].sent[name].insert(score);
          const std::string body =
              nlohmann::json{{"name", name}, {"score", score}, {"device", device}}.dump();
          const auto answer = uploader.PostJson(server.EntriesUrl(), body);
          if (answer.status != 200) break;  // killed: the rest of this round is unanswered
          auto [slot, inserted] = logs[c].answered.emplace(name, score);
          if (!inserted) slot->second = std::min(slot->second, score);
          ++answeredCount;
        }
      });
    }
    // Kill in the middle of the flow, once a good number of uploads were answered.
    for (int wait = 0; wait < 1000 && answeredCount < 200 * (round + 1); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server.Kill();
    stop = true;
    for (auto& client : clients) client.join();
    for (const ClientLog& log : logs) {
      for (const auto& [name, score] : log.answered) {
        auto [slot, inserted] = expected.emplace(name, score);
        if (!inserted) slot->second = std::min(slot->second, score);
      }
      for (const auto& [name, scores] : log.sent) everSent[name].insert(scores.begin(), scores.end());
    }

    ChildServer restarted(test::UnlimitedServerFlags(database));
    ASSERT_GT(restarted.port(), 0) << "round " << round << ": the server did not start again";
    const auto fetched = client.Get(restarted.EntriesUrl());
    ASSERT_TRUE(fetched.IsSuccess()) << fetched.error;
    const auto board = nlohmann::json::parse(fetched.body);
    std::set<std::string> seen;
    for (const auto& entry : board) {
      const std::string name = entry["name"];
      const int score = entry["score"];
      ASSERT_TRUE(seen.insert(name).second) << "round " << round << ": " << name << " twice";
      ASSERT_EQ(everSent[name].count(score), 1u) << name << " holds a score never sent";
      // An upload in flight at the kill may have been stored too: never worse than answered.
      if (const auto best = expected.find(name); best != expected.end()) {
        EXPECT_LE(score, best->second) << "round " << round << ": " << name;
        best->second = score;
      }
    }
    for (const auto& [name, score] : expected) {
      ASSERT_EQ(seen.count(name), 1u) << "round " << round << ": answered " << name << " lost";
    }
    restarted.Kill();
  }
  EXPECT_GE(expected.size(), 200u);
}

}  // namespace
}  // namespace skyserver
