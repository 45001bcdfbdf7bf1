#pragma once
// The real skyhop-server executable as a child process: serving on a free port (killed with
// SIGKILL), or running one operator command to its end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace skyserver::test {

inline const std::string kServerPath = std::string(SKYHOP_BINARY_DIR) + "/server/skyhop-server";

/// skyhop-server as a child process on a free port.
class ChildServer {
 public:
  explicit ChildServer(const std::string& databasePath, std::vector<std::string> extra = {}) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // Limits off: tests flood the server from one address on purpose.
    std::vector<std::string> arguments = {kServerPath, "--port", "0", "--db", databasePath,
                                          "--rate", "0", "--device-rate", "0", "--name-rate", "0"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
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
  std::string EntriesUrl(const std::string& key = std::string(64, 'd')) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/v1/leaderboards/" + key + "/entries";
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

struct CommandRun {
  int exitStatus = -1;  ///< -1 when the program did not start or did not exit normally
  std::string output;   ///< stdout and stderr together
};

/// skyhop-server with these arguments, run to its end.
inline CommandRun RunServerCommand(std::vector<std::string> arguments) {
  CommandRun run;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  arguments.insert(arguments.begin(), kServerPath);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const bool started =
      posix_spawn(&pid, kServerPath.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (started) {
    char buffer[4096];
    for (ssize_t count; (count = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
      run.output.append(buffer, static_cast<std::size_t>(count));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  }
  close(pipeFds[0]);
  return run;
}

}  // namespace skyserver::test
