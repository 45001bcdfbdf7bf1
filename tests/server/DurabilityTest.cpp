// An upload answered 200 is on disk: the real skyhop-server is killed with SIGKILL right after
// the answers and started again on the same database file.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/net/HttpTransport.h"
#include "tests/server/TempFolder.h"

extern char** environ;

namespace skyserver {
namespace {

const std::string kServerPath = std::string(SKYHOP_BINARY_DIR) + "/server/skyhop-server";

/// skyhop-server as a child process on a free port.
class ChildServer {
 public:
  explicit ChildServer(const std::string& databasePath) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<std::string> arguments = {kServerPath, "--port", "0", "--db", databasePath};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, kServerPath.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    stdout_ = pipeFds[0];
    if (pid_ > 0) port_ = ReadPort();
  }
  ~ChildServer() {
    Kill();
    if (stdout_ >= 0) close(stdout_);
  }

  /// SIGKILL: no shutdown code of the server runs.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  int port() const { return port_; }
  std::string EntriesUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/v1/leaderboards/" +
           std::string(64, 'd') + "/entries";
  }

 private:
  /// The first stdout line is "listening on 127.0.0.1:PORT"; wait for it at most 10 s.
  int ReadPort() {
    std::string line;
    while (line.find('\n') == std::string::npos) {
      pollfd ready{stdout_, POLLIN, 0};
      if (poll(&ready, 1, 10000) <= 0) return 0;
      char buffer[256];
      const ssize_t count = read(stdout_, buffer, sizeof buffer);
      if (count <= 0) return 0;
      line.append(buffer, static_cast<std::size_t>(count));
    }
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) return 0;
    return std::stoi(line.substr(prefix.size()));
  }

  pid_t pid_ = -1;
  int stdout_ = -1;
  int port_ = 0;
};

TEST(DurabilityTest, AnsweredUploadsSurviveSigkill) {
  ASSERT_EQ(access(kServerPath.c_str(), X_OK), 0) << "build skyhop-server first: " << kServerPath;
  test::TempFolder temp;
  const std::string database = temp.File("durable.db");
  sky::sdk::HttpTransport client;
  std::map<std::string, int> expected;
  for (int round = 0; round < 3; ++round) {
    ChildServer server(database);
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

    ChildServer restarted(database);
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
