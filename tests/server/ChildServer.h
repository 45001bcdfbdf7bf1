#pragma once
// skyhop-server as a child process: serving on a free loopback port with its flags, its stdout
// (and stderr) read by the test, its memory read from /proc; or running one operator command
// to its end.
// SKYHOP_TEST_SERVER names another executable to run instead (to try a test on an older build).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace skyserver::test {

inline std::string ServerExecutable() {
  if (const char* other = std::getenv("SKYHOP_TEST_SERVER"); other && *other) return other;
  return std::string(SKYHOP_BINARY_DIR) + "/server/skyhop-server";
}

/// Flags of a server that tests flood from one address on purpose: every per-client limit off,
/// no access log.
inline std::vector<std::string> UnlimitedServerFlags(const std::string& database,
                                                     std::vector<std::string> extra = {}) {
  std::vector<std::string> flags = {"--db",   database, "--access-log", "off",
                                    "--rate", "0",      "--device-rate", "0", "--name-rate", "0"};
  flags.insert(flags.end(), extra.begin(), extra.end());
  return flags;
}

class ChildServer {
 public:
  /// Starts `skyhop-server --port 0 ARGS...` and waits (at most 10 s) for its first line.
  explicit ChildServer(std::vector<std::string> arguments) {
    const std::string path = ServerExecutable();
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    arguments.insert(arguments.begin(), {path, "--port", "0"});
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    output_ = pipeFds[0];
    if (pid_ > 0) port_ = ReadPort();
  }
  ~ChildServer() {
    Kill();
    if (output_ >= 0) close(output_);
  }
  ChildServer(const ChildServer&) = delete;
  ChildServer& operator=(const ChildServer&) = delete;

  /// SIGKILL: no shutdown code of the server runs.
  void Kill() { Signal(SIGKILL); }

  /// Sends the signal and waits for the exit; returns the exit status (-1 when not running or
  /// killed by a signal, kTimedOut when it had to be killed after timeoutMs).
  int Signal(int signal, int timeoutMs = 10000) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    return Wait(timeoutMs);
  }

  static constexpr int kTimedOut = -2;

  /// Waits for the process to end by itself; its exit code, -1, or kTimedOut (then killed).
  int Wait(int timeoutMs = 10000) {
    if (pid_ <= 0) return -1;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return kTimedOut;
      }
      usleep(10000);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  /// Everything the process wrote after its first line, until it closed its output.
  std::string ReadRest(int timeoutMs = 10000) {
    std::string text = std::move(pending_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{output_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t count = read(output_, buffer, sizeof buffer);
      if (count <= 0) break;
      text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
  }

  /// Resident memory of the server process in bytes (VmRSS), 0 when unknown.
  long long ResidentBytes() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    while (status >> key) {
      if (key == "VmRSS:") {
        long long kilobytes = 0;
        status >> kilobytes;
        return kilobytes * 1024;
      }
      status.ignore(1 << 20, '\n');
    }
    return 0;
  }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  /// The first line, when it was not "listening on ..." (a refusal to start).
  const std::string& firstLine() const { return firstLine_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string EntriesUrl(char keyDigit = 'd') const { return EntriesUrl(std::string(64, keyDigit)); }
  std::string EntriesUrl(const std::string& key) const {
    return Url("/v1/leaderboards/" + key + "/entries");
  }

 private:
  int ReadPort() {
    std::string text;
    while (text.find('\n') == std::string::npos) {
      pollfd ready{output_, POLLIN, 0};
      if (poll(&ready, 1, 10000) <= 0) return 0;
      char buffer[256];
      const ssize_t count = read(output_, buffer, sizeof buffer);
      if (count <= 0) break;
      text.append(buffer, static_cast<std::size_t>(count));
    }
    const std::size_t end = text.find('\n');
    firstLine_ = text.substr(0, end);
    if (end != std::string::npos) pending_ = text.substr(end + 1);
    const std::string prefix = "listening on 127.0.0.1:";
    if (firstLine_.rfind(prefix, 0) != 0) return 0;
    return std::stoi(firstLine_.substr(prefix.size()));
  }

  pid_t pid_ = -1;
  int output_ = -1;
  int port_ = 0;
  std::string firstLine_;
  std::string pending_;
};

struct CommandRun {
  int exitStatus = -1;  ///< -1 when the program did not start or did not exit normally
  std::string output;   ///< stdout and stderr together
};

/// skyhop-server with these arguments, run to its end.
inline CommandRun RunServerCommand(std::vector<std::string> arguments) {
  CommandRun run;
  const std::string path = ServerExecutable();
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  arguments.insert(arguments.begin(), path);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const bool started =
      posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) == 0;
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
