// An upload answered 200 is on disk: the real skyhop-server is killed with SIGKILL right after
// the answers and started again on the same database file.
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/net/HttpTransport.h"
#include "tests/server/ChildServer.h"
#include "tests/server/TempFolder.h"

namespace skyserver {
namespace {

using test::ChildServer;

TEST(DurabilityTest, AnsweredUploadsSurviveSigkill) {
  ASSERT_EQ(access(test::ServerExecutable().c_str(), X_OK), 0)
      << "build skyhop-server first: " << test::ServerExecutable();
  test::TempFolder temp;
  const std::string database = temp.File("durable.db");
  sky::sdk::HttpTransport client;
  std::map<std::string, int> expected;
  for (int round = 0; round < 3; ++round) {
    ChildServer server({"--db", database, "--access-log", "off"});
    ASSERT_GT(server.port(), 0) << "the server did not report its port";
    // New names, and better times for names of earlier rounds, each killed right after.
    for (int i = 0; i < 20; ++i) {
      const std::string name = "runner" + std::to_string(i + round * 10);
      const int score = 5000 - round * 100 - i;
      const std::string body =
          nlohmann::json{{"name", name}, {"score", score}, {"device", "durable-device-0123456789"}}
              .dump();
      const auto answer = client.PostJson(server.EntriesUrl(), body);
      ASSERT_EQ(answer.status, 200) << answer.body << answer.error;
      auto [slot, inserted] = expected.emplace(name, score);
      if (!inserted) slot->second = std::min(slot->second, score);
    }
    server.Kill();

    ChildServer restarted({"--db", database, "--access-log", "off"});
    ASSERT_GT(restarted.port(), 0);
    const auto fetched = client.Get(restarted.EntriesUrl());
    ASSERT_TRUE(fetched.IsSuccess()) << fetched.error;
    const auto board = nlohmann::json::parse(fetched.body);
    ASSERT_EQ(board.size(), expected.size()) << "round " << round;
    for (const auto& entry : board) {
      const std::string name = entry["name"];
      ASSERT_EQ(expected.count(name), 1u) << name;
      EXPECT_EQ(entry["score"].get<int>(), expected[name]) << name;
    }
    restarted.Kill();
  }
}

}  // namespace
}  // namespace skyserver
