// An upload answered 200 is on disk: the real skyhop-server is killed with SIGKILL while
// clients upload as fast as it answers, and started again on the same database file.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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
    // Limits off: the test floods the server from one address on purpose.
    std::vector<std::string> arguments = {kServerPath, "--port", "0", "--db", databasePath,
                                          "--rate", "0", "--device-rate", "0", "--name-rate", "0"};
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

/// One client's uploads, and the lowest score the server answered 200 for, per name.
struct ClientLog {
  std::map<std::string, int> answered;
  std::map<std::string, std::set<int>> sent;
};

TEST(DurabilityTest, EveryAnsweredUploadSurvivesSigkillUnderLoad) {
  ASSERT_EQ(access(kServerPath.c_str(), X_OK), 0) << "build skyhop-server first: " << kServerPath;
  test::TempFolder temp;
  const std::string database = temp.File("durable.db");
  constexpr int kClients = 8;
  constexpr int kRounds = 4;
  std::map<std::string, int> expected;            // the best answered score of every name
  std::map<std::string, std::set<int>> everSent;  // what a stored score may be
  sky::sdk::HttpTransport client;
  for (int round = 0; round < kRounds; ++round) {
    ChildServer server(database);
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

    ChildServer restarted(database);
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
